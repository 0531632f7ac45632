#include "kernel/db/entities/curves/PvDbPoint.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"

#include <algorithm>
#include <cmath>

PV_DEFINE_CLASS(PvDbPoint, .name = u"AcDbPoint", .dxfName = u"POINT", .appName = kCoreAppName, .dwgType = 27,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbPoint";

/// PDMODE: a figure in its low bits, to which a circle and a square may be added.
enum class Figure : std::int16_t { Dot = 0, Nothing = 1, Plus = 2, Cross = 3, Tick = 4 };
constexpr std::int16_t kFigureMask = 0x7;
constexpr std::int16_t kWithCircle = 32;
constexpr std::int16_t kWithSquare = 64;

/// PDSIZE 0 takes this share of the viewport's height; a negative PDSIZE gives the share in percent.
constexpr double kDefaultShare = 0.05;
constexpr double kPercent = 0.01;

/// How many times its size a figure lies from the origin before a world point rounds its corners by more than a
/// 2^-26 of that size, which no picture shows.
constexpr double kFarFromItsSize = 0x1p26;

Figure figureOf(std::int16_t mode)
{
    const std::int16_t figure = mode & kFigureMask;
    return figure <= static_cast<std::int16_t>(Figure::Tick) ? static_cast<Figure>(figure) : Figure::Dot;
}

bool isDotOnly(std::int16_t mode)
{
    return figureOf(mode) == Figure::Dot && !(mode & (kWithCircle | kWithSquare));
}

} // namespace

void PvDbPoint::setPosition(const PvGePoint3d& position)
{
    checkWriteAccess();
    m_position = position;
}

void PvDbPoint::setEcsRotation(double angle)
{
    checkWriteAccess();
    m_ecsRotation = angle;
}

PvDbPlanarity PvDbPoint::getPlane(PvGePlane& plane) const
{
    plane.set(position(), m_normal);
    return PvDbPlanarity::Planar;
}

std::int16_t PvDbPoint::displayMode() const
{
    const PvDbDatabase* drawing = database();
    return drawing ? drawing->header().getPDMODE() : 0;
}

/// A dot alone has no size; the other figures take theirs from the viewport unless PDSIZE gives it in drawing units.
double PvDbPoint::viewShareOf(std::int16_t mode, double pdsize)
{
    if (isDotOnly(mode) || pdsize > 0)
        return 0.0;
    return pdsize == 0 ? kDefaultShare : -pdsize * kPercent;
}

double PvDbPoint::viewShare(const PvDbDatabase& drawing)
{
    return viewShareOf(drawing.header().getPDMODE(), drawing.header().getPDSIZE());
}

double PvDbPoint::viewShare() const
{
    const PvDbDatabase* drawing = database();
    return drawing ? viewShare(*drawing) : 0.0;
}

bool PvDbPoint::doWorldDraw(PvGiWorldDraw& draw) const
{
    if (viewShare() > 0)
        return false;
    const PvDbDatabase* drawing = database();
    drawFigure(draw, displayMode(), drawing ? drawing->header().getPDSIZE() : 0.0);
    return true;
}

/// The share is of the viewport's height as the eye sees it, so the figure's size is taken in the point's own units:
/// a reference that scales the block that holds the point scales the figure back to that share. The scale is that of
/// the figure's plane, by its area, since a block may be scaled otherwise along its other axis.
void PvDbPoint::doViewportDraw(PvGiViewportDraw& draw) const
{
    const PvGiViewport& viewport = draw.viewport();
    const PvGeExtents2d corners = viewport.viewportEyeCorners();
    const double eyeHeight = corners.maxPoint().y - corners.minPoint().y;
    const PvGeMatrix3d toEye = viewport.getModelToEyeTransform();
    const PvGeMatrix3d plane = PvGeMatrix3d::planeToWorld(m_normal);
    const double eyeUnitsPerOwn =
        std::sqrt((toEye * plane.getCsXAxis()).crossProduct(toEye * plane.getCsYAxis()).length());
    const double height =
        eyeUnitsPerOwn > 0.0 && std::isfinite(eyeUnitsPerOwn) ? eyeHeight / eyeUnitsPerOwn : eyeHeight;
    drawFigure(draw, displayMode(), height * viewShare());
}

PvGiDrawSupportFlags PvDbPoint::doDrawSupportFlags() const
{
    return viewShare() > 0
               ? PvGiDrawSupportFlags(PvGiDrawSupport::SharedWorldGraphics)
               : PvGiDrawSupportFlags{PvGiDrawSupport::SharedWorldGraphics, PvGiDrawSupport::SharedViewportGraphics};
}

/// The figure lies in the plane of the normal, turned back by the rotation, and is extruded by the thickness. Far from
/// the origin for its size, a world point holds too few digits for its corners: 1.2e15 out, a quarter of a unit. There
/// the figure is drawn about the origin of its plane and placed once at the point, which the conveyor takes apart from
/// the view's origin, so that it keeps the shape it has near the origin.
void PvDbPoint::drawFigure(PvGiCommonDraw& draw, std::int16_t mode, double size) const
{
    PvGiGeometry& geometry = draw.rawGeometry();
    const PvGeMatrix3d toWorld =
        PvGeMatrix3d::planeToWorld(m_normal) * PvGeMatrix3d::rotation(-m_ecsRotation, PvGeVector3d::kZAxis);
    const bool isFarForItsSize =
        std::max({std::abs(m_position.x), std::abs(m_position.y), std::abs(m_position.z)}) > size * kFarFromItsSize;
    if (!isFarForItsSize || isDotOnly(mode)) {
        drawFigureAbout(geometry, mode, size, m_position, toWorld.getCsXAxis(), toWorld.getCsYAxis(), m_normal);
        return;
    }
    const PvGiTransformScope placed(geometry, PvGeMatrix3d::translation(m_position.asVector()) * toWorld);
    drawFigureAbout(geometry, mode, size, PvGePoint3d::kOrigin, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis,
                    PvGeVector3d::kZAxis);
}

void PvDbPoint::drawFigureAbout(PvGiGeometry& geometry, std::int16_t mode, double size, const PvGePoint3d& center,
                                const PvGeVector3d& xAxis, const PvGeVector3d& yAxis, const PvGeVector3d& normal) const
{
    const PvGeVector3d x = xAxis * (size / 2);
    const PvGeVector3d y = yAxis * (size / 2);
    const auto line = [&](const PvGePoint3d& from, const PvGePoint3d& to) {
        const PvGePoint3d ends[] = {from, to};
        geometry.polyline(ends, &normal);
    };

    switch (figureOf(mode)) {
    case Figure::Dot: geometry.polyline(std::span(&center, 1), &normal); break;
    case Figure::Nothing: break;
    case Figure::Plus:
        line(center - x, center + x);
        line(center - y, center + y);
        break;
    case Figure::Cross:
        line(center - x - y, center + x + y);
        line(center - x + y, center + x - y);
        break;
    case Figure::Tick: line(center, center + y); break;
    }
    if (mode & kWithCircle)
        geometry.circle(center, size / 2, normal);
    if (mode & kWithSquare) {
        const PvGePoint3d corners[] = {center - x - y, center + x - y, center + x + y, center - x + y, center - x - y};
        geometry.polyline(corners, &normal);
    }
}

std::optional<PvGeExtents3d> PvDbPoint::doGetGeomExtents() const
{
    PvGeExtents3d extents(position(), m_position);
    extents.addPoint(m_position + m_normal * m_thickness);
    return extents;
}

PvResult PvDbPoint::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    m_position = matrix * m_position;
    transformNormalAndThickness(matrix);
    return PvResult::Ok;
}

void PvDbPoint::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_position = filer.readPoint3d();
    m_thickness = filer.readThickness();
    const PvGeVector3d normal = filer.readExtrusion();
    m_normal = filer.isFileFiler() ? pvDbValidateNormal(normal, filer) : normal;
    m_ecsRotation = filer.readDouble();
}

void PvDbPoint::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writePoint3d(m_position);
    filer.writeThickness(m_thickness);
    filer.writeExtrusion(m_normal);
    filer.writeDouble(m_ecsRotation);
}

void PvDbPoint::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 10: m_position = filer.readPoint3d(); break;
        case 39: m_thickness = filer.readDouble(); break;
        case 50: m_ecsRotation = filer.readAngle(); break;
        case 210: normal = filer.readVector3d(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    m_normal = pvDbValidateNormal(normal, filer);
}

void PvDbPoint::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writePointGroups(filer);
}

void PvDbPoint::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writePointGroups(filer);
}

void PvDbPoint::writePointGroups(PvDbDxfFiler& filer) const
{
    filer.writePoint3d(10, m_position);
    filer.writeDoubleOpt(39, m_thickness);
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
    filer.writeAngleOpt(50, m_ecsRotation);
}
