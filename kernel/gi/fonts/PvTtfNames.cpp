#include "kernel/gi/fonts/PvTtfNames.h"

#include "kernel/gi/fonts/PvFontBytes.h"
#include "kernel/runtime/text/PvCodePage.h"

namespace {

constexpr std::uint32_t tag(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
           std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

constexpr std::uint32_t kCollectionTag = tag("ttcf");
constexpr std::uint32_t kOpenTypeTag = tag("OTTO");
constexpr std::uint32_t kAppleTrueTypeTag = tag("true");
constexpr std::uint32_t kVersion1 = 0x00010000;
constexpr std::uint32_t kNameTableTag = tag("name");
constexpr std::size_t kTableRecordSize = 16;

constexpr std::uint16_t kUnicodePlatform = 0;
constexpr std::uint16_t kUnicodeBmpEncoding = 1;
constexpr std::uint16_t kUcs4Encoding = 10;
constexpr std::uint16_t kFamilyName = 1;
constexpr std::uint16_t kStyleName = 2;

constexpr PvStringView kFamilySeparator = u" & ";

struct Names {
    PvString family;
    bool bold = false;
    bool italic = false;
};

PvString readString(PvFontBytes bytes, std::uint16_t platform, std::uint16_t encoding, std::uint16_t length)
{
    const std::span<const std::uint8_t> raw = bytes.bytes(length);
    PvString text;
    if (platform == kUnicodePlatform || encoding == kUnicodeBmpEncoding) {
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
            const auto unit = static_cast<PvChar>(raw[i] << 8 | raw[i + 1]);
            if (unit == 0)
                break;
            text += unit;
        }
        return text;
    }
    std::string_view narrow(reinterpret_cast<const char*>(raw.data()), raw.size());
    narrow = narrow.substr(0, narrow.find('\0'));
    return pvNarrowToWide(PvCodePageIndex::Current, narrow);
}

void readNameTable(std::span<const std::uint8_t> file, std::size_t table, Names& names)
{
    PvFontBytes bytes(file);
    bytes.moveTo(table);
    bytes.u16be(); // The format.
    const std::uint16_t count = bytes.u16be();
    const std::size_t strings = table + bytes.u16be();
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t platform = bytes.u16be();
        const std::uint16_t encoding = bytes.u16be();
        bytes.u16be(); // The language, which any will do for.
        const std::uint16_t nameId = bytes.u16be();
        const std::uint16_t length = bytes.u16be();
        const std::uint16_t offset = bytes.u16be();
        if ((nameId != kFamilyName && nameId != kStyleName) || encoding == kUcs4Encoding)
            continue;
        PvFontBytes at(file);
        at.moveTo(strings + offset);
        const PvString text = readString(at, platform, encoding, length);
        if (text.isEmpty())
            continue;
        if (nameId == kFamilyName) {
            if (!names.family.contains(text))
                names.family += names.family.isEmpty() ? text : kFamilySeparator + text;
        } else {
            const PvString style = text.lower();
            names.bold = names.bold || style.contains(u"bold");
            names.italic = names.italic || style.contains(u"italic") || style.contains(u"bold i");
        }
    }
}

/// One font of the file, whose table directory begins at `start`; false when it names no family.
bool readFont(std::span<const std::uint8_t> file, std::size_t start, Names& names)
{
    PvFontBytes bytes(file, start);
    const std::uint32_t version = bytes.u32be();
    if (version != kVersion1 && version != kOpenTypeTag && version != kAppleTrueTypeTag)
        return false;
    const std::uint16_t tableCount = bytes.u16be();
    bytes.skip(6); // The search hints.
    if (std::size_t{tableCount} * kTableRecordSize > bytes.remaining())
        return false;
    for (std::uint16_t i = 0; i < tableCount; ++i) {
        const std::uint32_t tableTag = bytes.u32be();
        bytes.u32be(); // The checksum.
        const std::uint32_t offset = bytes.u32be();
        bytes.u32be(); // The length.
        if (tableTag == kNameTableTag) {
            const bool hadFamily = !names.family.isEmpty();
            readNameTable(file, offset, names);
            return hadFamily || !names.family.isEmpty();
        }
    }
    return false;
}

} // namespace

std::optional<PvTtfDescriptor> pvReadTtfNames(std::span<const std::uint8_t> file)
{
    Names names;
    try {
        PvFontBytes bytes(file);
        if (bytes.u32be() == kCollectionTag) {
            const std::uint16_t major = bytes.u16be(), minor = bytes.u16be();
            if ((major != 1 && major != 2) || minor != 0)
                return std::nullopt;
            const std::uint32_t count = bytes.u32be();
            if (std::size_t{count} * 4 > bytes.remaining())
                return std::nullopt;
            for (std::uint32_t i = 0; i < count; ++i)
                readFont(file, bytes.u32be(), names);
        } else {
            readFont(file, 0, names);
        }
    } catch (const PvError&) {
        // A file cut short gives what it named before its end.
    }
    if (names.family.isEmpty())
        return std::nullopt;
    PvTtfDescriptor descriptor;
    descriptor.typeface = names.family;
    descriptor.setBold(names.bold);
    descriptor.setItalic(names.italic);
    return descriptor;
}
