/*
 * Keeps each source in a function-local static that exists from its first use. The getters call
 * the installed source when there is one and otherwise fall back to a fixed default.
 */
#include "WebEnvironment.h"

namespace {

WebEnvironment::UserAgentSource& UserAgentSourceSlot()
{
    static WebEnvironment::UserAgentSource source;
    return source;
}

WebEnvironment::MIMESource& MIMESourceSlot()
{
    static WebEnvironment::MIMESource source;
    return source;
}

} // namespace

std::string WebEnvironment::UserAgent()
{
    const UserAgentSource& source = UserAgentSourceSlot();
    // An empty std::function tests false, so setting an empty source brings back this default.
    return source ? source() : std::string("Brevanto");
}

std::optional<std::string> WebEnvironment::MIMETypeForExtension(std::string_view extension)
{
    const MIMESource& source = MIMESourceSlot();
    return source ? source(extension) : std::nullopt;
}

void WebEnvironment::SetUserAgentSource(UserAgentSource source)
{
    UserAgentSourceSlot() = std::move(source);
}

void WebEnvironment::SetMIMESource(MIMESource source)
{
    MIMESourceSlot() = std::move(source);
}
