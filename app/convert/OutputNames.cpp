#include "app/convert/OutputNames.h"

#include "app/convert/ImageFile.h"

#include <algorithm>
#include <string_view>

namespace {

/// File systems take 255 bytes; the rest is for the number and the extension.
constexpr std::size_t kLongestStem = 240;

/// Separators, and what FAT, exFAT and NTFS refuse besides control characters: a folder on a memory stick or a shared
/// drive takes every name that a local one does.
constexpr std::string_view kRefusedCharacters = "/\\:*?\"<>|";

std::string withoutRefusedCharacters(std::string name)
{
    const auto isRefused = [](unsigned char c) {
        return c < ' ' || kRefusedCharacters.find(char(c)) != kRefusedCharacters.npos;
    };
    std::replace_if(name.begin(), name.end(), isRefused, '_');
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

/// The file's name up to its last ".". A name that is a dot and an extension alone, as ".dwg" is, has an empty base
/// name, so that its pictures are not named as hidden files are.
std::string baseNameOf(const std::filesystem::path& drawing)
{
    std::string name = drawing.filename().native();
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    return name;
}

} // namespace

std::filesystem::path OutputNames::next(const std::filesystem::path& drawing, const PvString& layoutName)
{
    const std::string stem = shortened(withoutRefusedCharacters(baseNameOf(drawing) + '-' + layoutName.toUtf8()));
    std::string name = stem;
    for (int number = 2; !m_given.insert(PvString::fromUtf8(name)).second; ++number)
        name = stem + " (" + std::to_string(number) + ')';
    return m_folder / name.append(extensionOf(m_format));
}
