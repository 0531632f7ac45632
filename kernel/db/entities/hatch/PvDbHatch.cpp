#include "kernel/db/entities/hatch/PvDbHatch.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbHatchScaleContextData.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/reactors/PvDbEvalWatcherPE.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbHatch, .name = u"AcDbHatch", .dxfName = u"HATCH", .appName = kCoreAppName, .dwgType = 78,
                .version = DwgVersion::R14Beta, .proxyFlags = 0x8000, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbHatch";
constexpr PvStringView kSolidPatternName = u"SOLID";
/// The applications whose extended data hold the pattern's origin and its background colour.
constexpr PvStringView kAcadApplication = u"ACAD";
constexpr PvStringView kBackgroundApplication = u"HATCHBACKGROUNDCOLOR";
constexpr int kValuePrecision = 16;

/// Gradients are filed from this version on.
bool hasGradient(const PvDbFiler& filer)
{
    return filer.version() >= DwgVersion::R2004Beta;
}

/// Filers that carry only references.
bool filesIdsOnly(const PvDbFiler& filer)
{
    using enum PvDbFiler::FilerType;
    const PvDbFiler::FilerType type = filer.filerType();
    return type == kIdXlateFiler || type == kIdFiler || type == kPurgeFiler;
}

} // namespace

void pvDbReadDwgPatternLines(PvDbDwgFiler& filer, PvArray<PvHatchPatternLine>& lines)
{
    constexpr int kMinBitsPerLine = 5 * PvMinBits::Double + PvMinBits::Int;
    const std::size_t count = filer.readShortCount(kMinBitsPerLine);
    lines.clear();
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        PvHatchPatternLine& line = lines.emplace_back();
        line.angle = filer.readDouble();
        line.basePoint.x = filer.readDouble();
        line.basePoint.y = filer.readDouble();
        line.offset.x = filer.readDouble();
        line.offset.y = filer.readDouble();
        const std::size_t dashCount = filer.readShortCount(PvMinBits::Double);
        line.dashes.reserve(dashCount);
        for (std::size_t j = 0; j < dashCount; ++j)
            line.dashes.push_back(filer.readDouble());
    }
}

void pvDbWriteDwgPatternLines(PvDbDwgFiler& filer, std::span<const PvHatchPatternLine> lines)
{
    filer.writeInt16(static_cast<std::int16_t>(lines.size()));
    for (const PvHatchPatternLine& line : lines) {
        filer.writeDouble(line.angle);
        filer.writeDouble(line.basePoint.x);
        filer.writeDouble(line.basePoint.y);
        filer.writeDouble(line.offset.x);
        filer.writeDouble(line.offset.y);
        filer.writeInt16(static_cast<std::int16_t>(line.dashes.size()));
        for (const double dash : line.dashes)
            filer.writeDouble(dash);
    }
}

/// After group 78. Each value must come with its own code: a group that a writer left out leaves its default.
void pvDbReadDxfPatternLines(PvDbDxfFiler& filer, PvArray<PvHatchPatternLine>& lines)
{
    const std::size_t count = filer.readCount();
    lines.clear();
    lines.reserve(count);
    for (std::size_t i = 0; i < count && filer.peekItem() == 53; ++i) {
        PvHatchPatternLine& line = lines.emplace_back();
        filer.nextItem();
        line.angle = filer.readAngle();
        if (filer.nextIs(43))
            line.basePoint.x = filer.readDouble();
        if (filer.nextIs(44))
            line.basePoint.y = filer.readDouble();
        if (filer.nextIs(45))
            line.offset.x = filer.readDouble();
        if (filer.nextIs(46))
            line.offset.y = filer.readDouble();
        const std::size_t dashCount = filer.nextIs(79) ? filer.readCount() : 0;
        line.dashes.reserve(dashCount);
        for (std::size_t j = 0; j < dashCount && filer.nextIs(49); ++j)
            line.dashes.push_back(filer.readDouble());
    }
}

void pvDbWriteDxfPatternLines(PvDbDxfFiler& filer, std::span<const PvHatchPatternLine> lines)
{
    filer.writeInt16(78, static_cast<std::int16_t>(lines.size()));
    for (const PvHatchPatternLine& line : lines) {
        filer.writeAngle(53, line.angle, kValuePrecision);
        filer.writeDouble(43, line.basePoint.x, kValuePrecision);
        filer.writeDouble(44, line.basePoint.y, kValuePrecision);
        filer.writeDouble(45, line.offset.x, kValuePrecision);
        filer.writeDouble(46, line.offset.y, kValuePrecision);
        filer.writeInt16(79, static_cast<std::int16_t>(line.dashes.size()));
        for (const double dash : line.dashes)
            filer.writeDouble(49, dash, kValuePrecision);
    }
}

void pvTransformHatchPatternLine(PvHatchPatternLine& line, const PvGeMatrix2d& matrix)
{
    const PvGeVector2d direction = PvGeVector2d(std::cos(line.angle), std::sin(line.angle)).transformBy(matrix);
    line.angle = pvNormalizeAngle(std::atan2(direction.y, direction.x));
    line.basePoint.transformBy(matrix);
    line.offset.transformBy(matrix);
    const double stretch = direction.length();
    for (double& dash : line.dashes)
        dash *= stretch;
}

namespace {

/// The part of a transformation of space that acts within the plane z = 0, for one that keeps the plane.
PvGeMatrix2d inPlaneMatrix(const PvGeMatrix3d& matrix)
{
    PvGeMatrix2d flat;
    for (int row = 0; row < 2; ++row) {
        flat(row, 0) = matrix(row, 0);
        flat(row, 1) = matrix(row, 1);
        flat(row, 2) = matrix(row, 3);
    }
    return flat;
}

} // namespace

void PvDbHatch::getLoopAt(std::size_t index, std::span<const PvDbHatchEdge>& edges) const
{
    const PvDbHatchLoop& loop = loopAt(index);
    if (loop.isPolyline())
        throw PvError(PvResult::NotApplicable);
    edges = loop.edges;
}

void PvDbHatch::getLoopAt(std::size_t index, std::span<const PvGePoint2d>& vertices,
                          std::span<const double>& bulges) const
{
    const PvDbHatchLoop& loop = loopAt(index);
    if (!loop.isPolyline())
        throw PvError(PvResult::NotApplicable);
    vertices = loop.vertices;
    bulges = loop.bulges;
}

void PvDbHatch::appendLoop(PvFlags<PvHatchLoopType> type, std::span<const PvGePoint2d> vertices,
                           std::span<const double> bulges)
{
    insertLoopAt(numLoops(), type, vertices, bulges);
}

void PvDbHatch::insertLoopAt(std::size_t index, PvFlags<PvHatchLoopType> type, std::span<const PvGePoint2d> vertices,
                             std::span<const double> bulges)
{
    if (!type.has(PvHatchLoopType::kPolyline))
        throw PvError(PvResult::NotApplicable);
    if (vertices.empty() || index > numLoops())
        throw PvError(PvResult::InvalidIndex);
    checkWriteAccessForShape();
    PvDbHatchLoop loop{.type = type};
    loop.vertices = PvArray<PvGePoint2d>(vertices);
    loop.bulges = PvArray<double>(bulges);
    if (loop.vertices.size() > 1 && loop.vertices.back().isEqualTo(loop.vertices.front()))
        loop.vertices.pop_back();
    m_loops.insertAt(index, std::move(loop));
}

void PvDbHatch::appendLoop(PvFlags<PvHatchLoopType> type, PvArray<PvDbHatchEdge> edges)
{
    if (type.has(PvHatchLoopType::kPolyline))
        throw PvError(PvResult::NotApplicable);
    PvDbHatchLoop loop{.type = type, .edges = std::move(edges)};
    // A fill needs a boundary that closes.
    if (m_solidFill)
        loop.makeClosedChain();
    checkWriteAccessForShape();
    m_loops.push_back(std::move(loop));
}

void PvDbHatch::removeLoopAt(std::size_t index)
{
    if (numLoops() == 0)
        throw PvError(PvResult::NotApplicable);
    checkWriteAccessForShape();
    m_loops.removeAt(index);
}

void PvDbHatch::setNormal(const PvGeVector3d& normal)
{
    checkWriteAccess();
    m_normal = normal.normal();
}

void PvDbHatch::setElevation(double elevation)
{
    checkWriteAccess();
    m_elevation = elevation;
}

void PvDbHatch::setHatchStyle(HatchStyle style)
{
    checkWriteAccessForShape();
    m_style = style;
}

void PvDbHatch::setPattern(HatchPatternType type, PvStringView name, std::span<const PvHatchPatternLine> lines)
{
    checkWriteAccessForShape();
    m_patternType = type;
    m_patternName = PvString(name);
    m_solidFill = name == kSolidPatternName;
    m_patternLines = m_solidFill ? PvArray<PvHatchPatternLine>() : PvArray<PvHatchPatternLine>(lines);
}

void PvDbHatch::rebuildPatternLines()
{
    m_patternLines.clear();
    if (!m_solidFill && !m_gradient)
        m_patternLines = patternLinesIfReadable().value_or(PvArray<PvHatchPatternLine>());
}

PvGePoint2d PvDbHatch::patternOrigin() const
{
    if (const PvResBufPtr data = xData(kAcadApplication)) {
        for (PvResBufPtr item = data->next(); item; item = item->next()) {
            if (item->restype() == 1010)
                return PvGePoint2d(item->getPoint3d().x, item->getPoint3d().y);
        }
    }
    return {};
}

PvCmColor PvDbHatch::backgroundColor() const
{
    PvCmColor color(PvCmColor::Method::None);
    const PvResBufPtr data = xData(kBackgroundApplication);
    if (!data || !data->next() || data->next()->restype() != 1071)
        return color;
    const PvResBufPtr value = data->next();
    color.setColor(static_cast<std::uint32_t>(value->getInt32()));
    const PvResBufPtr name = value->next();
    if (name && name->restype() == 1000 && name->next() && name->next()->restype() == 1000)
        color.setNames(name->getString(), name->next()->getString());
    return color;
}

void PvDbHatch::setSolidFill(bool solid)
{
    checkWriteAccessForShape();
    m_solidFill = solid;
    if (solid) {
        m_patternLines.clear();
        m_patternType = HatchPatternType::kPreDefined;
        m_patternName = PvString(kSolidPatternName);
    }
}

void PvDbHatch::setAssociative(bool associative)
{
    if (associative == m_associative)
        return;
    checkWriteAccess();
    m_associative = associative;
    if (!associative)
        detachFromSources();
}

/// The sources no longer tell the hatch of their changes, and it forgets them.
void PvDbHatch::detachFromSources()
{
    for (PvDbHatchLoop& loop : m_loops) {
        for (const PvDbObjectId source : loop.sourceIds) {
            if (const auto object = source.openObject<PvDbObject>(PvDbOpenMode::Write))
                object->removePersistentReactor(objectId());
        }
        loop.sourceIds.clear();
    }
}

/// A clone follows only sources that were cloned with it; without them it is no longer associative.
void PvDbHatch::appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping)
{
    PvDbEntity::appendToOwner(pair, owner, mapping);
    if (!m_associative)
        return;
    const auto original = pair.key.safeOpenObject<PvDbHatch>();
    for (const PvDbHatchLoop& loop : original->m_loops) {
        for (const PvDbObjectId source : loop.sourceIds) {
            const std::optional<PvDbIdMapPair> cloned = mapping.lookup(source);
            if (!cloned || !cloned->isCloned) {
                m_associative = false;
                continue;
            }
            if (const auto object = cloned->value.openObject<PvDbObject>(PvDbOpenMode::Write))
                object->removePersistentReactor(objectId());
        }
    }
    if (!m_associative) {
        checkWriteAccess();
        for (PvDbHatchLoop& loop : m_loops)
            loop.sourceIds.clear();
    }
}

/// A new associative hatch becomes a reactor of each of its sources when it is first closed; one whose sources do not
/// all open gives up its associativity instead. Loaded and cloned hatches have their reactors already. An associative
/// hatch changed while it was open tells the evaluation watcher of its class.
void PvDbHatch::doClose()
{
    PvDbEntity::doClose();
    const PvDbDatabase* drawing = database();
    if (!m_associative || !drawing || drawing->isDatabaseLoading() || isCloned())
        return;
    if (!isNewObject()) {
        if (isModified() && !drawing->isDatabaseConverting() && !isUndoing())
            pvDbEvalWatcherModified(*this, *this);
        return;
    }
    for (const PvDbHatchLoop& loop : m_loops) {
        for (const PvDbObjectId source : loop.sourceIds) {
            const auto object = source.openObject<PvDbObject>(PvDbOpenMode::Write);
            if (!object) {
                m_associative = false;
                for (PvDbHatchLoop& each : m_loops)
                    each.sourceIds.clear();
                return;
            }
            object->addPersistentReactor(objectId());
        }
    }
}

void PvDbHatch::setHatchObjectType(HatchObjectType type)
{
    checkWriteAccessForShape();
    m_gradient = type == HatchObjectType::kGradientObject;
    if (m_gradient) {
        m_solidFill = true;
        m_patternLines.clear();
        m_patternType = HatchPatternType::kPreDefined;
        m_patternName = PvString(kSolidPatternName);
    }
}

void PvDbHatch::setGradientName(PvStringView name)
{
    if (!isGradient())
        throw PvError(PvResult::NotApplicable);
    checkWriteAccessForShape();
    m_gradientName = PvString(name);
}

void PvDbHatch::setGradientAngle(double angle)
{
    if (!isGradient())
        throw PvError(PvResult::NotApplicable);
    checkWriteAccessForShape();
    m_angle = angle;
}

void PvDbHatch::setGradientColors(std::span<const PvCmColor> colors, std::span<const double> values)
{
    constexpr std::size_t kColorsShaded = 2;
    if (colors.size() < kColorsShaded || values.size() != colors.size() || values.front() != 0.0 ||
        values.back() != 1.0)
        throw PvError(PvResult::InvalidInput);
    if (colors.size() > kColorsShaded)
        throw PvError(PvResult::NotImplementedYet);
    if (!isGradient())
        throw PvError(PvResult::NotApplicable);
    checkWriteAccessForShape();
    m_gradientColors.assign(colors.begin(), colors.end());
    m_gradientValues.assign(values.begin(), values.end());
}

void PvDbHatch::checkWriteAccessForShape()
{
    checkWriteAccess();
    m_cache.invalidate();
}

void PvDbHatch::setXData(const PvSmartPtr<PvResBuf>& chain)
{
    PvDbEntity::setXData(chain);
    m_cache.invalidate();
}

PvDbPlanarity PvDbHatch::getPlane(PvGePlane& plane) const
{
    plane.set(PvGePoint3d() + normal() * m_elevation, m_normal);
    return PvDbPlanarity::Planar;
}

PvGeMatrix3d PvDbHatch::planeToWorld() const
{
    return PvGeMatrix3d::planeToWorld(m_normal) * PvGeMatrix3d::translation({0, 0, m_elevation});
}

bool PvDbHatch::hasDerivedLoop() const
{
    return std::ranges::any_of(m_loops,
                               [](const PvDbHatchLoop& loop) { return loop.type.has(PvHatchLoopType::kDerived); });
}

void PvDbHatch::checkGradientFlags(const PvDbFiler& filer)
{
    if (!m_gradient || (m_solidFill && m_patternType == HatchPatternType::kPreDefined))
        return;
    m_solidFill = true;
    m_patternType = HatchPatternType::kPreDefined;
    m_patternLines.clear();
    if (PvDbAuditInfo* info = filer.auditInfo()) {
        const PvString fixed = pvMessageText(PvMessage::Fixed);
        info->reportRepaired(pvDbObjectName(this), pvMessageText(PvMessage::InvalidGradientHatch), fixed, fixed);
    } else if (const PvDbDatabase* drawing = filer.database()) {
        drawing->warning(PvResult::InvalidGradientHatch, objectId());
    }
}

void PvDbHatch::readDwgFields(PvDbDwgFiler& filer)
{
    m_cache.invalidate();
    PvDbEntity::readDwgFields(filer);
    if (filesIdsOnly(filer)) {
        for (PvDbHatchLoop& loop : m_loops) {
            const std::size_t count = filer.readCount(PvMinBits::Id);
            loop.sourceIds.clear();
            for (std::size_t i = 0; i < count; ++i)
                loop.sourceIds.push_back(filer.readSoftPointerId());
        }
        return;
    }
    if (hasGradient(filer))
        readDwgGradient(filer);
    m_elevation = filer.readDouble();
    const PvGeVector3d normal = filer.readNormal();
    m_normal = filer.isFileFiler() ? pvDbValidateNormal(normal, filer) : normal;
    m_patternName = filer.readString();
    m_solidFill = filer.readBool();
    m_associative = filer.readBool();

    constexpr int kMinBitsPerLoop = 2 * PvMinBits::Int;
    const std::size_t loopCount = filer.readCount(kMinBitsPerLoop);
    m_loops.clear();
    m_loops.reserve(loopCount);
    for (std::size_t i = 0; i < loopCount; ++i) {
        PvDbHatchLoop& loop = m_loops.emplace_back();
        loop.readDwg(filer);
        const std::size_t idCount = filer.readCount(PvMinBits::Int);
        loop.sourceIds.reserve(idCount);
        for (std::size_t j = 0; j < idCount; ++j) {
            const PvDbObjectId id = filer.readSoftPointerId();
            if (!filer.isFileFiler() || !id.isNull())
                loop.sourceIds.push_back(id);
        }
    }
    m_style = static_cast<HatchStyle>(filer.readInt16());
    m_patternType = static_cast<HatchPatternType>(filer.readInt16());
    if (!m_solidFill) {
        m_angle = filer.readDouble();
        m_scale = filer.readDouble();
        m_patternDouble = filer.readBool();
        pvDbReadDwgPatternLines(filer, m_patternLines);
    } else {
        m_patternLines.clear();
    }
    if (hasDerivedLoop())
        m_pixelSize = filer.readDouble();
    const std::size_t seedCount = filer.readCount(PvMinBits::Point2d);
    m_seedPoints.clear();
    m_seedPoints.reserve(seedCount);
    for (std::size_t i = 0; i < seedCount; ++i)
        m_seedPoints.push_back(filer.readPoint2d());
    checkGradientFlags(filer);
}

void PvDbHatch::readDwgGradient(PvDbDwgFiler& filer)
{
    m_gradient = filer.readInt32() != 0;
    filer.readInt32(); // reserved
    m_angle = filer.readDouble();
    m_gradientShift = filer.readDouble();
    m_singleColorGradient = filer.readInt32() != 0;
    m_gradientTint = filer.readDouble();
    constexpr int kMinBitsPerColor = PvMinBits::Double + 2 * PvMinBits::Int;
    const std::size_t count = filer.readCount(kMinBitsPerColor);
    m_gradientValues.clear();
    m_gradientColors.clear();
    m_gradientValues.reserve(count);
    m_gradientColors.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        m_gradientValues.push_back(filer.readDouble());
        m_gradientColors.emplace_back().dwgIn(filer);
    }
    m_gradientName = filer.readString();
}

void PvDbHatch::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    if (filesIdsOnly(filer)) {
        for (const PvDbHatchLoop& loop : m_loops) {
            filer.writeInt32(static_cast<std::int32_t>(loop.sourceIds.size()));
            for (const PvDbObjectId id : loop.sourceIds)
                filer.writeSoftPointerId(id);
        }
        return;
    }
    if (hasGradient(filer))
        writeDwgGradient(filer);
    filer.writeDouble(m_elevation);
    filer.writeNormal(m_normal);
    filer.writeString(m_patternName);
    filer.writeBool(m_solidFill);
    filer.writeBool(m_associative);
    filer.writeInt32(static_cast<std::int32_t>(m_loops.size()));
    for (const PvDbHatchLoop& loop : m_loops) {
        loop.writeDwg(filer);
        filer.writeInt32(static_cast<std::int32_t>(loop.sourceIds.size()));
        for (const PvDbObjectId id : loop.sourceIds)
            filer.writeSoftPointerId(id);
    }
    filer.writeInt16(static_cast<std::int16_t>(m_style));
    filer.writeInt16(static_cast<std::int16_t>(m_patternType));
    if (!m_solidFill) {
        filer.writeDouble(m_angle);
        filer.writeDouble(m_scale);
        filer.writeBool(m_patternDouble);
        pvDbWriteDwgPatternLines(filer, m_patternLines);
    }
    if (hasDerivedLoop())
        filer.writeDouble(m_pixelSize);
    filer.writeInt32(static_cast<std::int32_t>(m_seedPoints.size()));
    for (const PvGePoint2d& seed : m_seedPoints)
        filer.writePoint2d(seed);
}

void PvDbHatch::writeDwgGradient(PvDbDwgFiler& filer) const
{
    filer.writeInt32(m_gradient);
    filer.writeInt32(0);
    filer.writeDouble(m_angle);
    filer.writeDouble(m_gradientShift);
    filer.writeInt32(m_singleColorGradient);
    filer.writeDouble(m_gradientTint);
    filer.writeInt32(static_cast<std::int32_t>(m_gradientColors.size()));
    for (std::size_t i = 0; i < m_gradientColors.size(); ++i) {
        filer.writeDouble(m_gradientValues[i]);
        m_gradientColors[i].dwgOut(filer);
    }
    filer.writeString(m_gradientName);
}

void PvDbHatch::readDxfFields(PvDbDxfFiler& filer)
{
    m_cache.invalidate();
    PvDbEntity::readDxfFields(filer);
    m_loops.clear();
    m_seedPoints.clear();
    m_patternLines.clear();
    m_gradientColors.clear();
    m_gradientValues.clear();
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    for (const int code : filer.groups(kSubclass)) {
        if (code == 210)
            normal = filer.readVector3d();
        else
            readDxfGroup(filer, code);
    }
    m_normal = pvDbValidateNormal(normal, filer);
    if (m_associative && m_seedPoints.empty())
        m_seedPoints.push_back(PvGePoint2d());
    checkGradientFlags(filer);
    // Files carry their pattern lines; a bag of values names the pattern and leaves the lines to it.
    if (filer.filerType() == PvDbFiler::kBagFiler && !m_patternName.isEmpty() &&
        m_patternType == HatchPatternType::kPreDefined && !m_solidFill)
        m_patternLines = patternLinesIfReadable().value_or(PvArray<PvHatchPatternLine>());
}

void PvDbHatch::readDxfGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 2: m_patternName = filer.readString(); break;
    case 10: m_elevation = filer.readPoint3d().z; break;
    case 41: m_scale = filer.readDouble(); break;
    case 47: m_pixelSize = filer.readDouble(); break;
    case 52: m_angle = filer.readAngle(); break;
    case 70: m_solidFill = filer.readInt16() == 1; break;
    case 71: m_associative = filer.readInt16() == 1; break;
    case 75: m_style = static_cast<HatchStyle>(filer.readInt16()); break;
    case 76: m_patternType = static_cast<HatchPatternType>(filer.readInt16()); break;
    case 77: m_patternDouble = filer.readInt16() == 1; break;
    case 78: pvDbReadDxfPatternLines(filer, m_patternLines); break;
    case 91: m_loops.reserve(filer.readCount()); break;
    case 92: m_loops.emplace_back().readDxf(filer); break;
    case 98: {
        const std::size_t count = filer.readCount();
        m_seedPoints.reserve(count);
        for (std::size_t i = 0; i < count && filer.nextIs(10); ++i)
            m_seedPoints.push_back(filer.readPoint2d());
        break;
    }
    case 450: m_gradient = filer.readInt32() != 0; break;
    case 452: m_singleColorGradient = filer.readInt32() != 0; break;
    case 453: {
        const std::size_t count = filer.readCount();
        m_gradientColors.clear();
        m_gradientValues.clear();
        m_gradientColors.reserve(count);
        m_gradientValues.reserve(count);
        break;
    }
    case 460: m_angle = filer.readDouble(); break;
    case 461: m_gradientShift = filer.readDouble(); break;
    case 462: m_gradientTint = filer.readDouble(); break;
    case 463:
        // A value without its colour group gets the default colour, so that values and colours stay in pairs.
        m_gradientValues.push_back(filer.readDouble());
        m_gradientColors.emplace_back().dxfIn(filer, 1);
        break;
    case 470: m_gradientName = filer.readString(); break;
    // Exporters put the colour, the layer and the others under the hatch's own marker too.
    default: readCommonDxfGroup(filer, code); break;
    }
}

void PvDbHatch::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writePoint3d(10, {0, 0, m_elevation});
    filer.writeVector3d(210, m_normal);
    filer.writeString(2, m_solidFill ? PvStringView(kSolidPatternName) : PvStringView(m_patternName));
    filer.writeInt16(70, m_solidFill);
    filer.writeInt16(71, m_associative);
    filer.writeInt32(91, static_cast<std::int32_t>(m_loops.size()));
    for (const PvDbHatchLoop& loop : m_loops)
        loop.writeDxf(filer);
    filer.writeInt16(75, static_cast<std::int16_t>(m_style));
    filer.writeInt16(76, static_cast<std::int16_t>(m_patternType));
    if (!m_solidFill) {
        filer.writeAngle(52, m_angle);
        filer.writeDouble(41, m_scale);
        filer.writeInt16(77, m_patternDouble);
        pvDbWriteDxfPatternLines(filer, m_patternLines);
    }
    if (hasDerivedLoop())
        filer.writeDouble(47, m_pixelSize);
    filer.writeInt32(98, static_cast<std::int32_t>(m_seedPoints.size()));
    for (const PvGePoint2d& seed : m_seedPoints)
        filer.writePoint2d(10, seed, kValuePrecision);
    if (hasGradient(filer) && m_solidFill && !m_gradientColors.empty())
        writeDxfGradient(filer);
}

void PvDbHatch::writeDxfGradient(PvDbDxfFiler& filer) const
{
    filer.writeInt32(450, m_gradient);
    filer.writeInt32(451, 0);
    filer.writeDouble(460, m_angle);
    filer.writeDouble(461, m_gradientShift);
    filer.writeInt32(452, m_singleColorGradient);
    filer.writeDouble(462, m_gradientTint);
    filer.writeInt32(453, static_cast<std::int32_t>(m_gradientColors.size()));
    for (std::size_t i = 0; i < m_gradientColors.size(); ++i) {
        filer.writeDouble(463, m_gradientValues[i]);
        m_gradientColors[i].dxfOut(filer, 1);
    }
    filer.writeString(470, m_gradientName);
}

PvResult PvDbHatch::doTransformBy(const PvGeMatrix3d& matrix)
{
    // Loops stay in the plane, and arcs round, only under a transformation that keeps shapes.
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    checkWriteAccessForShape();
    transformFields(matrix);
    return PvResult::Ok;
}

PvResult PvDbHatch::doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const
{
    const auto candidate = pvStrictCast<PvDbHatch>(clone());
    candidate->transformFields(matrix);
    candidate->xDataTransformBy(matrix);
    copy = candidate;
    return PvResult::Ok;
}

void PvDbHatch::transformFields(const PvGeMatrix3d& matrix)
{
    m_cache.invalidate();
    const PvGeVector3d normal = (matrix * m_normal).normal();
    PvGeMatrix3d inPlane = PvGeMatrix3d::worldToPlane(normal) * matrix * planeToWorld();
    const double elevation = inPlane(2, 3);
    inPlane = PvGeMatrix3d::translation({0, 0, -elevation}) * inPlane;
    const PvGeMatrix2d flat = inPlaneMatrix(inPlane);
    for (PvGePoint2d& seed : m_seedPoints)
        seed.transformBy(flat);
    if (!m_solidFill && !m_gradient) {
        const PvGeVector2d direction = PvGeVector2d(std::cos(m_angle), std::sin(m_angle)).transformBy(flat);
        m_angle = pvNormalizeAngle(std::atan2(direction.y, direction.x));
        m_scale *= direction.length();
    }
    for (PvHatchPatternLine& line : m_patternLines)
        pvTransformHatchPatternLine(line, flat);
    for (PvDbHatchLoop& loop : m_loops)
        loop.transformBy(flat);
    for (const PvStringView collection : {kAnnotationScalesCollection, kAnnotationScaleViewsCollection}) {
        const PvDbContextDataSubManager* scales = contextDataManager()->getSubManager(collection);
        for (std::size_t i = 0; scales && i < scales->size(); ++i)
            pvStrictCast<PvDbHatchScaleContextData>(scales->entryAt(i).data)->transformBy(flat);
    }
    m_normal = normal;
    m_elevation = elevation;
}

void PvDbHatch::modifiedGraphics(const PvDbObject& changed)
{
    const PvDbDatabase* drawing = database();
    if ((drawing && (drawing->isDatabaseLoading() || drawing->isDatabaseConverting())) || changed.isUndoing())
        return;
    pvDbEvalWatcherModified(*this, changed);
}
