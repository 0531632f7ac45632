#include "kernel/db/entities/hatch/PvDbHatchGradient.h"

#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/polygons/PvGeTriangulation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr PvStringView kInvertedPrefix = u"INV";

struct NamedKind {
    PvStringView name;
    PvDbHatchGradient::Kind kind;
};

constexpr NamedKind kKinds[] = {
    {u"SPHERICAL", PvDbHatchGradient::Kind::kSpherical}, {u"HEMISPHERICAL", PvDbHatchGradient::Kind::kHemispherical},
    {u"CURVED", PvDbHatchGradient::Kind::kCurved},       {u"LINEAR", PvDbHatchGradient::Kind::kLinear},
    {u"CYLINDER", PvDbHatchGradient::Kind::kCylinder},
};

/// The weights by which the eye tells colours apart, and the differences it notices: at a midpoint, and between
/// the ends of an edge.
constexpr int kRedWeight = 30, kGreenWeight = 59, kBlueWeight = 11;
constexpr int kVisibleMidpointError = 3000;
constexpr int kVisibleEndDifference = 30000;
/// Triangles whose first edge is shorter than this, or which are flatter than this with an edge to cut, are left out.
constexpr double kDegenerateLength = 1e-6;
/// Each triangle of the boundary may become this many entries of the face list before the gradient gives up.
constexpr double kEntriesPerFaceEntry = 5.0;

PvDbHatchGradient::Rgb rgbOf(const PvCmColor& color)
{
    std::uint32_t rgb = 0;
    if (color.isByColor())
        rgb = color.entityColor().rgb();
    else if (color.isByACI())
        rgb = PvCmEntityColor::aciToRgb(color.colorIndex());
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

PvGePoint2d rotatedAbout(const PvGePoint2d& point, const PvGePoint2d& center, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const PvGeVector2d v = point - center;
    return center + PvGeVector2d(c * v.x - s * v.y, s * v.x + c * v.y);
}

/// The middle of an edge, the same to the bit whichever end it is measured from.
PvGePoint2d middleOf(const PvGePoint2d& a, const PvGePoint2d& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

/// A triangle on its way to the shell, with the visibility of its edge from each corner to the next.
struct ShadedTriangle {
    std::array<std::int32_t, 3> corners;
    std::array<PvGiVisibility, 3> edges;
};

bool isOnLine(const PvGePoint2d& point, const PvGePoint2d& from, const PvGePoint2d& to)
{
    const PvGeVector2d along = to - from;
    const PvGeVector2d off = point - from;
    return std::abs(along.x * off.y - along.y * off.x) <= kDegenerateLength * along.length();
}

int visibleDifference(PvCmEntityColor a, PvCmEntityColor b)
{
    const auto channel = [](PvCmEntityColor color, int shift) {
        return static_cast<int>((color.rgb() >> shift) & 0xff);
    };
    const int dr = channel(a, 16) - channel(b, 16);
    const int dg = channel(a, 8) - channel(b, 8);
    const int db = channel(a, 0) - channel(b, 0);
    return kRedWeight * dr * dr + kGreenWeight * dg * dg + kBlueWeight * db * db;
}

PvCmEntityColor meanColor(PvCmEntityColor a, PvCmEntityColor b)
{
    const std::uint32_t x = a.rgb(), y = b.rgb();
    std::uint32_t mean = 0;
    for (const int shift : {16, 8, 0})
        mean |= ((((x >> shift) & 0xff) + ((y >> shift) & 0xff)) / 2) << shift;
    return PvCmEntityColor::fromRgb(mean);
}

} // namespace

PvDbHatchGradient::Kind PvDbHatchGradient::kindOf(PvStringView name, bool* inverted)
{
    const bool hasPrefix =
        name.size() >= kInvertedPrefix.size() && name.substr(0, kInvertedPrefix.size()) == kInvertedPrefix;
    if (inverted)
        *inverted = hasPrefix;
    const PvStringView rest = hasPrefix ? name.substr(kInvertedPrefix.size()) : name;
    for (const NamedKind& entry : kKinds) {
        if (entry.name == rest)
            return entry.kind;
    }
    return Kind::kNone;
}

std::optional<PvDbHatchGradient> PvDbHatchGradient::fromHatch(PvStringView name, double angle, double shift,
                                                              std::span<const PvCmColor> colors)
{
    bool inverted = false;
    const Kind kind = kindOf(name, &inverted);
    if (kind == Kind::kNone || colors.size() < 2)
        return std::nullopt;
    return PvDbHatchGradient(kind, inverted, angle, shift, rgbOf(colors[0]), rgbOf(colors[1]));
}

PvGeExtents2d PvDbHatchGradient::measuringBox(const PvGeExtents2d& box) const
{
    if (m_kind <= Kind::kHemispherical || std::abs(m_angle) <= 1e-10 || !box.isValidExtents())
        return box;
    const PvGePoint2d center = box.center();
    const PvGePoint2d lo = box.minPoint(), hi = box.maxPoint();
    PvGeExtents2d turned;
    for (const PvGePoint2d& corner : {lo, PvGePoint2d(hi.x, lo.y), hi, PvGePoint2d(lo.x, hi.y)})
        turned.addPoint(rotatedAbout(corner, center, m_angle));
    return turned;
}

double PvDbHatchGradient::valueAt(const PvGeExtents2d& box, const PvGePoint2d& point) const
{
    const PvGePoint2d lo = box.minPoint(), hi = box.maxPoint();
    const PvGePoint2d mid = box.center();
    const double w = hi.x - lo.x, h = hi.y - lo.y;
    const double a = m_angle, s = m_shift;
    const PvGePoint2d turned = rotatedAbout(point, mid, -a);
    const auto rotate = [](const PvGeVector2d& v, double angle) {
        return PvGeVector2d(v.x * std::cos(angle) - v.y * std::sin(angle),
                            v.x * std::sin(angle) + v.y * std::cos(angle));
    };
    const auto ratio = [](double part, double whole) { return whole > 0 ? part / whole : 0.0; };
    double f = 0;
    switch (m_kind) {
    case Kind::kSpherical: {
        const double c = std::max(w, h);
        const double radius = (std::sin(2 * a) / 4 + 1) * c / 2;
        const PvGePoint2d q = point + rotate({s / 2, -s / 2}, a) * radius;
        f = std::sin(ratio(radius - mid.distanceTo(q), radius) * kPvHalfPi);
        break;
    }
    case Kind::kHemispherical: {
        const double c = (w + h) / 2;
        const PvGeVector2d o =
            std::abs(s) <= 1e-10 ? rotate({0, -h / 2}, a) : rotate({1, 0}, a - 3 * kPvPi / 4) * (c / 2);
        f = std::sin(ratio(c - (mid + o).distanceTo(point), c) * kPvHalfPi);
        break;
    }
    case Kind::kCurved: f = ratio(h - (turned.y - lo.y), h); break;
    case Kind::kLinear: f = ratio(s * w / 4 + turned.x - lo.x, w); break;
    case Kind::kCylinder: {
        const double c = w / 2;
        const double x = turned.x + s * c / 2;
        const double k = x < (lo.x + hi.x) / 2 ? 1 - s / 2 : 1 + s / 2;
        f = std::sin((1 - ratio(std::abs(x - lo.x - c), c * k)) * kPvHalfPi);
        break;
    }
    case Kind::kNone: break;
    }
    f = std::clamp(std::isfinite(f) ? f : 0.0, 0.0, 1.0);
    return m_inverted ? 1 - f : f;
}

PvCmEntityColor PvDbHatchGradient::interpolate(double t) const
{
    const auto mix = [t](std::uint8_t first, std::uint8_t second) {
        return static_cast<std::uint8_t>(std::floor((1 - t) * first + t * second + 0.5));
    };
    return PvCmEntityColor(mix(m_first.red, m_second.red), mix(m_first.green, m_second.green),
                           mix(m_first.blue, m_second.blue));
}

PvCmEntityColor PvDbHatchGradient::colorAt(const PvGeExtents2d& box, const PvGePoint2d& point) const
{
    return interpolate(valueAt(box, point));
}

std::optional<PvHatchShell> PvDbHatchGradient::shade(const PvGeTriangulation& triangles, double deviation,
                                                     std::size_t limit) const
{
    const double budget = std::round(kEntriesPerFaceEntry * 4.0 * static_cast<double>(triangles.triangles.size()));
    if (budget > static_cast<double>(limit))
        return std::nullopt;

    PvGeExtents2d box;
    for (const PvGePoint2d& point : triangles.points)
        box.addPoint(point);
    box = measuringBox(box);

    PvHatchShell shell;
    shell.vertices.reserve(triangles.points.size());
    shell.colors.reserve(triangles.points.size());
    const auto addVertex = [&](const PvGePoint2d& point) {
        shell.vertices.push_back({point.x, point.y, 0.0});
        shell.colors.push_back(colorAt(box, point));
        return static_cast<std::int32_t>(shell.vertices.size() - 1);
    };
    for (const PvGePoint2d& point : triangles.points)
        addVertex(point);
    const auto planar = [&](std::int32_t index) { return shell.vertices[index].convert2d(); };
    const auto write = [&](const ShadedTriangle& triangle) {
        shell.faceList.push_back(3);
        for (const std::int32_t corner : triangle.corners)
            shell.faceList.push_back(corner);
        for (const PvGiVisibility edge : triangle.edges)
            shell.edgeVisibility.push_back(edge);
    };

    // A linear gradient is exact across any triangle; the others are cut where the colour bends: across the edges
    // whose middles are off, or whose ends are far apart, in colour. Each half of a cut edge keeps what the edge was;
    // the cuts themselves lie inside the fill.
    constexpr PvGiVisibility kCut = PvGiVisibility::Invisible;
    PvArray<ShadedTriangle> work;
    for (const PvGeTriangle& triangle : triangles.triangles)
        work.push_back({triangle.corners, pvHatchEdgeVisibility(triangle)});
    while (!work.empty()) {
        const ShadedTriangle shaded = work.back();
        work.pop_back();
        const std::array<std::int32_t, 3>& t = shaded.corners;
        const std::array<PvGiVisibility, 3>& f = shaded.edges;
        if (m_kind == Kind::kLinear || shell.faceList.size() + 4 * work.size() >= limit) {
            write(shaded);
            continue;
        }
        std::array<bool, 3> marked{};
        std::array<double, 3> lengths{};
        std::array<PvGePoint2d, 3> middles;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t[k], b = t[(k + 1) % 3];
            middles[k] = middleOf(planar(a), planar(b));
            const PvCmEntityColor middle = colorAt(box, middles[k]);
            marked[k] =
                visibleDifference(middle, meanColor(shell.colors[a], shell.colors[b])) > kVisibleMidpointError ||
                visibleDifference(shell.colors[a], shell.colors[b]) > kVisibleEndDifference;
            lengths[k] = planar(a).distanceTo(planar(b));
        }
        if (lengths[0] < kDegenerateLength)
            continue;
        // A sliver shows no colour of its own, and cut it would only give slivers; left out, it would open a crack
        // between the triangles on either side of it.
        if (isOnLine(planar(t[2]), planar(t[0]), planar(t[1]))) {
            write(shaded);
            continue;
        }
        // Whether an edge is cut depends on the edge alone, so that the triangle beside it cuts it too: a middle
        // that one of them left out would open a crack between them.
        std::array<bool, 3> cut{};
        for (int k = 0; k < 3; ++k)
            cut[k] = marked[k] && lengths[k] > deviation;
        const auto next = [](int k, int step) { return (k + step) % 3; };
        switch (std::ranges::count(cut, true)) {
        case 0: write(shaded); break;
        case 1: {
            const int k = static_cast<int>(std::ranges::find(cut, true) - cut.begin());
            const std::int32_t m = addVertex(middles[k]);
            work.push_back({{m, t[next(k, 2)], t[k]}, {kCut, f[next(k, 2)], f[k]}});
            work.push_back({{m, t[next(k, 1)], t[next(k, 2)]}, {f[k], f[next(k, 1)], kCut}});
            break;
        }
        case 2: {
            // Cut off the corner between the two edges, and the rest across its shorter diagonal.
            const int k = cut[0] && cut[1] ? 0 : cut[1] && cut[2] ? 1 : 2;
            const std::int32_t a = t[k], b = t[next(k, 1)], c = t[next(k, 2)];
            const PvGiVisibility ab = f[k], bc = f[next(k, 1)], ca = f[next(k, 2)];
            const std::int32_t ma = addVertex(middles[k]);
            const std::int32_t mc = addVertex(middles[next(k, 1)]);
            work.push_back({{b, mc, ma}, {bc, kCut, ab}});
            if (planar(a).distanceTo(planar(mc)) <= planar(ma).distanceTo(planar(c))) {
                work.push_back({{a, ma, mc}, {ab, kCut, kCut}});
                work.push_back({{a, mc, c}, {kCut, bc, ca}});
            } else {
                work.push_back({{ma, mc, c}, {kCut, bc, kCut}});
                work.push_back({{ma, c, a}, {kCut, ca, ab}});
            }
            break;
        }
        default: {
            const std::array<std::int32_t, 3> m = {addVertex(middles[0]), addVertex(middles[1]), addVertex(middles[2])};
            const PvGePoint2d p0 = planar(t[0]);
            const std::int32_t g = addVertex(p0 + (middles[1] - p0) * (2.0 / 3.0));
            for (int j = 0; j < 3; ++j) {
                work.push_back({{t[j], m[j], g}, {f[j], kCut, kCut}});
                work.push_back({{t[j], m[next(j, 2)], g}, {f[next(j, 2)], kCut, kCut}});
            }
            break;
        }
        }
    }
    return shell;
}
