#include "kernel/runtime/text/PvStringBuf.h"

#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/text/PvCodePage.h"
#include "platform/PvPlatformUnicode.h"

namespace {

using namespace std::string_view_literals;
using enum PvStringBuf::Encoding;

/// The mark of UTF-32 begins like that of UTF-16, so it comes first.
constexpr std::pair<std::string_view, PvStringBuf::Encoding> kByteOrderMarks[] = {
    {"\xEF\xBB\xBF"sv, Utf8},          {"\xFF\xFE\0\0"sv, Utf32LittleEndian}, {"\0\0\xFE\xFF"sv, Utf32BigEndian},
    {"\xFF\xFE"sv, Utf16LittleEndian}, {"\xFE\xFF"sv, Utf16BigEndian},        {""sv, Narrow},
};
constexpr std::uint64_t kLongestMark = 4;

bool isLineBreak(char32_t unit)
{
    return unit == U'\r' || unit == U'\n';
}

/// U+FFFF is no character, and a unit of UTF-32 may hold a number beyond the last one.
bool isCharacter(char32_t point)
{
    constexpr char32_t kNonCharacter = 0xFFFF;
    constexpr char32_t kLastCharacter = 0x10FFFF;
    return point != kNonCharacter && point <= kLastCharacter;
}

PvString fromCodePoints(std::u32string_view points)
{
    std::u16string text;
    for (const char32_t point : points)
        pvAppendUtf16(text, isCharacter(point) ? point : U'?');
    return text;
}

} // namespace

PvStringBuf::PvStringBuf(PvSmartPtr<PvStreamBuf> stream) : m_stream(std::move(stream))
{
    if (m_stream->length() == 0)
        return;
    m_stream->rewind();
    const PvBinaryData head = m_stream->readBytes(std::min(m_stream->length(), kLongestMark));
    m_stream->rewind();

    const std::string start(head.begin(), head.end());
    for (const auto& [mark, encoding] : kByteOrderMarks) {
        if (start.starts_with(mark)) {
            m_encoding = encoding;
            m_markSize = static_cast<int>(mark.size());
            break;
        }
    }
}

int PvStringBuf::charSize() const
{
    switch (m_encoding) {
    case Utf16LittleEndian:
    case Utf16BigEndian: return 2;
    case Utf32LittleEndian:
    case Utf32BigEndian: return 4;
    default: return 1;
    }
}

PvString PvStringBuf::readLine()
{
    if (m_stream->tell() == 0)
        m_stream->seek(m_markSize);
    const std::u32string units = readUnitsOfLine();
    if (charSize() > 1)
        return m_encoding == Utf16LittleEndian || m_encoding == Utf16BigEndian
                   ? PvString(std::u16string(units.begin(), units.end()))
                   : fromCodePoints(units);
    const std::string bytes(units.begin(), units.end());
    return m_encoding == Utf8 ? pvUtf8ToWide(bytes) : pvNarrowToWide(pvSystemServices().systemCodePage(), bytes);
}

/// Nothing at the end of the stream, where it also drops the bytes of an incomplete unit.
std::optional<char32_t> PvStringBuf::readUnit()
{
    const bool isBigEndian = m_encoding == Utf16BigEndian || m_encoding == Utf32BigEndian;
    char32_t unit = 0;
    for (int i = 0; i < charSize(); ++i) {
        if (isEof())
            return std::nullopt;
        const char32_t byte = m_stream->getByte();
        unit = isBigEndian ? unit << 8 | byte : unit | byte << 8 * i;
    }
    return unit;
}

std::u32string PvStringBuf::readUnitsOfLine()
{
    std::u32string units;
    for (auto unit = readUnit(); unit && !isLineBreak(*unit); unit = readUnit())
        units += *unit;
    if (const auto following = readUnit(); following && !isLineBreak(*following))
        m_stream->seek(-charSize(), PvSeekFrom::Current);
    return units;
}
