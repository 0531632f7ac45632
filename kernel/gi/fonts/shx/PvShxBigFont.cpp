#include "kernel/gi/fonts/shx/PvShxBigFont.h"

#include "kernel/gi/fonts/PvFontBytes.h"

PV_DEFINE_CLASS(PvShxBigFont);

namespace {

/// Each index entry: a shape number, a length and the definition's place in the file.
constexpr std::size_t kIndexEntrySize = 8;
/// A description that gives no height stands for cells this high.
constexpr std::uint8_t kDefaultCharacterHeight = 8;

} // namespace

/// After the header: a word, the counts of shapes and of escape ranges, the ranges, the index, and the definitions,
/// the font's description first. The font's data are the file from the end of the index on.
PvResult PvShxBigFont::initialize(std::span<const std::uint8_t> file)
{
    std::size_t dataStart = 0;
    const std::optional<PvFlags<Flag>> kind = readHeader(file, dataStart);
    if (!kind || !kind->has(Flag::BigFont))
        return PvResult::FileInternalError;
    m_flags = *kind;

    PvFontBytes bytes(file, dataStart);
    bytes.u16le(); // A word that nothing reads.
    const std::int16_t entryCount = bytes.i16le();
    const std::int16_t rangeCount = bytes.i16le();
    if (rangeCount < 0 || static_cast<std::size_t>(rangeCount) * 4 > bytes.remaining())
        throw PvError(PvResult::InvalidIndex);
    m_escapes.clear();
    for (std::int16_t i = 0; i < rangeCount; ++i) {
        const std::uint16_t first = bytes.u16le();
        m_escapes.push_back({first, bytes.u16le()});
    }

    const std::size_t count = entryCount < 0 ? 0 : static_cast<std::size_t>(entryCount);
    if (count * kIndexEntrySize > bytes.remaining())
        throw PvError(PvResult::InvalidIndex);
    const std::size_t indexEnd = bytes.position() + count * kIndexEntrySize;
    m_data.assign(file.begin() + static_cast<std::ptrdiff_t>(indexEnd), file.end());
    m_shapes.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t number = bytes.u16le();
        bytes.u16le(); // The length, which the definition's own end makes needless.
        const std::uint32_t offset = bytes.u32le();
        if (offset >= indexEnd)
            addShape(number, offset - indexEnd);
    }
    finishTable();
    readBigDescription(0);
    return PvResult::Ok;
}

/// A name, then the cell height, and either the width and modes or, after a 0, the modes and the width.
void PvShxBigFont::readBigDescription(std::size_t position)
{
    PvFontBytes bytes(m_data, position);
    bytes.cString();
    const std::uint8_t height = bytes.u8();
    const std::uint8_t second = bytes.u8();
    const std::uint8_t third = bytes.u8();
    m_characterHeight = height == 0 ? kDefaultCharacterHeight : height;
    if (second == 0) {
        m_modes = third;
        m_characterWidth = bytes.u8();
    } else {
        m_characterWidth = second;
        m_modes = third;
    }
    m_above = m_characterHeight;
    m_below = 0.0;
}

bool PvShxBigFont::isEscape(std::uint16_t code) const
{
    return std::any_of(m_escapes.begin(), m_escapes.end(),
                       [code](const EscapeRange& range) { return range.first <= code && code <= range.last; });
}
