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
constexpr GlyphColor kLightShapeColor{8, PvCmEntityColor(255, 229, 0)};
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

} // namespace

/// Only the position counts in extents; the glyph needs the viewport's pixels.
bool PvDbLight::doWorldDraw(PvGiWorldDraw& draw) const
{
    switch (draw.regenType()) {
    case PvGiRegenType::StandardDisplay:
    case PvGiRegenType::HideOrShade:
    case PvGiRegenType::Render: return false;
    case PvGiRegenType::Extents: {
        draw.subEntityTraits().setLineWeight(PvLineWeight::W000);
        line(draw.geometry(), m_position, m_position);
        return true;
    }
    default: return true;
    }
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

    switch (m_type) {
    case Type::Point:
    case Type::Web: {
        const double size = (share * kPointGlyphGrowth / 100 + kPointGlyphPixels) * pixel;
        const PvDbPhotometricWeb* web = m_type == Type::Web ? webData() : nullptr;
        const PvGeVector3d aim = m_target - m_position;
        const PvGeVector3d axis = web && !aim.isZeroLength() ? aim : PvGeVector3d::kZAxis;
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
        drawSpotGlyph(geometry, size, draw.viewport().viewDirection());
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
void PvDbLight::drawSpotGlyph(PvGiGeometry& geometry, double size, const PvGeVector3d& viewDirection) const
{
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
