#include "CurlLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

struct LoadedCurl {
    CurlCalls calls {};
    bool usable = false;
    std::string unavailable;
};

template <class Function>
bool Bind(void* inHandle, Function& outFunction, const char* inName)
{
    outFunction = reinterpret_cast<Function>(dlsym(inHandle, inName));
    return outFunction != nullptr;
}

LoadedCurl Load()
{
    LoadedCurl curl;
    const auto unavailable = [&curl](const std::string& inReason) {
        curl.unavailable = "The web transfer library " BREVANTO_CURL_SONAME " cannot be used: " + inReason;
        return curl;
    };
    // Kept for the life of the process: handles may outlive any one user of the library.
    void* handle = dlopen(BREVANTO_CURL_SONAME, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
        return unavailable(dlerror());
    CurlCalls& c = curl.calls;
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_version_info) versionInfo = nullptr;
    const bool bound =
        Bind(handle, globalInit, "curl_global_init") && Bind(handle, versionInfo, "curl_version_info") &&
        Bind(handle, c.easy_init, "curl_easy_init") && Bind(handle, c.easy_cleanup, "curl_easy_cleanup") &&
        Bind(handle, c.easy_setopt, "curl_easy_setopt") && Bind(handle, c.easy_getinfo, "curl_easy_getinfo") &&
        Bind(handle, c.easy_perform, "curl_easy_perform") && Bind(handle, c.easy_strerror, "curl_easy_strerror") &&
        Bind(handle, c.slist_append, "curl_slist_append") && Bind(handle, c.slist_free_all, "curl_slist_free_all") &&
        Bind(handle, c.multi_init, "curl_multi_init") && Bind(handle, c.multi_cleanup, "curl_multi_cleanup") &&
        Bind(handle, c.multi_add_handle, "curl_multi_add_handle") &&
        Bind(handle, c.multi_remove_handle, "curl_multi_remove_handle") &&
        Bind(handle, c.multi_perform, "curl_multi_perform") && Bind(handle, c.multi_poll, "curl_multi_poll") &&
        Bind(handle, c.multi_info_read, "curl_multi_info_read") &&
        Bind(handle, c.multi_strerror, "curl_multi_strerror");
    if (!bound)
        return unavailable("it lacks " + std::string(dlerror()));
    // Requests run on threads of their own: the set-up may run beside them only in a library
    // built for that.
    const curl_version_info_data* version = versionInfo(CURLVERSION_NOW);
    if (!version || !(version->features & CURL_VERSION_THREADSAFE))
        return unavailable("it is not built to be set up beside other threads");
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return unavailable("its set-up failed");
    curl.usable = true;
    return curl;
}

const LoadedCurl& Curl()
{
    static const LoadedCurl curl = Load();
    return curl;
}

} // namespace

const CurlCalls* CurlLibrary::Calls()
{
    return Curl().usable ? &Curl().calls : nullptr;
}

std::string CurlLibrary::UnavailableText()
{
    return Curl().unavailable;
}

const CurlCalls& CurlLibrary::Loaded()
{
    if (!Curl().usable)
        std::abort(); // a handle exists only once the library was loaded
    return Curl().calls;
}
