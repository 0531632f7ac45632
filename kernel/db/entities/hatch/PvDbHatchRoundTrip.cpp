// Files older than R14 keep a hatch as a block reference to its exploded picture, with the hatch's own data in the
// reference's extended data: a hatch saved for them becomes such a reference, and one read from them a hatch again.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/hatch/PvHatchXDataFiler.h"
#include "kernel/db/tables/PvDbBlockTable.h"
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

// Saving

namespace {

constexpr int kApplicationName = 1001;
/// The head of a chain that a filer writes behind, which is not part of the data.
constexpr int kFilerHead = 5000;
/// The version of the groups in which the hatch and its boundary objects note each other.
constexpr std::int16_t kGroupVersion = 19;
constexpr PvStringView kApplication = u"ACAD";
constexpr PvStringView kBoundsGroup = u"ASC_BOUNDS";
constexpr PvStringView kSeedPointLabel = u"ASC_SEEDPOINT";
/// The names of the blocks that hold the picture of a solid fill and of a pattern.
constexpr PvStringView kSolidFillBlock = u"*U";
constexpr PvStringView kPatternBlock = u"*X";
constexpr std::int16_t kPredefinedPatternCode = 1;
constexpr std::int16_t kCustomPatternCode = 2;

std::int16_t flag(bool value)
{
    return value ? 1 : 0;
}

} // namespace

/// Appends items of the round trip; boundaries are written by the filer of extended data, behind a head of its own.
class PvHatchRoundTripWriter
{
public:
    explicit PvHatchRoundTripWriter(PvDbDatabase* database) : m_database(database) {}

    template <class T>
    PvHatchRoundTripWriter& put(int restype, const T& value)
    {
        m_chain.append(restype, value);
        return *this;
    }
    PvHatchRoundTripWriter& text(PvStringView value) { return put(kText, PvString(value)); }
    PvHatchRoundTripWriter& control(PvStringView brace) { return put(kControl, PvString(brace)); }
    PvHatchRoundTripWriter& real(double value) { return put(kReal, value); }
    PvHatchRoundTripWriter& integer16(std::int16_t value) { return put(kInteger16, value); }
    PvHatchRoundTripWriter& integer32(std::int32_t value) { return put(kInteger32, value); }
    PvHatchRoundTripWriter& count(std::size_t value) { return integer32(static_cast<std::int32_t>(value)); }
    PvHatchRoundTripWriter& handle(PvDbObjectId id) { return put(kHandle, id.getHandle()); }

    template <class Write>
    void throughFiler(Write write)
    {
        const PvResBufPtr head = PvResBuf::create(kFilerHead);
        PvHatchXDataFiler filer(head, m_database);
        write(filer);
        if (head->next())
            m_chain.append(head->next());
    }

    const PvResBufPtr& head() const { return m_chain.head(); }

private:
    PvDbDatabase* m_database;
    PvResBufChain m_chain;
};

namespace {

void writeLoop(PvHatchRoundTripWriter& out, const PvDbHatchLoop& loop, PvDbObjectId hatch)
{
    out.integer32(static_cast<std::int32_t>(loop.type.bits()));
    if (loop.isPolyline()) {
        out.throughFiler([&](PvHatchXDataFiler& filer) { loop.writeDwgPolyline(filer); });
    } else {
        out.count(loop.edges.size());
        for (const PvDbHatchEdge& edge : loop.edges) {
            out.integer16(static_cast<std::int16_t>(edge.index() + 1));
            out.throughFiler([&](PvHatchXDataFiler& filer) { PvDbHatchLoop::writeDwgEdge(filer, edge); });
        }
    }
    // The old file notes the hatch in its boundary objects' data, where newer ones keep it as their reactor.
    out.count(loop.sourceIds.size());
    for (const PvDbObjectId source : loop.sourceIds) {
        out.handle(source);
        if (const auto object = source.openObject<PvDbObject>(PvDbOpenMode::Write))
            object->removePersistentReactor(hatch);
    }
}

void writePatternLine(PvHatchRoundTripWriter& out, const PvHatchPatternLine& line)
{
    out.real(line.angle).real(line.basePoint.x).real(line.basePoint.y).real(line.offset.x).real(line.offset.y);
    out.integer16(static_cast<std::int16_t>(line.dashes.size()));
    for (const double dash : line.dashes)
        out.real(dash);
}

/// Adds the hatch's handle to the group of its boundary object's data that lists the hatches that it bounds, which is
/// made when the object has none.
void noteInBoundsGroup(PvDbObjectId source, PvDbObjectId hatch)
{
    const auto entity = source.openObject<PvDbEntity>(PvDbOpenMode::Write);
    if (!entity)
        return;
    PvResBufPtr data = entity->xData(kApplication);
    PvResBuf* beforeClose = nullptr;
    bool inGroup = false;
    for (PvResBuf* item = data.get(); item && !beforeClose; item = item->next().get()) {
        inGroup = inGroup || (item->restype() == kText && item->getString() == kBoundsGroup);
        if (inGroup && item->next() && isControl(*item->next(), u"}"))
            beforeClose = item;
    }
    if (beforeClose) {
        beforeClose->insert(PvResBuf::create(kHandle, hatch.getHandle()));
    } else {
        PvResBufChain chain(data ? data : PvResBuf::create(kApplicationName, PvString(kApplication)));
        chain.append(kText, PvString(kBoundsGroup))
            .append(kControl, PvString(u"{"))
            .append(kInteger16, kGroupVersion)
            .append(kHandle, hatch.getHandle())
            .append(kControl, PvString(u"}"));
        data = chain.head();
    }
    entity->setXData(data);
    // The hatch is not to hear of the change as of one to its boundary.
    entity->setGraphicsModified(false);
}

} // namespace

/// Only files before R14 keep no hatch: they get a reference to a block of its picture instead. With the round trip
/// on, the reference keeps the hatch's data, from which a later load makes the hatch again.
PvDbObject::Replacement PvDbHatch::replacementForSave(const PvDbConversion& to)
{
    if (to.version >= DwgVersion::R14)
        return {};
    checkWriteAccess();
    PvDbDatabase& drawing = *database();
    const PvResBufPtr data = drawing.savesRoundTrip() ? roundTripXData() : nullptr;

    const auto table = drawing.getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write);
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(PvString(m_solidFill ? kSolidFillBlock : kPatternBlock));
    table->add(block.get());
    if (const PvResult result = explodeToBlock(*block); result != PvResult::Ok)
        throw PvError_WithId(result, objectId(), rxClass()->name());

    const auto reference = pvCreate<PvDbBlockReference>();
    reference->copyPropertiesFrom(*this);
    reference->setBlockTableRecord(block->objectId());
    if (data)
        reference->setXData(data);
    return {.object = reference, .exchangeXData = false};
}

/// A solid fill: its data between braces. A pattern: the "HATCH" group, which holds the pattern's name, scale and
/// angle, what an associative hatch follows, and the data.
PvResBufPtr PvDbHatch::roundTripXData() const
{
    PvHatchRoundTripWriter out(database());
    out.put(kApplicationName, PvString(kApplication));
    if (m_solidFill) {
        out.control(u"{");
    } else {
        out.text(kPatternGroup).control(u"{").integer16(kGroupVersion);
        out.text(m_patternName).real(m_scale).real(m_angle);
        if (m_associative)
            writeBoundsGroup(out);
    }
    writeHatchData(out);
    out.control(u"}");
    return out.head();
}

void PvDbHatch::writeBoundsGroup(PvHatchRoundTripWriter& out) const
{
    constexpr std::int16_t kLoopMark = 2;
    out.text(kBoundsGroup).integer16(static_cast<std::int16_t>(m_loops.size()));
    for (const PvDbHatchLoop& loop : m_loops) {
        out.integer16(kLoopMark).integer16(static_cast<std::int16_t>(loop.sourceIds.size()));
        for (const PvDbObjectId source : loop.sourceIds) {
            out.handle(source);
            noteInBoundsGroup(source, objectId());
        }
    }
    const PvGePoint2d seed = m_seedPoints.empty() ? PvGePoint2d() : m_seedPoints.front();
    out.text(kSeedPointLabel).put(kPosition, PvGePoint3d(seed));
}

void PvDbHatch::writeHatchData(PvHatchRoundTripWriter& out) const
{
    out.text(kHatchData).text(handle().toString());
    for (const PvGePoint3d& axis : {PvGePoint3d(1, 0, 0), PvGePoint3d(0, 1, 0), PvGePoint3d(0, 0, 1)})
        out.put(kPosition, axis);
    out.real(m_elevation).put(kPoint, PvGePoint3d::kOrigin + m_normal).text(m_patternName);
    out.integer16(flag(m_solidFill));
    out.integer16(m_patternType == HatchPatternType::kCustomDefined ? kCustomPatternCode : kPredefinedPatternCode);
    out.count(m_loops.size());
    for (const PvDbHatchLoop& loop : m_loops)
        writeLoop(out, loop, objectId());
    out.integer16(static_cast<std::int16_t>(m_style)).integer16(static_cast<std::int16_t>(m_patternType));
    if (!m_solidFill) {
        out.real(m_angle).real(m_scale).integer16(flag(m_patternDouble));
        out.integer16(static_cast<std::int16_t>(m_patternLines.size()));
        for (const PvHatchPatternLine& line : m_patternLines)
            writePatternLine(out, line);
    }
    if (hasDerivedLoop())
        out.real(m_pixelSize);
    out.count(m_seedPoints.size());
    for (const PvGePoint2d& seed : m_seedPoints)
        out.real(seed.x).real(seed.y).real(0.0);
}
