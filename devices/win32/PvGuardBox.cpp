#include "devices/win32/PvGuardBox.h"

#include "kernel/geometry/PvGeBoxCrossing.h"

#include <algorithm>
#include <cmath>

namespace {

/// What a picture's window reaches beyond it: this share of its larger side, and this many pixels more.
constexpr double kWindowShare = 0.125;
constexpr double kWindowPixels = 64.0;

} // namespace

void PvGuardBox::snapOnto(PvGePoint3d& point, PvGeBoxSide side) const
{
    switch (side) {
    case PvGeBoxSide::Left: point.x = xMin; break;
    case PvGeBoxSide::Right: point.x = xMax; break;
    case PvGeBoxSide::Bottom: point.y = yMin; break;
    case PvGeBoxSide::Top: point.y = yMax; break;
    case PvGeBoxSide::None: break;
    }
    point.x = std::clamp(point.x, xMin, xMax);
    point.y = std::clamp(point.y, yMin, yMax);
}

bool PvGuardBox::clip(PvGePoint3d& from, PvGePoint3d& to) const
{
    const PvGePoint3d start = from;
    const PvGeVector3d along = to - start;
    const std::optional<PvGeBoxCrossing> crossing = pvGeCrossBox(start, along, xMin, yMin, xMax, yMax, 0.0, 1.0);
    if (!crossing)
        return false;
    // A point far out, moved back by most of the way to the other, keeps the rounding of its own size: the side that
    // cut it is where it now lies.
    if (crossing->firstSide != PvGeBoxSide::None) {
        from = start + along * crossing->first;
        snapOnto(from, crossing->firstSide);
    }
    if (crossing->lastSide != PvGeBoxSide::None) {
        to = start + along * crossing->last;
        snapOnto(to, crossing->lastSide);
    }
    return true;
}

double PvViewGuard::depthScale(const PvGePoint3d& p) const
{
    return 1.0 - p.z / *focalLength;
}

bool PvViewGuard::containsInPerspective(const PvGePoint3d& p) const
{
    const double scale = depthScale(p);
    return scale >= kNearestDepthScale && box.contains({p.x / scale, p.y / scale, p.z});
}

bool PvViewGuard::clip(PvGePoint3d& from, PvGePoint3d& to) const
{
    if (!focalLength)
        return box.clip(from, to);
    if (!cutAtNearPlane(from, to))
        return false;
    const double fromScale = depthScale(from);
    const double toScale = depthScale(to);
    const PvGePoint3d start(from.x / fromScale, from.y / fromScale, 0.0);
    const PvGePoint3d end(to.x / toScale, to.y / toScale, 0.0);
    const std::optional<PvGeBoxCrossing> crossing =
        pvGeCrossBox(start, end - start, box.xMin, box.yMin, box.xMax, box.yMax, 0.0, 1.0);
    if (!crossing)
        return false;
    // The projection keeps a line a line, but not its spacing: a point a share of the way along the projected segment
    // lies this share of the way along the segment itself. Each cut is reckoned from the nearer end, and set onto the
    // side that cut it as the box sets its own.
    const PvGePoint3d segmentFrom = from;
    const PvGePoint3d segmentTo = to;
    const auto cutAt = [&](double share, PvGeBoxSide side) {
        const double along = share * fromScale / (share * fromScale + (1.0 - share) * toScale);
        PvGePoint3d cut = along <= 0.5 ? segmentFrom + (segmentTo - segmentFrom) * along
                                       : segmentTo + (segmentFrom - segmentTo) * (1.0 - along);
        const double scale = depthScale(cut);
        PvGePoint3d projected(cut.x / scale, cut.y / scale, 0.0);
        box.snapOnto(projected, side);
        cut.x = projected.x * scale;
        cut.y = projected.y * scale;
        return cut;
    };
    if (crossing->firstSide != PvGeBoxSide::None)
        from = cutAt(crossing->first, crossing->firstSide);
    if (crossing->lastSide != PvGeBoxSide::None)
        to = cutAt(crossing->last, crossing->lastSide);
    return true;
}

bool PvViewGuard::cutAtNearPlane(PvGePoint3d& from, PvGePoint3d& to) const
{
    const double fromScale = depthScale(from);
    const double toScale = depthScale(to);
    // Written so that a NaN leaves nothing.
    if (!(fromScale >= kNearestDepthScale) && !(toScale >= kNearestDepthScale))
        return false;
    if (fromScale >= kNearestDepthScale && toScale >= kNearestDepthScale)
        return true;
    const double along = (fromScale - kNearestDepthScale) / (fromScale - toScale);
    PvGePoint3d& behind = fromScale < kNearestDepthScale ? from : to;
    behind = from + (to - from) * along;
    behind.z = *focalLength * (1.0 - kNearestDepthScale);
    return std::isfinite(behind.x) && std::isfinite(behind.y);
}

void PvGuardBox::clipLoop(PvArray<PvGePoint3d>& loop) const
{
    PvArray<PvGePoint3d> next;
    const auto against = [&](auto inside, auto cross) {
        next.clear();
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const PvGePoint3d& a = loop[i];
            const PvGePoint3d& b = loop[(i + 1) % loop.size()];
            if (inside(a)) {
                next.push_back(a);
                if (!inside(b))
                    next.push_back(cross(a, b));
            } else if (inside(b)) {
                next.push_back(cross(a, b));
            }
        }
        loop.swap(next);
    };
    const auto atX = [](double x) {
        return [x](const PvGePoint3d& a, const PvGePoint3d& b) {
            PvGePoint3d cut = a + (b - a) * ((x - a.x) / (b.x - a.x));
            cut.x = x;
            return cut;
        };
    };
    const auto atY = [](double y) {
        return [y](const PvGePoint3d& a, const PvGePoint3d& b) {
            PvGePoint3d cut = a + (b - a) * ((y - a.y) / (b.y - a.y));
            cut.y = y;
            return cut;
        };
    };
    against([&](const PvGePoint3d& p) { return p.x >= xMin; }, atX(xMin));
    against([&](const PvGePoint3d& p) { return p.x <= xMax; }, atX(xMax));
    against([&](const PvGePoint3d& p) { return p.y >= yMin; }, atY(yMin));
    against([&](const PvGePoint3d& p) { return p.y <= yMax; }, atY(yMax));
}

std::uint32_t PvGuardCutCorner::colorOf(const std::array<std::uint32_t, 3>& colors) const
{
    std::uint32_t blend = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        double channel = 0;
        for (std::size_t i = 0; i < colors.size(); ++i)
            channel += shares[i] * static_cast<double>((colors[i] >> shift) & 0xFF);
        blend |= static_cast<std::uint32_t>(std::clamp(std::lround(channel), 0L, 255L)) << shift;
    }
    return blend;
}

void PvGuardBox::clipTriangle(std::span<const PvGePoint3d, 3> corners, PvArray<PvGuardCutCorner>& polygon) const
{
    PvViewGuard{.box = *this}.clipTriangle(corners, polygon);
}

void PvViewGuard::clipTriangle(std::span<const PvGePoint3d, 3> corners, PvArray<PvGuardCutCorner>& polygon) const
{
    polygon.clear();
    polygon.push_back({corners[0], {1.0, 0.0, 0.0}});
    polygon.push_back({corners[1], {0.0, 1.0, 0.0}});
    polygon.push_back({corners[2], {0.0, 0.0, 1.0}});
    PvArray<PvGuardCutCorner> next;
    // Each side is a plane, on whose inside `inward` is not negative; it cuts what the sides before it left. A side of
    // a parallel view's box sets what it cuts onto it exactly.
    const auto against = [&](auto inward, double PvGePoint3d::*snappedAxis, double side) {
        const auto cut = [&](const PvGuardCutCorner& a, const PvGuardCutCorner& b) {
            const double fromA = inward(a.point);
            const double along = fromA / (fromA - inward(b.point));
            PvGuardCutCorner between{a.point + (b.point - a.point) * along, {}};
            if (snappedAxis)
                between.point.*snappedAxis = side;
            for (std::size_t i = 0; i < between.shares.size(); ++i)
                between.shares[i] = a.shares[i] + (b.shares[i] - a.shares[i]) * along;
            return between;
        };
        next.clear();
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const PvGuardCutCorner& a = polygon[i];
            const PvGuardCutCorner& b = polygon[(i + 1) % polygon.size()];
            const bool aIn = inward(a.point) >= 0.0, bIn = inward(b.point) >= 0.0;
            if (aIn)
                next.push_back(a);
            if (aIn != bIn)
                next.push_back(cut(a, b));
        }
        polygon.swap(next);
    };
    if (!focalLength) {
        against([&](const PvGePoint3d& p) { return p.x - box.xMin; }, &PvGePoint3d::x, box.xMin);
        against([&](const PvGePoint3d& p) { return box.xMax - p.x; }, &PvGePoint3d::x, box.xMax);
        against([&](const PvGePoint3d& p) { return p.y - box.yMin; }, &PvGePoint3d::y, box.yMin);
        against([&](const PvGePoint3d& p) { return box.yMax - p.y; }, &PvGePoint3d::y, box.yMax);
        return;
    }
    // In perspective the sides are planes through the eye, where the depth scale is 0, and the box's sides in the
    // target's plane, where it is 1; the near plane cuts first.
    against([&](const PvGePoint3d& p) { return depthScale(p) - kNearestDepthScale; }, nullptr, 0.0);
    against([&](const PvGePoint3d& p) { return p.x - box.xMin * depthScale(p); }, nullptr, 0.0);
    against([&](const PvGePoint3d& p) { return box.xMax * depthScale(p) - p.x; }, nullptr, 0.0);
    against([&](const PvGePoint3d& p) { return p.y - box.yMin * depthScale(p); }, nullptr, 0.0);
    against([&](const PvGePoint3d& p) { return box.yMax * depthScale(p) - p.y; }, nullptr, 0.0);
}

std::optional<PvGeExtents2d> pvPictureInEye(const PvGeMatrix3d& eyeToPixels, double width, double height)
{
    // In the plane of the picture: x and y of the pixels from x and y of the eye alone, whatever the depth.
    const bool isAffine = eyeToPixels(3, 0) == 0.0 && eyeToPixels(3, 1) == 0.0 && eyeToPixels(3, 2) == 0.0 &&
                          eyeToPixels(0, 2) == 0.0 && eyeToPixels(1, 2) == 0.0;
    const double a = eyeToPixels(0, 0), b = eyeToPixels(0, 1), c = eyeToPixels(1, 0), d = eyeToPixels(1, 1);
    const double determinant = a * d - b * c;
    if (!isAffine || !(width > 0.0 && height > 0.0) || !std::isnormal(determinant))
        return std::nullopt;
    const double margin = kWindowShare * std::max(width, height) + kWindowPixels;
    PvGeExtents2d window;
    for (const double x : {-margin, width + margin}) {
        for (const double y : {-margin, height + margin}) {
            const double dx = x - eyeToPixels(0, 3);
            const double dy = y - eyeToPixels(1, 3);
            const PvGePoint2d corner((d * dx - b * dy) / determinant, (a * dy - c * dx) / determinant);
            if (!std::isfinite(corner.x) || !std::isfinite(corner.y))
                return std::nullopt;
            window.addPoint(corner);
        }
    }
    return window;
}
