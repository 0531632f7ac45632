#include "kernel/db/annotation/PvDbHatchScaleContextData.h"

#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

PV_DEFINE_CLASS(PvDbHatchScaleContextData, .name = u"AcDbHatchScaleContextData",
                .dxfName = u"ACDB_HATCHSCALECONTEXTDATA_CLASS", .appName = kCoreAppName, .version = DwgVersion::R2007,
                .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);
PV_DEFINE_CLASS(PvDbHatchViewContextData, .name = u"AcDbHatchViewContextData",
                .dxfName = u"ACDB_HATCHVIEWCONTEXTDATA_CLASS", .appName = kCoreAppName, .version = DwgVersion::R2007,
                .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

/// The scale data's DXF marker is not its class's name.
constexpr PvStringView kScaleSubclass = u"AcDbHatchObjectContextData";
constexpr PvStringView kViewSubclass = u"AcDbHatchViewContextData";

/// A ratio nearer to 0 than this has no reciprocal.
constexpr double kZeroRatio = 1e-10;

/// The data of a scale tell a polyline loop by both bits, where a hatch's own loops need only the first.
bool holdsPolyline(const PvDbHatchLoop& loop)
{
    return loop.type.has(PvHatchLoopType::kPolyline) && loop.type.has(PvHatchLoopType::kPolylineForm);
}

bool hasGeometry(const PvDbHatchLoop& loop)
{
    return holdsPolyline(loop) || !loop.edges.empty();
}

/// The edge kinds of DXF group 72, which are those of the hatch's own loops.
constexpr std::int16_t kFirstEdgeKind = 1;
constexpr std::int16_t kLastEdgeKind = 4;

} // namespace

void PvDbHatchScaleContextData::setPattern(PvArray<PvHatchPatternLine> pattern)
{
    checkWriteAccess();
    m_pattern = std::move(pattern);
    m_strokesValid = false;
}

void PvDbHatchScaleContextData::getStrokes(PvArray<PvGePoint2d>& starts, PvArray<PvGePoint2d>& ends) const
{
    starts = m_strokes ? m_strokes->starts : PvArray<PvGePoint2d>();
    ends = m_strokes ? m_strokes->ends : PvArray<PvGePoint2d>();
}

void PvDbHatchScaleContextData::setStrokes(PvArray<PvGePoint2d> starts, PvArray<PvGePoint2d> ends) const
{
    setStrokes(PvHatchStrokes{.starts = std::move(starts), .ends = std::move(ends), .numbers = {}});
}

void PvDbHatchScaleContextData::setStrokes(PvHatchStrokes strokes) const
{
    m_strokes = std::make_shared<const PvHatchStrokes>(std::move(strokes));
    m_strokesValid = true;
}

void PvDbHatchScaleContextData::strokeAt(std::size_t index, PvGePoint2d& start, PvGePoint2d& end) const
{
    if (!m_strokes || index >= m_strokes->starts.size() || index >= m_strokes->ends.size())
        throw PvError(PvResult::InvalidIndex);
    start = m_strokes->starts[index];
    end = m_strokes->ends[index];
}

void PvDbHatchScaleContextData::transformBy(const PvGeMatrix2d& matrix)
{
    if (m_strokes) {
        if (m_strokes->starts.size() > m_strokes->ends.size())
            throw PvError(PvResult::InvalidIndex);
        // Those that a draw holds stay as they were.
        auto moved = std::make_shared<PvHatchStrokes>(*m_strokes);
        for (std::size_t i = 0; i < moved->starts.size(); ++i) {
            moved->starts[i].transformBy(matrix);
            moved->ends[i].transformBy(matrix);
        }
        m_strokes = std::move(moved);
    }
    for (PvHatchPatternLine& line : m_pattern)
        pvTransformHatchPatternLine(line, matrix);
    for (PvDbHatchLoop& loop : m_loops) {
        if (loop.type.has(PvHatchLoopType::kPolyline))
            continue;
        for (PvDbHatchEdge& edge : loop.edges)
            std::visit([&](auto& curve) { curve.transformBy(matrix); }, edge);
    }
}

void PvDbHatchScaleContextData::copyFrom(const PvRxObject& source)
{
    if (source.rxClass() == rxClass())
        return PvDbAnnotScaleObjectContextData::copyFrom(source);
    const auto* hatch = pvCast<PvDbHatch>(&source);
    if (!hatch)
        return;
    checkWriteAccess();
    m_pattern.assign(hatch->patternLines().begin(), hatch->patternLines().end());
    m_strokesValid = false;
    if (double ratio = 0.0; getScale(ratio) == PvResult::Ok && std::abs(ratio) > kZeroRatio)
        m_scaleFactor = 1.0 / ratio;
}

void PvDbHatchScaleContextData::readContextDwgFields(PvDbDwgFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readContextDwgFields(filer);
    pvDbReadDwgPatternLines(filer, m_pattern);
    m_strokesValid = false;
    m_loops.clear();
    m_scaleFactor = filer.readDouble();
    m_direction = filer.readVector3d();
    const std::size_t count = filer.readCount(PvMinBits::Int + PvMinBits::Bool);
    m_loops.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        PvDbHatchLoop& loop = m_loops.emplace_back();
        loop.type = PvFlags<PvHatchLoopType>::fromBits(filer.readUInt32());
        if (filer.readBool())
            continue; // no geometry
        if (holdsPolyline(loop))
            loop.readDwgPolyline(filer);
        else
            loop.readDwgEdges(filer);
    }
}

void PvDbHatchScaleContextData::writeContextDwgFields(PvDbDwgFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeContextDwgFields(filer);
    pvDbWriteDwgPatternLines(filer, m_pattern);
    filer.writeDouble(m_scaleFactor);
    filer.writeVector3d(m_direction);
    filer.writeInt32(static_cast<std::int32_t>(m_loops.size()));
    for (const PvDbHatchLoop& loop : m_loops) {
        filer.writeUInt32(loop.type.bits());
        filer.writeBool(!hasGeometry(loop));
        if (holdsPolyline(loop))
            loop.writeDwgPolyline(filer);
        else if (hasGeometry(loop))
            loop.writeDwgEdges(filer);
    }
}

void PvDbHatchScaleContextData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readDxfFields(filer);
    if (!filer.enterSubclass(kScaleSubclass))
        return;
    m_loops.clear();
    m_pattern.clear();
    m_strokesValid = false;
    bool countRead = false;
    for (const int code : filer.groups()) {
        switch (code) {
        case 10: m_direction = filer.readVector3d(); break;
        case 40: m_scaleFactor = filer.readDouble(); break;
        case 78: pvDbReadDxfPatternLines(filer, m_pattern); break;
        case 90:
            // The first is the number of loops; each later one starts a loop with its type.
            if (!countRead) {
                countRead = true;
                filer.readCount();
            } else {
                m_loops.emplace_back().type = PvFlags<PvHatchLoopType>::fromBits(filer.readUInt32());
            }
            break;
        case 290:
            if (!filer.readBool())
                readDxfLoopGeometry(filer);
            break;
        default: break;
        }
    }
}

/// The geometry of the loop last started: a polyline, or edges each of a kind that the hatch knows.
void PvDbHatchScaleContextData::readDxfLoopGeometry(PvDbDxfFiler& filer)
{
    if (m_loops.empty())
        throw PvError(PvResult::InvalidIndex);
    PvDbHatchLoop& loop = m_loops.back();
    if (holdsPolyline(loop)) {
        loop.readDxfPolyline(filer);
        return;
    }
    const std::size_t count = filer.nextIs(93) ? filer.readCount() : 0;
    for (std::size_t i = 0; i < count && filer.nextIs(72); ++i) {
        const std::int16_t kind = filer.readInt16();
        if (kind < kFirstEdgeKind || kind > kLastEdgeKind)
            throw PvError(PvResult::InvalidGroupCode);
        loop.readDxfEdge(filer, kind);
    }
}

void PvDbHatchScaleContextData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeDxfFields(filer);
    filer.writeSubclassName(kScaleSubclass);
    pvDbWriteDxfPatternLines(filer, m_pattern);
    filer.writeDouble(40, m_scaleFactor);
    filer.writeVector3d(10, m_direction);
    filer.writeInt32(90, static_cast<std::int32_t>(m_loops.size()));
    for (const PvDbHatchLoop& loop : m_loops) {
        filer.writeInt32(90, static_cast<std::int32_t>(loop.type.bits()));
        filer.writeBool(290, !hasGeometry(loop));
        // A loop of the first bit alone holds edges here, and is written as such, for the reader to find them.
        if (holdsPolyline(loop))
            loop.writeDxfPolyline(filer);
        else if (hasGeometry(loop))
            loop.writeDxfEdges(filer);
    }
}

void PvDbHatchViewContextData::copyFrom(const PvRxObject& source)
{
    if (source.rxClass() == rxClass())
        PvDbHatchScaleContextData::copyFrom(source);
}

void PvDbHatchViewContextData::readContextDwgFields(PvDbDwgFiler& filer)
{
    PvDbHatchScaleContextData::readContextDwgFields(filer);
    m_viewId = filer.readSoftPointerId();
    m_viewDirection = filer.readVector3d();
    m_angle = filer.readDouble();
    m_flag = filer.readBool();
}

void PvDbHatchViewContextData::writeContextDwgFields(PvDbDwgFiler& filer) const
{
    PvDbHatchScaleContextData::writeContextDwgFields(filer);
    filer.writeSoftPointerId(m_viewId);
    filer.writeVector3d(m_viewDirection);
    filer.writeDouble(m_angle);
    filer.writeBool(m_flag);
}

void PvDbHatchViewContextData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbHatchScaleContextData::readDxfFields(filer);
    if (!filer.enterSubclass(kViewSubclass))
        return;
    for (const int code : filer.groups()) {
        switch (code) {
        case 330: m_viewId = filer.readObjectId(); break;
        case 10: m_viewDirection = filer.readVector3d(); break;
        case 51: m_angle = filer.readAngle(); break;
        case 290: m_flag = filer.readBool(); break;
        default: break;
        }
    }
}

void PvDbHatchViewContextData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbHatchScaleContextData::writeDxfFields(filer);
    filer.writeSubclassName(kViewSubclass);
    filer.writeObjectId(330, m_viewId);
    filer.writeVector3d(10, m_viewDirection);
    filer.writeAngle(51, m_angle);
    filer.writeBool(290, m_flag);
}
