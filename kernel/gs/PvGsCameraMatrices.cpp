// From the world to the device, and the measures that follow from it.

#include "kernel/gs/PvGsCamera.h"

#include <algorithm>
#include <cmath>

namespace {

/// A field is of any size that is safe to divide by: one held to a thousand-trillionth showed a drawing smaller than
/// that as a dot.
constexpr double kLeastField = kPvTiny;
/// Keeps what lies at the very front or back of a scene, and all of a flat one, off the clipping planes, as a share of
/// the scene's size: a margin of one length for every scene would leave one far smaller than it a sliver of the depth
/// buffer and give one far larger next to none, and the same drawing, scaled, would take other depths at each scale.
constexpr double kDepthMarginShare = 1.0;
/// Perspective sends what is near the eye towards infinity. A range deeper than this many focal lengths is too deep for
/// floats, and is cut back to a tenth: measured in the lens's own length, a view of a trillionth of a unit and one of a
/// trillion units resolve the same depths.
constexpr double kDeepestPerspective = 1 << 23;
constexpr double kCutBackPerspective = kDeepestPerspective / 10.0;
/// The share of the lens's length within which the eye sees nothing of a scene that passes it: a 24-bit depth buffer
/// then tells depths apart at the target by a thousandth of that length, and ever more finely nearer the eye.
constexpr double kNearestToTheEye = 1.0 / (1 << 14);
constexpr double kFinestPatternPixels = 0.3;
/// Two points this many pixels apart or more are drawn apart.
constexpr double kHalfPixel = 0.5;

/// Whether a length or a scale is none. The focal length of a view a trillionth across, and the pixels to a unit of one
/// a trillion across, are that small.
bool isNone(double value)
{
    return !(std::abs(value) > kPvTiny);
}

double safeToDivideBy(double fieldSize)
{
    if (std::abs(fieldSize) >= kLeastField)
        return fieldSize;
    return fieldSize < 0.0 ? -kLeastField : kLeastField;
}

/// How one axis of the unit square lies on the device.
struct ScreenAxis {
    ScreenAxis(double from, double to, bool isInverted)
        : origin(isInverted ? std::max(from, to) : std::min(from, to)),
          scale(isInverted ? -std::abs(to - from) : std::abs(to - from))
    {}

    double at(double fraction) const { return origin + scale * fraction; }

    double origin;
    double scale;
};

} // namespace

const PvGeMatrix3d& PvGsCamera::viewingMatrix() const
{
    return m_worldToEye.get([this] { return m_eyeToWorld.inverse(); });
}

bool PvGsCamera::areExtentsFromEyeOrigin() const
{
    const PvGePoint3d origin = eyeOrigin();
    return m_extentsOrigin.x == origin.x && m_extentsOrigin.y == origin.y && m_extentsOrigin.z == origin.z;
}

bool PvGsCamera::isFarFromOrigin() const
{
    const PvGeVector2d size = field();
    return isFarFromOrigin(m_target, size.x, size.y);
}

bool PvGsCamera::isFarFromOrigin(const PvGePoint3d& target, double fieldWidth, double fieldHeight)
{
    const double reach = std::max({std::abs(target.x), std::abs(target.y), std::abs(target.z)});
    return reach > kFarFromOriginFields * std::max(std::abs(fieldWidth), std::abs(fieldHeight));
}

const PvGeMatrix3d& PvGsCamera::worldToDeviceMatrix() const
{
    return m_worldToDevice.get([this] { return eyeToScreenMatrix() * viewingMatrix(); });
}

PvGeMatrix3d PvGsCamera::screenMatrix() const
{
    const ScreenAxis x(m_screenRect.min.x, m_screenRect.max.x, m_isXInverted);
    const ScreenAxis y(m_screenRect.min.y, m_screenRect.max.y, m_isYInverted);
    const double zScale = depthRange() ? 1.0 : -std::abs(y.scale);
    return {{{x.scale, 0, 0, x.origin}, {0, y.scale, 0, y.origin}, {0, 0, zScale, 0}, {0, 0, 0, 1}}};
}

PvGsDCRectDouble PvGsCamera::viewportDeviceCorners() const
{
    const ScreenAxis x(m_screenRect.min.x, m_screenRect.max.x, m_isXInverted);
    const ScreenAxis y(m_screenRect.min.y, m_screenRect.max.y, m_isYInverted);
    PvGeExtents2d fractions;
    fractions.comparingSet(m_viewport.min, m_viewport.max);
    return {{x.at(fractions.minPoint().x), y.at(fractions.minPoint().y)},
            {x.at(fractions.maxPoint().x), y.at(fractions.maxPoint().y)}};
}

PvGeMatrix3d PvGsCamera::projectionMatrix() const
{
    PvGeMatrix3d matrix = flatProjection();
    const PvGsDepthRange depth = projectedDepth(matrix);
    matrix(2, 2) = 1.0 / (depth.farZ - depth.nearZ);
    matrix(2, 3) = -depth.nearZ * matrix(2, 2);
    return centred(matrix * perspectiveMatrix() * rotationMatrix());
}

/// Fits the field into the viewport, and leaves Z alone.
PvGeMatrix3d PvGsCamera::flatProjection() const
{
    const PvGeVector2d field = rawField();
    const PvGePoint2d center = pvMidpoint(m_viewport.min, m_viewport.max);
    PvGeMatrix3d matrix = PvGeMatrix3d::translation({center.x, center.y, 0.0});
    matrix(0, 0) = m_viewport.size().x / safeToDivideBy(field.x);
    matrix(1, 1) = m_viewport.size().y / safeToDivideBy(field.y);
    return matrix;
}

PvGeMatrix3d PvGsCamera::centred(const PvGeMatrix3d& fromEye) const
{
    const bool isCentred = m_fieldCentre.x == 0 && m_fieldCentre.y == 0;
    return isCentred ? fromEye : fromEye * PvGeMatrix3d::translation({-m_fieldCentre.x, -m_fieldCentre.y, 0.0});
}

/// By quarter turns, which sines and cosines would not give exactly.
PvGeMatrix3d PvGsCamera::rotationMatrix() const
{
    PvGeVector3d x = PvGeVector3d::kXAxis;
    for (int degrees = rotation(); degrees > 0; degrees -= 90)
        x = {-x.y, x.x, 0.0};
    return PvGeMatrix3d::coordSystem({}, x, {-x.y, x.x, 0.0}, PvGeVector3d::kZAxis);
}

PvGsDepthRange PvGsCamera::projectedDepth(const PvGeMatrix3d& flat) const
{
    const std::optional<PvGsDepthRange> limits = depthRange();
    if (!limits) {
        // Z is then scaled as Y is.
        const double scale = flat(0, 0) < 0.0 ? -std::abs(flat(1, 1)) : flat(1, 1);
        return {.farZ = isNone(scale) ? 1.0 : 1.0 / scale, .nearZ = 0.0};
    }

    const std::optional<PvGsDepthRange> scene = sceneDepth();
    if (!scene)
        return {.farZ = 0.0, .nearZ = 1.0};

    // The size of what the view shows of the scene, where that has depth; else of the scene's box, or of the field
    // where the scene is a point.
    const double shownDepth = scene->nearZ - scene->farZ;
    const double size = shownDepth > 0.0 && isDepthInView() ? shownDepth : m_viewExtents.diagonal().length();
    const double margin = kDepthMarginShare * (size > 0.0 ? size : fieldSize());
    double farZ = scene->farZ - margin;
    double nearZ = scene->nearZ + margin;
    if (m_isBackClipped)
        farZ = std::max(farZ, m_backClip);
    if (m_isFrontClipped)
        nearZ = std::min(nearZ, m_frontClip);

    if (isPerspective()) {
        const auto projected = [this](double z) {
            const std::optional<PvGePoint3d> point = applyPerspective({0.0, 0.0, z});
            return point ? point->z : z;
        };
        const double focal = focalLength();
        // A scene that runs from before the eye to behind it, as a road that passes under it does, shows nothing
        // nearer to the eye than a share of the lens's length: a plane at the eye would spread the depth buffer over
        // millions of focal lengths, and leave the faces about the target a shared depth and their hidden edges shown.
        // Its far plane lies at infinity, whose depth the perspective takes to minus the lens's length: then neither
        // plane hangs on how closely the scene's box was measured, which for what is round or slanting reaches beyond
        // it.
        const bool passesTheEye = scene->nearZ >= focal && scene->farZ < focal;
        farZ = passesTheEye && !m_isBackClipped ? -focal : projected(farZ);
        // The margin takes the near plane no more than halfway to the eye from what lies nearest it: a margin before a
        // scene nearer the eye than that would take it to the eye, whose depth, sent towards infinity, leaves the scene
        // a sliver of the depth buffer.
        if (scene->nearZ < focal)
            nearZ = std::min(nearZ, scene->nearZ + (focal - scene->nearZ) / 2);
        nearZ = projected(std::min(nearZ, focal * (1.0 - (passesTheEye ? kNearestToTheEye : kPvEpsilon))));
        if (std::abs(nearZ - farZ) > kDeepestPerspective * std::abs(focal))
            nearZ = farZ + kCutBackPerspective * std::abs(focal);
    }

    farZ = std::clamp(farZ, limits->farZ, limits->nearZ);
    nearZ = std::clamp(nearZ, limits->farZ, limits->nearZ);
    if (farZ == nearZ)
        farZ -= std::max(std::abs(farZ), 1.0) * kPvEpsilon;
    return {farZ, nearZ};
}

std::optional<PvGsDepthRange> PvGsCamera::sceneDepth() const
{
    if (isDepthInView())
        return m_depthInView;
    if (!m_viewExtents.isValidExtents())
        return std::nullopt;
    // A far view's box was measured from the eye's origin, and keeps the digits of its depth there.
    const bool isMeasuredFromEye = isFarFromOrigin() && areExtentsFromEyeOrigin();
    PvGeExtents3d inEye = isMeasuredFromEye ? m_extentsFromOrigin : m_viewExtents;
    PvGeMatrix3d toEye = viewingMatrix();
    if (isMeasuredFromEye)
        toEye.setTranslation({});
    inEye.transformBy(toEye);
    return PvGsDepthRange{.farZ = inEye.minPoint().z, .nearZ = inEye.maxPoint().z};
}

bool PvGsCamera::isDepthInView() const
{
    return m_depthInView && m_depthInViewChange == m_changeCount;
}

PvGeMatrix3d PvGsCamera::perspectiveMatrix() const
{
    PvGeMatrix3d matrix;
    if (isPerspective()) {
        const double focal = focalLength();
        matrix(3, 2) = isNone(focal) ? -1.0 : -1.0 / focal;
    }
    return matrix;
}

std::optional<PvGePoint3d> PvGsCamera::applyPerspective(const PvGePoint3d& eyePoint) const
{
    if (!isPerspective() || eyePoint.z >= focalLength())
        return std::nullopt;
    return perspectiveMatrix() * eyePoint;
}

std::optional<PvGePoint3d> PvGsCamera::applyInversePerspective(const PvGePoint3d& point) const
{
    const double focal = focalLength();
    if (!isPerspective() || pvIsZero(focal + point.z, kPvEpsilon * std::abs(focal)))
        return std::nullopt;
    return point * (focal / (focal + point.z));
}

PvGePoint3d PvGsCamera::deviceToEye(const PvGePoint2d& devicePoint) const
{
    // Perspective leaves the plane of the target as it is.
    PvGeMatrix3d toDevice = centred(screenMatrix() * flatProjection() * rotationMatrix());
    toDevice(2, 2) = 1.0;
    const std::optional<PvGeMatrix3d> toEye = toDevice.tryInverse();
    return toEye ? *toEye * PvGePoint3d(devicePoint) : PvGePoint3d::kOrigin;
}

double PvGsCamera::foreshortening(const PvGePoint3d& point) const
{
    return isPerspective() ? std::abs(1.0 + perspectiveMatrix()(3, 2) * (viewingMatrix() * point).z) : 1.0;
}

bool PvGsCamera::showsDepthWithin(const PvGeExtents3d& box, double pixelsPerUnit) const
{
    if (!isPerspective() || !box.isValidExtents())
        return false;
    PvGeExtents3d inEye = box;
    inEye.transformBy(viewingMatrix());
    const double focal = focalLength();
    const double nearZ = inEye.maxPoint().z;
    const double farZ = inEye.minPoint().z;
    if (!(nearZ < focal))
        return true;
    // Perspective enlarges what lies at a depth z by focal / (focal - z) about the line of sight: the ends of a line
    // along it lie farthest apart at the box's side farthest from the line of sight.
    const double reach = std::max({std::abs(inEye.minPoint().x), std::abs(inEye.maxPoint().x),
                                   std::abs(inEye.minPoint().y), std::abs(inEye.maxPoint().y)});
    const double apart = reach * (focal / (focal - nearZ) - focal / (focal - farZ));
    return !(apart * pixelsPerUnit < kHalfPixel);
}

PvGeVector2d PvGsCamera::getNumPixelsInUnitSquare(const PvGePoint3d& point, bool withPerspective) const
{
    const PvGeVector2d pixels = viewportPixels();
    const PvGeVector2d field = rawField();
    const PvGeVector2d density(pixels.x / std::abs(safeToDivideBy(field.x)),
                               pixels.y / std::abs(safeToDivideBy(field.y)));
    return withPerspective ? density / foreshortening(point) : density;
}

double PvGsCamera::linetypeDetailLength() const
{
    const PvGeVector2d density = getNumPixelsInUnitSquare({}, false);
    const double finest = std::max(density.x, density.y);
    return finest == 0.0 ? 0.0 : kFinestPatternPixels / finest;
}

/// The field of such a picture is as wide or as high as `size`, and larger the other way. A picture has a pixel each
/// way at least.
double PvGsCamera::fittedLinetypeDetailLength(const PvGeVector2d& size, const PvGeVector2d& pixels)
{
    return kFinestPatternPixels * fittedPixelSize(size, pixels);
}

double PvGsCamera::fittedPixelSize(const PvGeVector2d& size, const PvGeVector2d& pixels)
{
    return std::max(std::abs(size.x) / std::max(pixels.x, 1.0), std::abs(size.y) / std::max(pixels.y, 1.0));
}
