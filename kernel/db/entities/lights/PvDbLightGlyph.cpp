// The glyph of a light: a symbol of a fixed size in pixels, drawn in viewport draws only.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/lights/PvDbLight.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/traits/PvGiContextualColors.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/runtime/PvError.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kLeastPixelCount = 1e-10;
constexpr double kLeastShapeSize = 1e-10;
/// Pixels, before the context's glyph size adds its share.
constexpr int kPointGlyphPixels = 20;
constexpr int kPointGlyphGrowth = 130;
constexpr int kSpotGlyphPixels = 40;
constexpr int kSpotGlyphGrowth = 260;
/// Of the spot glyph's size: the radius of the flashlight's body.
constexpr double kSpotBodyShare = 0.12;
/// Of the web glyph's size: the sphere that stands in for web data that cannot be read.
constexpr double kMissingWebSphereShare = 14.0 / 15.0;

/// The slots of the contextual colours, and the colours without them.
struct GlyphColor {
    std::size_t slot;
    PvCmEntityColor fallback;
};
constexpr GlyphColor kBodyColor{3, PvCmEntityColor(190, 255, 127)};
constexpr GlyphColor kTargetLineColor{3, PvCmEntityColor(250, 125, 0)};
constexpr GlyphColor kHotspotColor{4, PvCmEntityColor(255, 255, 157)};
constexpr GlyphColor kFalloffColor{5, PvCmEntityColor(255, 87, 0)};
constexpr GlyphColor kStartLimitColor{6, PvCmEntityColor(179, 226, 242)};
constexpr GlyphColor kEndLimitColor{7, PvCmEntityColor(52, 112, 171)};
constexpr GlyphColor kLightShapeColor{8, PvCmEntityColor(255, 229, 0)};
constexpr GlyphColor kIlluminanceDistanceColor{9, PvCmEntityColor(53, 112, 117)};
constexpr GlyphColor kWebColor{10, PvCmEntityColor(255, 229, 0)};
constexpr GlyphColor kMissingWebColor{11, PvCmEntityColor(255, 52, 0)};

/// Sets the colour of a part of the glyph, and puts the one there was back after it.
class ColorScope
{
public:
    ColorScope(PvGiSubEntityTraits& traits, const PvGiContextualColors* colors, const GlyphColor& color)
        : m_traits(traits), m_previous(traits.trueColor())
    {
        traits.setTrueColor(colors ? colors->colorAt(color.slot) : color.fallback);
    }
    ColorScope(const ColorScope&) = delete;
    ColorScope& operator=(const ColorScope&) = delete;
    ~ColorScope() { m_traits.setTrueColor(m_previous); }

private:
    PvGiSubEntityTraits& m_traits;
    PvCmEntityColor m_previous;
};

void line(PvGiGeometry& geometry, const PvGePoint3d& from, const PvGePoint3d& to)
{
    const PvGePoint3d points[] = {from, to};
    geometry.polyline(points);
}

/// The frame whose Z axis is the axis, with its origin at the point.
PvGeMatrix3d frameAt(const PvGePoint3d& origin, const PvGeVector3d& axis)
{
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(axis);
    const PvGePoint3d local = toPlane * origin;
    return PvGeMatrix3d::planeToWorld(axis) * PvGeMatrix3d::translation(local.asVector());
}

/// LIGHTINGUNITS of a light in no drawing: photometric, in international units.
constexpr int kUnitsWithoutDrawing = 2;
constexpr int kGenericUnits = 0;
/// Below this, a spot light's target stands on its position and it has no cones.
constexpr double kLeastConeLength = 1e-10;

int lightingUnitsOf(const PvDbDatabase* drawing)
{
    return drawing ? drawing->header().getLIGHTINGUNITS() : kUnitsWithoutDrawing;
}

/// Two circles about the centre, one level and one turned by a third of a turn about X, so that the sphere of that
/// radius reads as one from any side.
void pvDrawLimitCircles(double radius, PvGiGeometry& geometry, const PvGePoint3d& center)
{
    const PvGeVector3d z = PvGeVector3d::kZAxis;
    geometry.circle(center, radius, z);
    geometry.circle(center, radius, PvGeMatrix3d::rotation(2 * std::numbers::pi / 3, PvGeVector3d::kXAxis) * z);
}

/// The cap of a cone of that full angle at that distance from its apex: its rim, and two arcs across it that bulge
/// away from the apex. The rim points turn with the glyph's sides.
void pvDrawConeCap(double angle, double length, const PvGeMatrix3d& facing, PvGiGeometry& geometry)
{
    const double rim = length * std::tan(angle / 2);
    geometry.circle(PvGePoint3d(0, 0, length), rim, PvGeVector3d::kZAxis);
    const PvGePoint3d apex(0, 0, length + length * (1 - std::cos(angle / 2)));
    geometry.circularArc(facing * PvGePoint3d(rim, 0, length), apex, facing * PvGePoint3d(-rim, 0, length));
    geometry.circularArc(facing * PvGePoint3d(0, rim, length), apex, facing * PvGePoint3d(0, -rim, length));
}

/// The circle where a cone of that full angle meets the plane at that distance, and the two sides of the cone that
/// face the viewer.
void drawConeOutline(double angle, double length, const PvGeMatrix3d& facing, PvGiGeometry& geometry)
{
    const double radius = length * std::tan(angle / 2);
    geometry.circle(PvGePoint3d(0, 0, length), radius, PvGeVector3d::kZAxis);
    line(geometry, PvGePoint3d::kOrigin, facing * PvGePoint3d(radius, 0, length));
    line(geometry, PvGePoint3d::kOrigin, facing * PvGePoint3d(-radius, 0, length));
}

} // namespace

bool PvDbLight::highlightChangesGlyph(int lightingUnits) const
{
    checkReadAccess();
    if (m_type == Type::Distant)
        return false;
    if (m_type == Type::Spot || m_hasTarget)
        return true;
    if (m_attenuation.useLimits && lightingUnits == kGenericUnits)
        return true;
    return m_intensityMethod == IntensityMethod::Illuminance && lightingUnits != kGenericUnits;
}

void PvDbLight::doHighlight(bool on, const PvDbFullSubentPath& path)
{
    if (on != m_isHighlighted && highlightChangesGlyph(lightingUnitsOf(database()))) {
        if (const PvResult result = upgradeToWrite(); result != PvResult::Ok)
            throw PvError(result);
        // A change through the write check flags the graphics as modified, so that the glyph is drawn again.
        checkWriteAccess();
        m_isHighlighted = on;
    }
    PvDbEntity::doHighlight(on, path);
}

PvResult PvDbLight::doErase(bool erasing)
{
    if (erasing)
        m_isHighlighted = false;
    return PvDbEntity::doErase(erasing);
}

/// Only the position counts in extents; the glyph needs the viewport's pixels.
bool PvDbLight::doWorldDraw(PvGiWorldDraw& draw) const
{
    // A view fitted to what it shows is fitted to the light's position: the glyph keeps its size in pixels at any
    // zoom, so what it would cover at the measuring view's scale says nothing of the picture.
    if (draw.geometry().measuresForFit())
        return drawPosition(draw);
    switch (draw.regenType()) {
    case PvGiRegenType::StandardDisplay:
    case PvGiRegenType::HideOrShade:
    case PvGiRegenType::Render: return false;
    case PvGiRegenType::Extents: return drawPosition(draw);
    default: return true;
    }
}

bool PvDbLight::drawPosition(PvGiWorldDraw& draw) const
{
    draw.subEntityTraits().setLineWeight(PvLineWeight::W000);
    line(draw.geometry(), m_position, m_position);
    return true;
}

void PvDbLight::doViewportDraw(PvGiViewportDraw& draw) const
{
    const PvGiContext& context = draw.context();
    const PvRxObject* database = context.database();
    const auto* drawing = pvCast<PvDbDatabase>(database);
    if (database && !drawing)
        throw PvError(PvResult::NotThatKindOfClass);
    const bool isPlot = context.isPlotGeneration();
    switch (m_glyphDisplay) {
    case GlyphDisplay::OnlyInPlots:
        if (!isPlot)
            return;
        break;
    case GlyphDisplay::FollowDrawing:
        if (drawing && drawing->header().getLIGHTGLYPHDISPLAY() == 0)
            return;
        break;
    default: break;
    }
    if (isPlot && !m_isPlottable)
        return;

    const PvGiViewport& viewport = draw.viewport();
    const PvGeMatrix3d modelToWorld = viewport.getEyeToWorldTransform() * viewport.getModelToEyeTransform();
    const PvGeVector2d pixels = viewport.getNumPixelsInUnitSquare(modelToWorld * m_position);
    if (std::abs(pixels.x) <= kLeastPixelCount || std::abs(pixels.y) <= kLeastPixelCount)
        return;
    const double pixel = 1.0 / ((pixels.x + pixels.y) * 0.5);

    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    traits.setLineType(nullptr);
    traits.setFillType(PvGiFillType::Never);
    drawGlyph(draw, pixel);
}

void PvDbLight::drawGlyph(PvGiViewportDraw& draw, double pixel) const
{
    const PvGiContextualColors* colors = draw.viewport().contextualColors();
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    PvGiGeometry& geometry = draw.geometry();
    const int share = draw.context().glyphSize(PvGiContext::GlyphKind::Light);
    if (m_shadow.type == PvGiShadowSettings::Type::AreaSampled)
        drawLightShape(draw, colors);
    if (colors)
        traits.setTrueColor(colors->colorAt(kBodyColor.slot));
    else if (!m_isOn)
        traits.setTrueColor(kBodyColor.fallback);
    const auto* drawing = pvCast<PvDbDatabase>(draw.context().database());
    const bool isGeneric = m_isHighlighted && drawing && lightingUnitsOf(drawing) == kGenericUnits;

    switch (m_type) {
    case Type::Point:
    case Type::Web: {
        const double size = (share * kPointGlyphGrowth / 100 + kPointGlyphPixels) * pixel;
        const PvDbPhotometricWeb* web = m_type == Type::Web ? webData() : nullptr;
        const PvGeVector3d aim = m_target - m_position;
        const PvGeVector3d axis = web && !aim.isZeroLength() ? aim : PvGeVector3d::kZAxis;
        if (m_isHighlighted)
            drawPointHighlight(draw, isGeneric);
        const PvGiTransformScope frame(geometry, frameAt(m_position, axis));
        if (m_type == Type::Point) {
            drawPointGlyph(geometry, size, draw.viewport().viewDirection());
        } else {
            const ColorScope color(traits, colors, web ? kWebColor : kMissingWebColor);
            drawWebGlyph(geometry, size);
        }
        break;
    }
    case Type::Spot: {
        const double size = (share * kSpotGlyphGrowth / 100 + kSpotGlyphPixels) * pixel;
        drawSpotGlyph(draw, size, isGeneric);
        break;
    }
    default: break;
    }
}

void PvDbLight::drawPointGlyph(PvGiGeometry& geometry, double size, const PvGeVector3d& viewDirection) const
{
    for (const PvGeVector3d& axis : {PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, PvGeVector3d::kZAxis})
        line(geometry, PvGePoint3d::kOrigin - axis * size, PvGePoint3d::kOrigin + axis * size);
    geometry.circle(PvGePoint3d::kOrigin, size * 2 / 3,
                    viewDirection.isZeroLength() ? PvGeVector3d::kZAxis : viewDirection);
}

void PvDbLight::drawWebGlyph(PvGiGeometry& geometry, double size) const
{
    if (m_webState == WebState::Loaded) {
        constexpr double kRadians = std::numbers::pi / 180;
        const PvGeMatrix3d rotation = PvGeMatrix3d::rotation(m_webRotation[0] * kRadians, PvGeVector3d::kXAxis) *
                                      PvGeMatrix3d::rotation(m_webRotation[1] * kRadians, PvGeVector3d::kYAxis) *
                                      PvGeMatrix3d::rotation(m_webRotation[2] * kRadians, PvGeVector3d::kZAxis);
        if (rotation.isIdentity()) {
            m_web.draw(geometry, size);
        } else {
            const PvGiTransformScope rotated(geometry, rotation);
            m_web.draw(geometry, size);
        }
        return;
    }
    const double radius = size * kMissingWebSphereShare;
    const PvGePoint3d origin = PvGePoint3d::kOrigin;
    const PvGeVector3d x = PvGeVector3d::kXAxis;
    const PvGeVector3d y = PvGeVector3d::kYAxis;
    const PvGeVector3d z = PvGeVector3d::kZAxis;
    for (const PvGeVector3d& normal : {x, y, z, (x + y).normal(), (x - y).normal()})
        geometry.circle(origin, radius, normal);
    const double ring = radius * std::sin(std::numbers::pi / 3);
    geometry.circle(origin + z * (radius / 2), ring, z);
    geometry.circle(origin - z * (radius / 2), ring, z);
}

/// A flashlight aimed at the target, whose sides face the viewer.
void PvDbLight::drawSpotGlyph(PvGiViewportDraw& draw, double size, bool isGeneric) const
{
    PvGiGeometry& geometry = draw.geometry();
    const PvGeVector3d viewDirection = draw.viewport().viewDirection();
    const PvGeVector3d aim = m_target - m_position;
    const bool isAimed = aim.length() >= PvGeTolerance().equalPoint;
    const PvGeMatrix3d frame = isAimed ? frameAt(m_position, aim) : PvGeMatrix3d::translation(m_position.asVector());
    const PvGiTransformScope placed(geometry, frame);

    PvGeVector3d seen = isAimed ? PvGeMatrix3d::worldToPlane(aim) * viewDirection : viewDirection;
    seen.z = 0;
    const double turn = seen.isZeroLength() ? 0.0 : PvGeVector3d::kYAxis.angleTo(seen, PvGeVector3d::kZAxis);
    const PvGeMatrix3d facing = PvGeMatrix3d::rotation(turn, PvGeVector3d::kZAxis);
    const auto side = [&facing](double x, double z) { return facing * PvGePoint3d(x, 0, z); };

    const double body = size * kSpotBodyShare;
    const PvGeVector3d z = PvGeVector3d::kZAxis;
    for (const double height : {0.0, 0.125 * size, 0.25 * size, 0.75 * size})
        geometry.circle(PvGePoint3d(0, 0, height), body, z);
    geometry.circle(PvGePoint3d(0, 0, size), 2 * body, z);
    line(geometry, side(body, 0), side(body, 0.75 * size));
    line(geometry, side(-body, 0), side(-body, 0.75 * size));
    line(geometry, side(body, 0.75 * size), side(2 * body, size));
    line(geometry, side(-body, 0.75 * size), side(-2 * body, size));
    if (m_isHighlighted && aim.length() > kLeastConeLength)
        drawSpotHighlight(draw, aim.length(), facing, isGeneric);
}

void PvDbLight::drawPointHighlight(PvGiViewportDraw& draw, bool isGeneric) const
{
    const PvGiContextualColors* colors = draw.viewport().contextualColors();
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    PvGiGeometry& geometry = draw.geometry();
    if (m_hasTarget && m_target != m_position) {
        const ColorScope color(traits, colors, kTargetLineColor);
        line(geometry, m_position, m_target);
    }
    const auto limit = [&](double radius, const GlyphColor& glyphColor) {
        if (radius == 0.0)
            return;
        const ColorScope color(traits, colors, glyphColor);
        pvDrawLimitCircles(radius, geometry, m_position);
    };
    if (isGeneric) {
        if (m_attenuation.useLimits) {
            limit(m_attenuation.startLimit, kStartLimitColor);
            limit(m_attenuation.endLimit, kEndLimitColor);
        }
    } else if (m_intensityMethod == IntensityMethod::Illuminance) {
        limit(m_illuminanceDistance, kIlluminanceDistanceColor);
    }
}

void PvDbLight::drawSpotHighlight(PvGiViewportDraw& draw, double length, const PvGeMatrix3d& facing,
                                  bool isGeneric) const
{
    const PvGiContextualColors* colors = draw.viewport().contextualColors();
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    PvGiGeometry& geometry = draw.geometry();
    if (m_falloff != 0.0) {
        const auto cap = [&](double distance, const GlyphColor& glyphColor) {
            if (distance == 0.0)
                return;
            const ColorScope color(traits, colors, glyphColor);
            pvDrawConeCap(m_falloff, distance, facing, geometry);
        };
        if (isGeneric) {
            if (m_attenuation.useLimits) {
                cap(m_attenuation.startLimit, kStartLimitColor);
                cap(m_attenuation.endLimit, kEndLimitColor);
            }
        } else if (m_intensityMethod == IntensityMethod::Illuminance) {
            cap(m_illuminanceDistance, kIlluminanceDistanceColor);
        }
        const ColorScope color(traits, colors, kFalloffColor);
        drawConeOutline(m_falloff, length, facing, geometry);
    }
    const ColorScope color(traits, colors, kHotspotColor);
    if (m_hotspot != 0.0)
        drawConeOutline(m_hotspot, length, facing, geometry);
    line(geometry, PvGePoint3d::kOrigin, PvGePoint3d(0, 0, length));
}

/// The outline of the shape that casts area-sampled shadows, in world coordinates.
void PvDbLight::drawLightShape(PvGiViewportDraw& draw, const PvGiContextualColors* colors) const
{
    using Shape = PvGiShadowSettings::Shape;
    double a = 0.0;
    double b = 0.0;
    switch (m_shadow.shape) {
    case Shape::Linear: a = m_shadow.shapeLength / 2; break;
    case Shape::Rectangle:
        a = m_shadow.shapeLength / 2;
        b = m_shadow.shapeWidth / 2;
        break;
    case Shape::Disk:
    case Shape::Sphere: a = m_shadow.shapeRadius; break;
    case Shape::Cylinder:
        a = m_shadow.shapeRadius;
        b = m_shadow.shapeLength / 2;
        break;
    default: return;
    }
    if (std::abs(a) <= kLeastShapeSize && std::abs(b) <= kLeastShapeSize)
        return;
    const ColorScope color(draw.subEntityTraits(), colors, kLightShapeColor);
    PvGiGeometry& geometry = draw.geometry();

    const PvGeVector3d aim = m_target - m_position;
    const PvGeVector3d n = aim.isZeroLength() ? PvGeVector3d::kZAxis : aim.normal();
    PvGeVector3d u = n.perpVector();
    PvGeVector3d v = n.crossProduct(u);
    if (n.isCodirectionalTo(-PvGeVector3d::kZAxis))
        std::swap(u, v);
    const PvGePoint3d& p = m_position;
    switch (m_shadow.shape) {
    case Shape::Linear: line(geometry, p + u * a, p - u * a); break;
    case Shape::Rectangle:
        if (a == 0.0) {
            line(geometry, p + v * b, p - v * b);
        } else if (b == 0.0) {
            line(geometry, p + u * a, p - u * a);
        } else {
            const PvGePoint3d corners[] = {p + u * a - v * b, p + u * a + v * b, p - u * a + v * b, p - u * a - v * b,
                                           p + u * a - v * b};
            geometry.polyline(corners);
        }
        break;
    case Shape::Disk: geometry.circle(p, a, n); break;
    case Shape::Cylinder:
        if (b == 0.0) {
            geometry.circle(p, a, n);
        } else if (a == 0.0) {
            line(geometry, p + n * b, p - n * b);
        } else {
            geometry.circle(p + n * b, a, n);
            geometry.circle(p - n * b, a, n);
            for (const PvGeVector3d& offset : {-u * a, -v * a, u * a, v * a})
                line(geometry, p + offset - n * b, p + offset + n * b);
        }
        break;
    case Shape::Sphere:
        for (const PvGeVector3d& normal : {n, u, v})
            geometry.circle(p, a, normal);
        break;
    }
}
