#include "kernel/db/entities/polylines/PvDb3dPolyline.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/polylines/PvDbFrameSpline.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiWorldDraw.h"

PV_DEFINE_CLASS(PvDb3dPolyline, .name = u"AcDb3dPolyline", .dxfName = u"POLYLINE", .appName = kCoreAppName,
                .dwgType = 16, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDb3dPolyline";

/// A DWG record keeps the type in one byte and the closed flag in another.
enum class DwgType : std::uint8_t { Simple = 0, Quadratic = 1, Cubic = 2 };
constexpr std::uint8_t kDwgClosed = 0x1;

} // namespace

PvDb3dPolyline::Type PvDb3dPolyline::polyType() const
{
    if (!polylineFlags().has(PvDbPolylineFlag::SplineFit))
        return Type::Simple;
    return smoothing() == PvDbSmoothing::Quadratic ? Type::QuadraticSpline : Type::CubicSpline;
}

void PvDb3dPolyline::setPolyType(Type type)
{
    setFlag(PvDbPolylineFlag::SplineFit, type != Type::Simple);
    setSmoothing(type == Type::Simple            ? PvDbSmoothing::None
                 : type == Type::QuadraticSpline ? PvDbSmoothing::Quadratic
                                                 : PvDbSmoothing::Cubic);
}

/// The vertices that are drawn, or the spline of the frame where the file holds nothing else.
void PvDb3dPolyline::collectOutline(PvArray<PvGePoint3d>& points) const
{
    PvArray<PvGePoint3d> frame;
    for (const auto& vertex : vertices())
        (vertex->vertexType() == PvDbVertexType::SplineControl ? frame : points).push_back(vertex->position());
    if (points.empty() && polyType() != Type::Simple && !frame.empty()) {
        const PvDbDatabase* drawing = database();
        const int degree = polyType() == Type::QuadraticSpline ? 2 : 3;
        points = pvDbSampleFrameSpline(frame, degree, isClosed(), drawing ? drawing->header().getSPLINESEGS() : 8);
        return;
    }
    if (isClosed() && points.size() > 1)
        points.push_back(points.front());
}

PvArray<PvDbSegment> PvDb3dPolyline::segments() const
{
    PvArray<PvGePoint3d> points;
    collectOutline(points);
    PvArray<PvDbSegment> result;
    if (points.size() == 1)
        result.push_back({points[0], points[0]});
    for (std::size_t i = 1; i < points.size(); ++i)
        result.push_back({points[i - 1], points[i]});
    return result;
}

PvDbPlanarity PvDb3dPolyline::getPlane(PvGePlane& plane) const
{
    PvArray<PvGePoint3d> points;
    collectOutline(points);
    if (const std::optional<PvGePlane> fitted = pvgeCalculatePlane(points)) {
        plane = *fitted;
        return PvDbPlanarity::Planar;
    }
    return PvDbPlanarity::NonPlanar;
}

bool PvDb3dPolyline::doWorldDraw(PvGiWorldDraw& draw) const
{
    PvArray<PvGePoint3d> points;
    collectOutline(points);
    draw.geometry().polyline(points);
    const PvDbDatabase* drawing = database();
    if (drawing && drawing->header().getSPLFRAME() && polyType() != Type::Simple) {
        PvArray<PvGePoint3d> frame;
        for (const auto& vertex : vertices()) {
            if (vertex->vertexType() == PvDbVertexType::SplineControl)
                frame.push_back(vertex->position());
        }
        if (isClosed() && !frame.empty())
            frame.push_back(frame.front());
        draw.geometry().polyline(frame);
    }
    return true;
}

void PvDb3dPolyline::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    const auto type = static_cast<DwgType>(filer.readUInt8());
    const std::uint8_t closed = filer.readUInt8();
    m_flags = PvDbPolylineFlags(PvDbPolylineFlag::Polyline3d)
                  .set(PvDbPolylineFlag::Closed, closed & kDwgClosed)
                  .set(PvDbPolylineFlag::SplineFit, type != DwgType::Simple);
    m_smoothing = type == DwgType::Quadratic ? PvDbSmoothing::Quadratic
                  : type == DwgType::Cubic   ? PvDbSmoothing::Cubic
                                             : PvDbSmoothing::None;
    m_entities.dwgInEntities(filer);
}

void PvDb3dPolyline::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    const Type type = polyType();
    filer.writeUInt8(static_cast<std::uint8_t>(type == Type::Simple            ? DwgType::Simple
                                               : type == Type::QuadraticSpline ? DwgType::Quadratic
                                                                               : DwgType::Cubic));
    filer.writeUInt8(isClosed() ? kDwgClosed : 0);
    m_entities.dwgOutEntities(filer);
}

void PvDb3dPolyline::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 10: filer.readPoint3d(); break; // Always the origin.
        case 66: filer.readInt16(); break;
        case 70: m_flags = PvDbPolylineFlags::fromBits(filer.readUInt16()).set(PvDbPolylineFlag::Polyline3d); break;
        case 75: m_smoothing = static_cast<PvDbSmoothing>(filer.readInt16()); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    m_flags.clear({PvDbPolylineFlag::PolygonMesh, PvDbPolylineFlag::PolyFaceMesh});
}

void PvDb3dPolyline::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writePolylineGroups(filer);
}

void PvDb3dPolyline::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writePolylineGroups(filer);
}

void PvDb3dPolyline::writePolylineGroups(PvDbDxfFiler& filer) const
{
    filer.writeInt16(66, 1);
    filer.writePoint3d(10, {});
    filer.writeInt16(70, static_cast<std::int16_t>(m_flags.bits()));
    filer.writeInt16Opt(75, static_cast<std::int16_t>(m_smoothing));
}
