#include "kernel/db/objects/paths/PvDbMotionPath.h"

#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/curves/PvGePolyline3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbMotionPath, .name = u"AcDbMotionPath", .dxfName = u"ACDBMOTIONPATH", .appName = u"SCENEOE",
                .version = DwgVersion::R2007, .customFlags = PvRxClassFlag::kThreadedLoading);
PV_DEFINE_CLASS(PvDbNamedPath, .name = u"PvDbNamedPath", .isAbstract = true);
PV_DEFINE_CLASS(PvDbCurvePath, .name = u"AcDbCurvePath", .dxfName = u"ACDBCURVEPATH", .appName = u"SCENEOE",
                .version = DwgVersion::R2007, .customFlags = PvRxClassFlag::kThreadedLoading);
PV_DEFINE_CLASS(PvDbPointPath, .name = u"AcDbPointPath", .dxfName = u"ACDBPOINTPATH", .appName = u"SCENEOE",
                .version = DwgVersion::R2007, .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr std::int32_t kClassVersion = 1;
constexpr double kKnotTolerance = 1e-9;

void readDwgVersion(PvDbDwgFiler& filer)
{
    if (filer.readInt32() != kClassVersion)
        throw PvError(PvResult::MakeMeProxy);
}

/// The version that opens the subclass: data that does not begin with it, or of another version, stays a proxy of
/// itself. False for the end of the subclass.
void readDxfVersion(PvDbDxfFiler& filer)
{
    if (filer.atEndOfSubclass() || filer.nextItem() != 90 || filer.readInt32() != kClassVersion)
        throw PvError(PvResult::MakeMeProxy);
}

} // namespace

// Motion path

void PvDbMotionPath::setPath(const Fields& fields)
{
    checkWriteAccess();
    m_fields = fields;
}

void PvDbMotionPath::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbObject::readDwgFields(filer);
    readDwgVersion(filer);
    m_fields.objectId1 = filer.readHardPointerId();
    m_fields.objectId2 = filer.readHardPointerId();
    m_fields.objectId3 = filer.readHardPointerId();
    m_fields.intValue1 = filer.readInt32();
    m_fields.intValue2 = filer.readInt32();
    m_fields.flag = filer.readBool();
}

void PvDbMotionPath::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(kClassVersion);
    filer.writeHardPointerId(m_fields.objectId1);
    filer.writeHardPointerId(m_fields.objectId2);
    filer.writeHardPointerId(m_fields.objectId3);
    filer.writeInt32(m_fields.intValue1);
    filer.writeInt32(m_fields.intValue2);
    filer.writeBool(m_fields.flag);
}

/// The first two 90, the first 290 and the first three 340 after the version, in any order.
void PvDbMotionPath::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.enterSubclass(s_class.name()))
        return;
    readDxfVersion(filer);
    PvDbObjectId* const ids[] = {&m_fields.objectId1, &m_fields.objectId2, &m_fields.objectId3};
    std::int32_t* const values[] = {&m_fields.intValue1, &m_fields.intValue2};
    std::size_t idCount = 0;
    std::size_t valueCount = 0;
    bool hasFlag = false;
    for (const int code : filer.groups()) {
        switch (code) {
        case 90:
            if (valueCount < std::size(values))
                *values[valueCount++] = filer.readInt32();
            break;
        case 290:
            if (!hasFlag)
                m_fields.flag = filer.readBool();
            hasFlag = true;
            break;
        case 340:
            if (idCount < std::size(ids))
                *ids[idCount++] = filer.readObjectId();
            break;
        default: break;
        }
    }
}

void PvDbMotionPath::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeInt32(90, kClassVersion);
    filer.writeObjectId(340, m_fields.objectId1);
    filer.writeObjectId(340, m_fields.objectId2);
    filer.writeObjectId(340, m_fields.objectId3);
    filer.writeInt32(90, m_fields.intValue1);
    filer.writeInt32(90, m_fields.intValue2);
    filer.writeBool(290, m_fields.flag);
}

// Named paths

std::unique_ptr<PvGeCurve3d> PvDbNamedPath::getGeometry() const
{
    checkReadAccess();
    return makeGeometry();
}

void PvDbNamedPath::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbObject::readDwgFields(filer);
    readDwgVersion(filer);
    readDwgPath(filer);
}

void PvDbNamedPath::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(kClassVersion);
    writeDwgPath(filer);
}

void PvDbNamedPath::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.enterSubclass(rxClass()->name()))
        return;
    readDxfVersion(filer);
    for (const int code : filer.groups())
        readDxfPath(filer, code);
}

void PvDbNamedPath::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(rxClass()->name());
    filer.writeInt32(90, kClassVersion);
    writeDxfPath(filer);
}

// Curve path

namespace {

/// A polyline curve through the points, back to the first for a closed entity; null without points.
std::unique_ptr<PvGeCurve3d> polylineThrough(PvArray<PvGePoint3d> points, bool isClosed)
{
    if (points.empty())
        return nullptr;
    if (isClosed)
        points.push_back(points.front());
    return std::make_unique<PvGePolyline3d>(points);
}

/// The positions of the vertices of the kinds that `takes` picks.
template <class Polyline, class Takes>
PvArray<PvGePoint3d> vertexPositions(const Polyline& polyline, Takes takes)
{
    PvArray<PvGePoint3d> points;
    for (const auto& vertex : polyline.vertices())
        if (takes(vertex->vertexType()))
            points.push_back(vertex->position());
    return points;
}

std::unique_ptr<PvGeCurve3d> curveOf(const PvDbEntity& entity)
{
    if (const auto* line = pvCast<PvDbLine>(&entity))
        return std::make_unique<PvGeLineSeg3d>(line->startPoint(), line->endPoint());
    if (const auto* arc = pvCast<PvDbArc>(&entity)) {
        auto curve = std::make_unique<PvGeCircArc3d>(arc->center(), arc->normal(), arc->radius());
        curve->setAngles(arc->startAngle(), arc->endAngle());
        return curve;
    }
    if (const auto* circle = pvCast<PvDbCircle>(&entity))
        return std::make_unique<PvGeCircArc3d>(circle->center(), circle->normal(), circle->radius());
    if (const auto* ellipse = pvCast<PvDbEllipse>(&entity)) {
        const PvGeVector3d minor = ellipse->minorAxis();
        return std::make_unique<PvGeEllipArc3d>(ellipse->center(), ellipse->majorAxis().normal(), minor.normal(),
                                                ellipse->majorAxis().length(), minor.length(), ellipse->startAngle(),
                                                ellipse->endAngle());
    }
    if (const auto* polyline = pvCast<PvDbPolyline>(&entity)) {
        PvArray<PvGePoint3d> points;
        for (std::size_t i = 0; i < polyline->numVerts(); ++i)
            points.push_back(polyline->getPoint3dAt(i));
        return polylineThrough(std::move(points), polyline->isClosed());
    }
    if (const auto* polyline = pvCast<PvDb2dPolyline>(&entity)) {
        const bool isFitted = static_cast<int>(polyline->polyType()) >= 2;
        const PvDbVertexType wanted = isFitted ? PvDbVertexType::SplineFit : PvDbVertexType::Simple;
        return polylineThrough(vertexPositions(*polyline, [wanted](PvDbVertexType type) { return type == wanted; }),
                               polyline->isClosed());
    }
    if (const auto* polyline = pvCast<PvDb3dPolyline>(&entity)) {
        const PvDbVertexType also = polyline->polyType() == PvDb3dPolyline::Type::Simple ? PvDbVertexType::SplineControl
                                                                                         : PvDbVertexType::SplineFit;
        return polylineThrough(
            vertexPositions(*polyline,
                            [also](PvDbVertexType type) { return type == PvDbVertexType::Simple || type == also; }),
            polyline->isClosed());
    }
    if (const auto* spline = pvCast<PvDbSpline>(&entity)) {
        const PvDbSpline::NurbsData data = spline->getNurbsData();
        return std::make_unique<PvGeNurbCurve3d>(data.degree, PvGeKnotVector(data.knots, kKnotTolerance),
                                                 data.controlPoints, data.weights, data.periodic);
    }
    return nullptr;
}

} // namespace

void PvDbCurvePath::setEntityId(PvDbObjectId id)
{
    checkWriteAccess();
    m_entityId = id;
}

std::unique_ptr<PvGeCurve3d> PvDbCurvePath::makeGeometry() const
{
    const auto entity = m_entityId.openObject<PvDbEntity>();
    return entity ? curveOf(*entity) : nullptr;
}

void PvDbCurvePath::readDwgPath(PvDbDwgFiler& filer)
{
    m_entityId = filer.readHardPointerId();
}

void PvDbCurvePath::writeDwgPath(PvDbDwgFiler& filer) const
{
    filer.writeHardPointerId(m_entityId);
}

/// The last 340 stays.
void PvDbCurvePath::readDxfPath(PvDbDxfFiler& filer, int code)
{
    if (code == 340)
        m_entityId = filer.readObjectId();
}

void PvDbCurvePath::writeDxfPath(PvDbDxfFiler& filer) const
{
    filer.writeObjectId(340, m_entityId);
}

// Point path

void PvDbPointPath::setPoint(const PvGePoint3d& point)
{
    checkWriteAccess();
    m_point = point;
}

std::unique_ptr<PvGeCurve3d> PvDbPointPath::makeGeometry() const
{
    return std::make_unique<PvGeLineSeg3d>(m_point, m_point);
}

void PvDbPointPath::readDwgPath(PvDbDwgFiler& filer)
{
    m_point = filer.readPoint3d();
}

void PvDbPointPath::writeDwgPath(PvDbDwgFiler& filer) const
{
    filer.writePoint3d(m_point);
}

void PvDbPointPath::readDxfPath(PvDbDxfFiler& filer, int code)
{
    if (code == 10)
        m_point = filer.readPoint3d();
}

void PvDbPointPath::writeDxfPath(PvDbDxfFiler& filer) const
{
    filer.writePoint3d(10, m_point);
}
