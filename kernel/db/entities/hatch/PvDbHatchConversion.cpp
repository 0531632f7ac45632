// What a hatch makes of the data that older versions of its file kept for it: a gradient that only a round-trip
// record remembers, and solid fills that list one boundary more than once.

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/text/PvAnsiString.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr PvStringView kRoundTripRecord = u"ACAD_XREC_ROUNDTRIP";
/// The fixed part of the record's block: four numbers, then the gradient's values and its two colours.
constexpr std::size_t kHeaderBytes = 16;
/// The flags of a colour record that say which names follow it.
constexpr std::int32_t kHasColorName = 1;
constexpr std::int32_t kHasBookName = 2;

/// Little-endian values from a block of bytes; reading past its end is InvalidInput.
class BlockReader
{
public:
    explicit BlockReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    template <class T>
    T read()
    {
        T value;
        std::memcpy(&value, take(sizeof(T)).data(), sizeof(T));
        return value;
    }
    /// A length and that many bytes, of which the last is the terminating 0.
    PvString readNarrowText()
    {
        const auto length = read<std::int32_t>();
        if (length < 1)
            throw PvError(PvResult::InvalidInput);
        const std::span<const std::uint8_t> bytes = take(static_cast<std::size_t>(length));
        return PvAnsiString(std::string(bytes.begin(), bytes.end() - 1)).toWide();
    }
    void skip(std::size_t count) { take(count); }
    bool atEnd() const { return m_position == m_bytes.size(); }

private:
    std::span<const std::uint8_t> take(std::size_t count)
    {
        if (count > m_bytes.size() - m_position)
            throw PvError(PvResult::InvalidInput);
        const std::span<const std::uint8_t> part = m_bytes.subspan(m_position, count);
        m_position += count;
        return part;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

PvCmColor readGradientColor(BlockReader& reader)
{
    reader.skip(sizeof(std::int32_t) + 2 * sizeof(std::int16_t));
    PvCmColor color;
    color.setColor(static_cast<std::uint32_t>(reader.read<std::int32_t>()));
    const auto flags = reader.read<std::int32_t>();
    PvString colorName;
    PvString bookName;
    if (flags & kHasColorName)
        colorName = reader.readNarrowText();
    else
        reader.skip(sizeof(std::int32_t));
    if (flags & kHasBookName)
        bookName = reader.readNarrowText();
    else
        reader.skip(sizeof(std::int32_t));
    if (!colorName.isEmpty())
        color.setNames(colorName, bookName);
    return color;
}

struct RoundTripGradient {
    double angle = 0.0;
    double shift = 0.0;
    bool isSingleColor = false;
    double tint = 0.0;
    std::array<double, 2> values{};
    std::array<PvCmColor, 2> colors;
    PvString name;
};

/// The chain is 102 "Gradient1" and its block, then, when the name did not fit, 102 "Gradient4" and the name's block.
RoundTripGradient readRoundTripGradient(const PvResBuf& chain)
{
    const PvResBufPtr data = chain.next();
    if (!data)
        throw PvError(PvResult::InvalidInput);
    BlockReader reader(data->getBinaryChunk());
    reader.skip(kHeaderBytes);
    RoundTripGradient gradient;
    gradient.angle = reader.read<double>();
    gradient.shift = reader.read<double>();
    gradient.isSingleColor = reader.read<std::int32_t>() != 0;
    gradient.tint = reader.read<double>();
    reader.skip(sizeof(std::int32_t)); // the count of colours, which is always two
    for (std::size_t i = 0; i < gradient.colors.size(); ++i) {
        gradient.values[i] = reader.read<double>();
        gradient.colors[i] = readGradientColor(reader);
    }
    if (!reader.atEnd()) {
        gradient.name = reader.readNarrowText();
        return gradient;
    }
    const PvResBufPtr nameMarker = data->next();
    const PvResBufPtr nameData = nameMarker ? nameMarker->next() : nullptr;
    if (!nameData)
        throw PvError(PvResult::InvalidInput);
    BlockReader names(nameData->getBinaryChunk());
    names.skip(2 * sizeof(std::int32_t));
    gradient.name = names.readNarrowText();
    return gradient;
}

/// Little-endian values into a block of bytes.
class BlockWriter
{
public:
    template <class T>
    void write(T value)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof(T));
    }
    /// A length that counts the terminating 0, then the bytes and the 0.
    void writeNarrowText(PvStringView text)
    {
        const std::string narrow = pvWideToNarrow(PvCodePageIndex::Undefined, text);
        write(static_cast<std::int32_t>(narrow.size() + 1));
        m_bytes.insert(m_bytes.end(), narrow.begin(), narrow.end());
        m_bytes.push_back(0);
    }
    /// The first number of a block is its size.
    void writeAt(std::size_t offset, std::int32_t value)
    {
        std::memcpy(m_bytes.data() + offset, &value, sizeof(value));
    }
    std::size_t size() const { return m_bytes.size(); }
    PvBinaryData take() { return PvBinaryData(std::move(m_bytes)); }

private:
    std::vector<std::uint8_t> m_bytes;
};

/// The record holds one block while the name fits it, and the name in a block of its own once it makes the block
/// longer than a binary chunk may be.
constexpr std::int32_t kWholeBlock = 2;
constexpr std::int32_t kDataBlock = 3;
constexpr std::int32_t kNameBlock = 4;
/// The size that the data block gives for itself when the name goes apart, though its bytes are 112.
constexpr std::int32_t kDataBlockSize = 88;
constexpr std::size_t kDataBlockBytes = 112;
constexpr std::size_t kMaxChunkBytes = 127;
/// The fixed part of a colour record: its own length, a version and a reserved number.
constexpr std::int32_t kColorRecordLength = 24;

void writeGradientColor(BlockWriter& writer, double value, const PvCmColor& color)
{
    writer.write(value);
    writer.write(kColorRecordLength);
    writer.write(std::int16_t{1});
    writer.write(std::int16_t{0});
    writer.write(static_cast<std::int32_t>(color.color()));
    for (int i = 0; i < 3; ++i)
        writer.write(std::int32_t{0}); // no names follow
}

/// The boundary of a loop as straight pieces, for comparing loops point by point.
PvArray<PvGeLineSeg2d> loopSegments(const PvDbHatchLoop& loop)
{
    PvArray<PvGeLineSeg2d> segments;
    const PvGeHatchLoop pieces = loop.tessellated(0.0);
    for (const PvGeEdge2d& edge : pieces.edges)
        segments.push_back(PvGeLineSeg2d(edge.start, edge.end));
    return segments;
}

constexpr double kSamePoint = 1e-10;

bool samePoint(const PvGePoint2d& a, const PvGePoint2d& b)
{
    return std::abs(a.x - b.x) <= kSamePoint && std::abs(a.y - b.y) <= kSamePoint;
}

bool sameSegment(const PvGeLineSeg2d& a, const PvGeLineSeg2d& b)
{
    return (samePoint(a.startPoint(), b.startPoint()) && samePoint(a.endPoint(), b.endPoint())) ||
           (samePoint(a.startPoint(), b.endPoint()) && samePoint(a.endPoint(), b.startPoint()));
}

/// One end of one segment of one loop.
struct SegmentEnd {
    std::size_t loop;
    std::size_t segment;
    bool isStart;
    PvGePoint2d point;
};

/// By x, then by y, each within the tolerance of equal points.
bool comesBefore(const PvGePoint2d& a, const PvGePoint2d& b)
{
    const double tolerance = PvGeTolerance().equalPoint;
    return a.x < b.x - tolerance || (a.x <= b.x + tolerance && a.y < b.y - tolerance);
}

/// Whether the candidate loop runs over the same segments as the loop, starting at its segment `offset`, either way.
bool repeatsFrom(std::span<const PvGeLineSeg2d> loop, std::span<const PvGeLineSeg2d> candidate, std::size_t offset)
{
    const std::size_t count = loop.size();
    if (count == 1)
        return true;
    const bool forward = sameSegment(loop[1], candidate[(offset + 1) % count]);
    for (std::size_t m = forward ? 2 : 1; m < count; ++m) {
        const std::size_t index = forward ? (offset + m) % count : (offset + count - m % count) % count;
        if (!sameSegment(loop[m], candidate[index]))
            return false;
    }
    return true;
}

} // namespace

void PvDbHatch::doComposeForLoad(const PvDbConversion& from)
{
    PvDbEntity::doComposeForLoad(from);
    restoreRoundTripGradient();
    if (from.version < DwgVersion::R2004Beta && m_solidFill)
        flagDuplicateLoops();
}

/// A gradient saved to a version without gradients comes back from its record, which then goes. A record that does
/// not read leaves the hatch as the file gave it.
void PvDbHatch::restoreRoundTripGradient()
{
    const auto dictionary = extensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (!dictionary)
        return;
    const auto record = dictionary->getAt<PvDbXrecord>(kRoundTripRecord, PvDbOpenMode::Write);
    if (!record)
        return;
    const PvResBufPtr chain = record->resBufChain();
    if (!chain)
        return;
    RoundTripGradient gradient;
    try {
        gradient = readRoundTripGradient(*chain);
    } catch (const PvError&) {
        if (const PvDbDatabase* drawing = database())
            drawing->warning(PvResult::InvalidGradientHatch, objectId());
        return;
    }
    checkWriteAccessForShape();
    m_gradient = true;
    m_angle = gradient.angle;
    m_gradientShift = gradient.shift;
    m_singleColorGradient = gradient.isSingleColor;
    m_gradientTint = gradient.tint;
    m_gradientColors = {{gradient.colors[0], gradient.colors[1]}};
    m_gradientValues = {{gradient.values[0], gradient.values[1]}};
    m_gradientName = gradient.name;
    record->erase();
    releaseExtensionDictionary();
}

void PvDbHatch::doDecomposeForSave(const PvDbConversion& to)
{
    const PvDbDatabase* drawing = database();
    const bool keepsRoundTrip = drawing && drawing->savesRoundTrip();
    if (to.version < DwgVersion::R2004Beta && m_gradient && keepsRoundTrip)
        saveRoundTripGradient();
    if (to.version <= DwgVersion::R2000) {
        if (m_gradient) {
            if (m_gradientColors.empty())
                throw PvError(PvResult::InvalidIndex);
            PvCmColor first;
            first.setColor(m_gradientColors.front().color());
            setColor(first, false);
        }
        if (color().isByColor() && to.format == PvDbFileType::Dwg && to.version > DwgVersion::R12 && keepsRoundTrip)
            setColorIndex(color().entityColor().colorIndex(), false);
    }
    PvDbEntity::doDecomposeForSave(to);
}

/// The gradient as versions before 2004 keep it: a block of its values and two colours, and its name.
void PvDbHatch::saveRoundTripGradient()
{
    if (m_gradientColors.size() < 2 || m_gradientValues.size() < 2)
        throw PvError(PvResult::InvalidIndex);
    BlockWriter data;
    for (const std::int32_t header : {0, kWholeBlock, 1, 0})
        data.write(header);
    data.write(m_angle);
    data.write(m_gradientShift);
    data.write(static_cast<std::int32_t>(m_singleColorGradient));
    data.write(m_gradientTint);
    data.write(static_cast<std::int32_t>(m_gradientColors.size()));
    for (std::size_t i = 0; i < 2; ++i)
        writeGradientColor(data, m_gradientValues[i], m_gradientColors[i]);

    PvResBufChain chain;
    chain.append(102, PvString(u"Gradient1"));
    const std::size_t nameBytes = pvWideToNarrow(PvCodePageIndex::Undefined, m_gradientName).size() + 1;
    if (kDataBlockBytes + sizeof(std::int32_t) + nameBytes <= kMaxChunkBytes) {
        data.writeNarrowText(m_gradientName);
        data.writeAt(0, static_cast<std::int32_t>(data.size()));
        chain.append(PvResBuf::create(1004, data.take()));
    } else {
        data.writeAt(0, kDataBlockSize);
        data.writeAt(sizeof(std::int32_t), kDataBlock);
        chain.append(PvResBuf::create(1004, data.take()));
        BlockWriter name;
        name.write(std::int32_t{0});
        name.write(kNameBlock);
        name.writeNarrowText(m_gradientName);
        name.writeAt(0, static_cast<std::int32_t>(name.size()));
        chain.append(102, PvString(u"Gradient4"));
        chain.append(PvResBuf::create(1004, name.take()));
    }
    createXrecord(kRoundTripRecord, PvDbMergeStyle::Ignore)->setFromResBufChain(chain.head());
}

/// Of loops that run over one boundary, the first stays and the others are marked as its duplicates. Candidates
/// are the loops with a segment end at the loop's first point, found in the ends sorted by place.
void PvDbHatch::flagDuplicateLoops()
{
    m_cache.invalidate();
    PvArray<PvArray<PvGeLineSeg2d>> segments;
    std::vector<SegmentEnd> ends;
    for (std::size_t k = 0; k < m_loops.size(); ++k) {
        segments.push_back(loopSegments(m_loops[k]));
        for (std::size_t s = 0; s < segments[k].size(); ++s) {
            ends.push_back({k, s, true, segments[k][s].startPoint()});
            ends.push_back({k, s, false, segments[k][s].endPoint()});
        }
    }
    const auto byPlace = [](const SegmentEnd& a, const SegmentEnd& b) { return comesBefore(a.point, b.point); };
    std::ranges::stable_sort(ends, byPlace);
    for (std::size_t i = 0; i < m_loops.size(); ++i) {
        const std::size_t count = segments[i].size();
        if (m_loops[i].type.has(PvHatchLoopType::kDuplicate) || count == 0)
            continue;
        const PvGePoint2d key = segments[i][0].startPoint();
        for (auto end = std::ranges::lower_bound(ends, SegmentEnd{i, 0, true, key}, byPlace);
             end != ends.end() && !comesBefore(key, end->point); ++end) {
            if (end->loop == i || segments[end->loop].size() != count || !samePoint(key, end->point))
                continue;
            if (repeatsFrom(segments[i], segments[end->loop], end->segment))
                m_loops[end->loop].type |= PvHatchLoopType::kDuplicate;
        }
    }
}
