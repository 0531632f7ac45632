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

#include <algorithm>
#include <cstring>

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
