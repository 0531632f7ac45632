// A hatch that a file older than R14 kept as a block reference to its exploded picture, with the hatch's own data
// in the reference's extended data, becomes a hatch again.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/hatch/PvHatchXDataFiler.h"
#include "kernel/runtime/PvError.h"

namespace {

// The extended-data groups of the round trip.
constexpr int kText = 1000;
constexpr int kControl = 1002;
constexpr int kHandle = 1005;
constexpr int kPoint = 1010;
constexpr int kPosition = 1011;
constexpr int kReal = 1040;
constexpr int kInteger16 = 1070;
constexpr int kInteger32 = 1071;

constexpr PvStringView kPatternGroup = u"HATCH";
constexpr PvStringView kHatchData = u"R14_HATCH_DATA";
constexpr std::int16_t kLastPatternTypeCode = 2;

/// Walks the chain, each item required to be of its type; a missing item or another type throws InvalidResBuf.
class ItemReader
{
public:
    explicit ItemReader(PvResBufPtr item) : m_item(std::move(item)) {}

    const PvResBuf& take(int restype)
    {
        if (!m_item || m_item->restype() != restype)
            throw PvError(PvResult::InvalidResBuf);
        const PvResBuf& item = *m_item;
        m_item = m_item->next();
        return item;
    }
    double real() { return take(kReal).getDouble(); }
    std::int16_t integer16() { return take(kInteger16).getInt16(); }
    std::int32_t integer32() { return take(kInteger32).getInt32(); }
    std::size_t count() { return static_cast<std::size_t>(std::max(0, integer32())); }
    /// Hands the items from the next on to a filer, and goes on after what it read.
    template <class Read>
    void throughFiler(PvDbDatabase* database, Read read)
    {
        PvHatchXDataFiler filer(std::exchange(m_item, {}), database);
        read(filer);
        m_item = filer.position() ? filer.position()->next() : nullptr;
    }
    /// A filer stands on the item before the ones that it reads: the type that the reader has just taken.
    void backUpTo(PvResBufPtr item) { m_item = std::move(item); }
    const PvResBufPtr& current() const { return m_item; }

private:
    PvResBufPtr m_item;
};

bool isControl(const PvResBuf& item, PvStringView text)
{
    return item.restype() == kControl && item.getString() == text;
}

/// The item that opens the hatch's data: "HATCH" outside any braces, or "R14_HATCH_DATA" within one pair of them.
PvResBufPtr findForm(const PvResBufPtr& chain, bool& isSolidForm)
{
    int depth = 0;
    for (PvResBufPtr item = chain; item; item = item->next()) {
        if (isControl(*item, u"{"))
            ++depth;
        else if (isControl(*item, u"}"))
            --depth;
        else if (item->restype() == kText && depth == 0 && item->getString() == kPatternGroup) {
            isSolidForm = false;
            return item;
        } else if (item->restype() == kText && depth == 1 && item->getString() == kHatchData) {
            isSolidForm = true;
            return item;
        }
    }
    return nullptr;
}

/// What the round trip keeps of a hatch.
struct RoundTripHatch {
    bool isSolidFill = false;
    bool isAssociative = false;
    double scale = 1.0;
    double angle = 0.0;
    double elevation = 0.0;
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    PvString patternName;
    PvArray<PvDbHatchLoop> loops;
    PvHatchStyle style = PvHatchStyle::kNormal;
    std::int16_t patternType = 1;
    bool isDouble = false;
    PvArray<PvHatchPatternLine> patternLines;
    double pixelSize = 0.0;
    PvArray<PvGePoint2d> seedPoints;
};

PvDbHatchLoop readLoop(ItemReader& reader, PvDbDatabase* database, bool& foundAllSources)
{
    PvDbHatchLoop loop;
    const PvResBufPtr typeItem = reader.current();
    loop.type = PvFlags<PvHatchLoopType>::fromBits(static_cast<std::uint32_t>(reader.integer32()));
    if (loop.isPolyline()) {
        reader.backUpTo(typeItem);
        reader.throughFiler(database, [&](PvHatchXDataFiler& filer) { loop.readDwgPolyline(filer); });
    } else {
        const std::size_t edgeCount = reader.count();
        for (std::size_t e = 0; e < edgeCount; ++e) {
            const PvResBufPtr edgeType = reader.current();
            const auto code = static_cast<std::uint8_t>(reader.integer16());
            reader.backUpTo(edgeType);
            reader.throughFiler(database, [&](PvHatchXDataFiler& filer) { loop.readDwgEdge(filer, code); });
        }
    }
    const std::size_t sourceCount = reader.count();
    for (std::size_t s = 0; s < sourceCount; ++s) {
        const PvDbHandle handle = reader.take(kHandle).getHandle();
        const PvDbObjectId source = database ? database->getObjectId(handle) : PvDbObjectId();
        if (source.openObject<PvDbObject>())
            loop.sourceIds.push_back(source);
        else
            foundAllSources = false;
    }
    return loop;
}

PvHatchPatternLine readPatternLine(ItemReader& reader)
{
    PvHatchPatternLine line;
    line.angle = reader.real();
    const double baseX = reader.real();
    line.basePoint = PvGePoint2d(baseX, reader.real());
    const double offsetX = reader.real();
    line.offset = PvGeVector2d(offsetX, reader.real());
    for (std::int16_t dash = reader.integer16(); dash > 0; --dash)
        line.dashes.push_back(reader.real());
    return line;
}

/// The items after "R14_HATCH_DATA".
void readHatchData(ItemReader reader, PvDbDatabase* database, RoundTripHatch& hatch)
{
    reader.take(kText); // the handle that the hatch had
    for (int axis = 0; axis < 3; ++axis)
        reader.take(kPosition);
    hatch.elevation = reader.real();
    hatch.normal = reader.take(kPoint).getPoint3d().asVector();
    hatch.patternName = reader.take(kText).getString();
    hatch.isSolidFill = reader.integer16() != 0;
    if (const std::int16_t code = reader.integer16(); code < 0 || code > kLastPatternTypeCode)
        throw PvError(PvResult::InvalidResBuf);
    const std::size_t loopCount = reader.count();
    bool hasDerivedLoop = false;
    bool foundAllSources = true;
    for (std::size_t i = 0; i < loopCount; ++i) {
        PvDbHatchLoop loop = readLoop(reader, database, foundAllSources);
        hasDerivedLoop = hasDerivedLoop || loop.type.has(PvHatchLoopType::kDerived);
        hatch.isAssociative = hatch.isAssociative || !loop.sourceIds.empty() || !foundAllSources;
        hatch.loops.push_back(std::move(loop));
    }
    // A hatch that has lost one of its sources follows none.
    if (hatch.isAssociative && !foundAllSources) {
        hatch.isAssociative = false;
        for (PvDbHatchLoop& loop : hatch.loops)
            loop.sourceIds.clear();
    }
    hatch.style = static_cast<PvHatchStyle>(reader.integer16());
    hatch.patternType = reader.integer16();
    if (!hatch.isSolidFill) {
        hatch.angle = reader.real();
        hatch.scale = reader.real();
        hatch.isDouble = reader.integer16() != 0;
        const auto lineCount = static_cast<std::uint16_t>(reader.integer16());
        for (std::size_t i = 0; i < lineCount; ++i)
            hatch.patternLines.push_back(readPatternLine(reader));
    }
    if (hasDerivedLoop)
        hatch.pixelSize = reader.real();
    const std::size_t seedCount = reader.count();
    for (std::size_t i = 0; i < seedCount; ++i) {
        const double x = reader.real();
        const double y = reader.real();
        reader.real(); // a z that the plane has no use for
        hatch.seedPoints.push_back({x, y});
    }
}

/// The pattern form gives the "HATCH" group, whose data stand after its own name, scale and angle.
RoundTripHatch readRoundTrip(const PvResBufPtr& chain, PvDbDatabase* database)
{
    RoundTripHatch hatch;
    bool isSolidForm = false;
    PvResBufPtr start = findForm(chain, isSolidForm);
    if (!start)
        throw PvError(PvResult::InvalidResBuf);
    if (!isSolidForm) {
        ItemReader group(start->next());
        if (!isControl(group.take(kControl), u"{"))
            throw PvError(PvResult::InvalidResBuf);
        if (group.current() && group.current()->restype() == kInteger16) {
            group.take(kInteger16);
            group.take(kText); // the pattern's name, which the data give again
            hatch.scale = group.real();
            hatch.angle = group.real();
        }
        for (start = group.current(); start; start = start->next()) {
            if (start->restype() == kText && start->getString() == kHatchData)
                break;
        }
        if (!start)
            throw PvError(PvResult::InvalidResBuf);
    }
    readHatchData(ItemReader(start->next()), database, hatch);
    return hatch;
}

} // namespace

/// False, and nothing changed, when the data are not those of a hatch or do not read.
bool PvDbHatch::composeFromRoundTripXData(const PvSmartPtr<PvResBuf>& chain, const PvDbBlockReference& reference)
{
    RoundTripHatch data;
    try {
        data = readRoundTrip(chain, database() ? database() : reference.database());
    } catch (const PvError&) {
        return false;
    }
    copyPropertiesFrom(reference);
    m_cache.invalidate();
    m_solidFill = data.isSolidFill;
    m_associative = data.isAssociative;
    m_scale = data.scale;
    m_angle = data.angle;
    m_elevation = data.elevation;
    m_normal = data.normal;
    m_patternName = data.patternName;
    m_loops = std::move(data.loops);
    m_style = data.style;
    m_patternType = static_cast<HatchPatternType>(data.patternType);
    m_patternDouble = data.isDouble;
    m_patternLines = std::move(data.patternLines);
    m_pixelSize = data.pixelSize;
    m_seedPoints = std::move(data.seedPoints);
    // A solid fill's sources carry no note of the hatch; they take the reference's id, which the hatch takes over.
    if (m_solidFill && m_associative)
        followSourcesAs(reference.objectId());
    // The data are in the block's coordinates.
    if (const PvGeMatrix3d placement = reference.blockTransform(); !placement.isIdentity())
        doTransformBy(placement);
    return true;
}
