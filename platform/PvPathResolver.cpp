#include "platform/PvPathResolver.h"

#include "platform/PvPlatformClock.h"
#include "platform/PvPlatformFile.h"
#include "platform/PvPlatformUnicode.h"

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace {

/// Bounds the search where names that differ only in case fork it again and again.
constexpr int kMaxSearchSteps = 512;
/// File systems record times as coarsely as this, so two changes within it may look like one.
constexpr std::int64_t kTimeGranularityMsec = 2000;

std::u16string upperCase(std::u16string text)
{
    std::transform(text.begin(), text.end(), text.begin(), pvUnicodeUpper);
    return text;
}

bool startsWithDrive(std::u16string_view path)
{
    if (path.size() < 2 || path[1] != u':')
        return false;
    const char16_t letter = pvUnicodeUpper(path[0]);
    return letter >= u'A' && letter <= u'Z';
}

std::u16string withNativeSeparators(std::u16string_view path)
{
    std::u16string native(startsWithDrive(path) ? path.substr(2) : path);
    std::replace(native.begin(), native.end(), u'\\', u'/');
    return native;
}

std::int64_t milliseconds(const timespec& time)
{
    return time.tv_sec * 1000 + time.tv_nsec / 1'000'000;
}

std::vector<std::string> sortedNamesIn(const char* folder)
{
    std::vector<std::string> names;
    const auto close = [](DIR* directory) { closedir(directory); };
    if (const std::unique_ptr<DIR, decltype(close)> directory{opendir(folder), close}) {
        while (const dirent* entry = readdir(directory.get()))
            names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::optional<std::string> PvPathResolver::resolve(std::u16string_view path)
{
    if (std::string exact = pvNativeName(path); pvRegularFileStatus(exact))
        return exact;
    if (path.find(u'\0') != path.npos)
        return std::nullopt;

    const std::u16string native = withNativeSeparators(path);
    const std::lock_guard lock(m_mutex);
    m_stepsLeft = kMaxSearchSteps;
    return search(native.starts_with(u'/') ? "/" : "", native);
}

/// The folder is empty for the working folder, and otherwise ends in a slash.
std::optional<std::string> PvPathResolver::search(const std::string& folder, std::u16string_view rest)
{
    rest.remove_prefix(std::min(rest.find_first_not_of(u'/'), rest.size()));
    if (rest.empty() || --m_stepsLeft < 0)
        return std::nullopt;

    const std::u16string_view name = rest.substr(0, rest.find(u'/'));
    rest.remove_prefix(name.size());
    const auto follow = [&](const std::string& spelling) -> std::optional<std::string> {
        const std::string path = folder + spelling;
        if (!rest.empty())
            return search(path + '/', rest);
        return pvRegularFileStatus(path) ? std::optional(path) : std::nullopt;
    };

    // The exact spelling also passes through a folder that may be entered but not listed.
    const std::string exact = pvNativeName(name);
    if (auto found = follow(exact))
        return found;
    for (const std::string& spelling : spellings(folder, name)) {
        if (spelling == exact)
            continue;
        if (auto found = follow(spelling))
            return found;
    }
    return std::nullopt;
}

std::vector<std::string> PvPathResolver::spellings(const std::string& folder, std::u16string_view name)
{
    const Listing* entries = listing(folder.empty() ? "." : folder);
    if (!entries)
        return {};
    const auto found = entries->namesByUpperCase.find(upperCase(std::u16string(name)));
    return found == entries->namesByUpperCase.end() ? std::vector<std::string>() : found->second;
}

const PvPathResolver::Listing* PvPathResolver::listing(const std::string& folder)
{
    struct stat status = {};
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return nullptr;

    Listing& listing = m_listings[std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino)];
    const std::int64_t changeTime = milliseconds(status.st_mtim);
    if (listing.changeTime == changeTime)
        return &listing;

    listing = {};
    if (pvMillisecondsSince1970() - changeTime > kTimeGranularityMsec)
        listing.changeTime = changeTime;
    for (const std::string& name : sortedNamesIn(folder.c_str()))
        listing.namesByUpperCase[upperCase(pvTextOfNativeName(name))].push_back(name);
    return &listing;
}

PvPathResolver& pvPathResolver()
{
    static PvPathResolver resolver;
    return resolver;
}
