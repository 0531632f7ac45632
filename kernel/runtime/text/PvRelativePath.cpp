#include "kernel/runtime/text/PvRelativePath.h"

#include <algorithm>

namespace {

constexpr char16_t kSeparator = u'\\';

/// The length of the whole folders with which both paths begin.
std::size_t sharedFoldersLength(PvStringView a, PvStringView b)
{
    const PvStringView shared(a.begin(), std::ranges::mismatch(a, b).in1);
    const std::size_t last = shared.rfind(kSeparator);
    return last == PvStringView::npos ? 0 : last + 1;
}

} // namespace

std::optional<PvString> makeRelativePath(PvStringView fromFolder, PvStringView toFolder)
{
    const std::size_t shared = sharedFoldersLength(fromFolder, toFolder);
    if (shared == 0)
        return std::nullopt;
    fromFolder.remove_prefix(shared);
    toFolder.remove_prefix(shared);

    PvString path;
    for (auto levels = std::ranges::count(fromFolder, kSeparator); levels > 0; --levels)
        path += u"..\\";
    if (path.isEmpty())
        path = u".\\";
    path += toFolder.substr(toFolder.starts_with(kSeparator) ? 1 : 0);
    if (!path.endsWith(u"\\"))
        path += kSeparator;
    return path;
}

std::optional<PvString> normalizePath(PvStringView path)
{
    std::u16string result;
    for (const char16_t character : path) {
        result += character;
        if (result.ends_with(u"\\.\\")) {
            result.erase(result.size() - 2);
        } else if (constexpr PvStringView up = u"\\..\\"; result.ends_with(up)) {
            result.erase(result.size() - up.size());
            const std::size_t parentEnd = result.rfind(kSeparator);
            if (parentEnd == std::u16string::npos)
                return std::nullopt;
            result.erase(parentEnd + 1);
        }
    }
    return PvString(std::move(result));
}
