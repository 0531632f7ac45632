#include "app/convert/OutputNames.h"

#include "app/convert/ImageFile.h"

#include <algorithm>

namespace {

/// File systems take 255 bytes; the rest is for the number and the extension.
constexpr std::size_t kLongestStem = 240;

std::string withoutSeparators(std::string name)
{
    const auto isUnfit = [](unsigned char c) { return c == '/' || c == '\\' || c < ' '; };
    std::replace_if(name.begin(), name.end(), isUnfit, '_');
    return name;
}

std::string shortened(std::string utf8)
{
    const auto continuesCharacter = [](char c) { return (c & 0xC0) == 0x80; };
    std::size_t length = std::min(utf8.size(), kLongestStem);
    while (length > 0 && continuesCharacter(utf8[length]))
        --length;
    utf8.resize(length);
    return utf8;
}

} // namespace

std::filesystem::path OutputNames::next(const std::filesystem::path& drawing, const PvString& layoutName)
{
    const std::string stem = shortened(drawing.stem().native() + '-' + withoutSeparators(layoutName.toUtf8()));
    std::string name = stem;
    for (int number = 2; !m_given.insert(name).second; ++number)
        name = stem + " (" + std::to_string(number) + ')';
    return m_folder / name.append(extensionOf(m_format));
}
