#include "platform/PvPlatformUser.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

#include <vector>

std::string pvLoginName()
{
    constexpr std::size_t kFallbackBufferSize = 1024;
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : kFallbackBufferSize);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return found && found->pw_name ? std::string(found->pw_name) : std::string();
}
