#include "CurlLibrary.h"

#include "SharedLibrary.h"

#include <cstdlib>

namespace {

void BindCurl(SharedLibrary& library, CurlCalls& c)
{
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_version_info) versionInfo = nullptr;
    library.Bind(globalInit, "curl_global_init").Bind(versionInfo, "curl_version_info");
    library.Bind(c.easy_init, "curl_easy_init").Bind(c.easy_cleanup, "curl_easy_cleanup");
    library.Bind(c.easy_setopt, "curl_easy_setopt").Bind(c.easy_getinfo, "curl_easy_getinfo");
    library.Bind(c.easy_perform, "curl_easy_perform").Bind(c.easy_strerror, "curl_easy_strerror");
    library.Bind(c.slist_append, "curl_slist_append").Bind(c.slist_free_all, "curl_slist_free_all");
    library.Bind(c.multi_init, "curl_multi_init").Bind(c.multi_cleanup, "curl_multi_cleanup");
    library.Bind(c.multi_add_handle, "curl_multi_add_handle");
    library.Bind(c.multi_remove_handle, "curl_multi_remove_handle");
    library.Bind(c.multi_perform, "curl_multi_perform").Bind(c.multi_poll, "curl_multi_poll");
    library.Bind(c.multi_info_read, "curl_multi_info_read").Bind(c.multi_strerror, "curl_multi_strerror");
    if (!library.Usable())
        return;
    // Requests run on threads of their own: the set-up may run beside them only in a library
    // built for that.
    const curl_version_info_data* version = versionInfo(CURLVERSION_NOW);
    if (!version || !(version->features & CURL_VERSION_THREADSAFE))
        library.Refuse("it is not built to be set up beside other threads");
    else if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        library.Refuse("its set-up failed");
}

// The reason the library cannot be used goes to the requests that fail for it.
const LibraryCalls<CurlCalls>& Curl()
{
    static const LibraryCalls<CurlCalls> curl(BREVANTO_CURL_SONAME, "The web transfer library", nullptr, BindCurl);
    return curl;
}

} // namespace

const CurlCalls* CurlLibrary::Calls()
{
    return Curl().Get();
}

std::string CurlLibrary::UnavailableText()
{
    return Curl().Library().UnavailableText();
}

const CurlCalls& CurlLibrary::Loaded()
{
    const CurlCalls* calls = Curl().Get();
    if (!calls)
        std::abort(); // a handle exists only once the library was loaded
    return *calls;
}
