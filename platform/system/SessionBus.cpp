#include "SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace {

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool IsExecutableFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// As execvp looks for a program: each PATH entry in turn (an empty one is the current folder),
// the system's default list without a PATH.
bool IsOnPath(std::string_view program)
{
    const char* set = std::getenv("PATH");
    const std::string path = set ? set : "/bin:/usr/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(':', start);
        std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (folder.empty())
            folder = ".";
        if (IsExecutableFile(folder + '/' + std::string(program)))
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// An address's value as the bus library reads it: bytes outside its short safe set escaped.
std::string EscapedAddressValue(std::string_view value)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            std::string_view("-_/.\\*").find(c) != std::string_view::npos) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        }
    }
    return escaped;
}

std::string StandardSocket()
{
    const std::string runtime = EnvironmentValue("XDG_RUNTIME_DIR");
    return runtime.empty() ? std::string() : runtime + "/bus";
}

} // namespace

namespace SessionBus {

bool IsKnown()
{
    // Set, even empty: the bus library then takes it as it is and launches nothing.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const std::string socket = StandardSocket();
    struct stat info {};
    return !socket.empty() && stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::string UnlaunchableAddress(const char* installedFolder)
{
    const std::string socket = StandardSocket();
    if (socket.empty() || IsKnown() || EnvironmentValue("DISPLAY").empty())
        return {};
    if (IsExecutableFile(std::string(installedFolder) + "/dbus-launch") || IsOnPath("dbus-launch"))
        return {};
    return "unix:path=" + EscapedAddressValue(socket);
}

bool SkipDoomedLaunch()
{
    const std::string address = UnlaunchableAddress();
    return !address.empty() && setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1) == 0;
}

} // namespace SessionBus
