#include "devices/win32/PvGuardBox.h"

#include <algorithm>
#include <cmath>

namespace {

/// What a picture's window reaches beyond it: this share of its larger side, and this many pixels more.
constexpr double kWindowShare = 0.125;
constexpr double kWindowPixels = 64.0;

/// The side of the box that cut an end of a segment.
enum class Side { Left, Right, Bottom, Top, None };

} // namespace

bool PvGuardBox::clip(PvGePoint3d& from, PvGePoint3d& to) const
{
    double t0 = 0.0;
    double t1 = 1.0;
    Side firstSide = Side::None;
    Side lastSide = Side::None;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    // Written so that a NaN, which fails every comparison, leaves nothing inside.
    const auto edge = [&](double p, double q, Side side) {
        if (p == 0.0)
            return q >= 0.0;
        const double r = q / p;
        if (p < 0.0) {
            if (!(r <= t1))
                return false;
            if (r > t0) {
                t0 = r;
                firstSide = side;
            }
        } else {
            if (!(r >= t0))
                return false;
            if (r < t1) {
                t1 = r;
                lastSide = side;
            }
        }
        return true;
    };
    if (!edge(-dx, from.x - xMin, Side::Left) || !edge(dx, xMax - from.x, Side::Right) ||
        !edge(-dy, from.y - yMin, Side::Bottom) || !edge(dy, yMax - from.y, Side::Top))
        return false;
    // A point far out, moved back by most of the way to the other, keeps the rounding of its own size: the side that
    // cut it is where it now lies.
    const auto onSide = [&](PvGePoint3d& point, Side side) {
        switch (side) {
        case Side::Left: point.x = xMin; break;
        case Side::Right: point.x = xMax; break;
        case Side::Bottom: point.y = yMin; break;
        case Side::Top: point.y = yMax; break;
        case Side::None: break;
        }
        point.x = std::clamp(point.x, xMin, xMax);
        point.y = std::clamp(point.y, yMin, yMax);
    };
    const PvGePoint3d start = from;
    const PvGeVector3d along = to - start;
    if (firstSide != Side::None) {
        from = start + along * t0;
        onSide(from, firstSide);
    }
    if (lastSide != Side::None) {
        to = start + along * t1;
        onSide(to, lastSide);
    }
    return true;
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
