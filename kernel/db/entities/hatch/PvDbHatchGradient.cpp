#include "kernel/db/entities/hatch/PvDbHatchGradient.h"

#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/polygons/PvGeTriangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
/// Triangles thinner than this, for fills of a unit or more, and as much smaller for smaller fills, are slivers: they
/// are not cut themselves, but meet every cut that their neighbours make.
constexpr double kDegenerateLength = 1e-6;
/// Each triangle of the boundary may become this many entries of the face list before the gradient gives up.
constexpr double kEntriesPerFaceEntry = 5.0;
/// A fill of more triangles than this is shaded cut into this many cells across and as many up.
constexpr std::size_t kTrianglesShadedWhole = 256;
constexpr int kShadedCellsAcross = 16;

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

bool isSamePoint(const PvGePoint2d& a, const PvGePoint2d& b)
{
    return a.x == b.x && a.y == b.y;
}

double largestSide(const PvGeExtents2d& box)
{
    if (!box.isValidExtents())
        return 0.0;
    const PvGeVector2d diagonal = box.maxPoint() - box.minPoint();
    return std::max(diagonal.x, diagonal.y);
}

/// Whether some corner of the triangle lies within `width` of the line through the other two: where its longest
/// edge is, twice its area is no more than that edge's length times the width.
bool isThinnerThan(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c, double width)
{
    const PvGeVector2d ab = b - a, ac = c - a;
    const double longest = std::max({ab.length(), ac.length(), (c - b).length()});
    return std::abs(ab.x * ac.y - ab.y * ac.x) <= width * longest;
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

namespace {

/// The shell of a gradient fill as its triangles are cut where the colour bends: across the edges whose middles are
/// off, or whose ends are far apart, in colour, down to the deviation. Whether an edge is cut depends on its ends
/// alone, so that the triangles on both sides of it cut it alike: a middle that one of them left out would open a
/// crack between them, and a device that rounds the corners of each apart a pinhole. Each half of a cut edge keeps
/// what the edge was; the cuts themselves lie inside the fill.
class GradientShell
{
public:
    static constexpr PvGiVisibility kCut = PvGiVisibility::Invisible;

    GradientShell(const PvDbHatchGradient& gradient, const PvGeExtents2d& box, double deviation)
        : m_gradient(gradient), m_box(box), m_deviation(deviation)
    {}

    std::int32_t addVertex(const PvGePoint2d& point)
    {
        m_shell.vertices.push_back({point.x, point.y, 0.0});
        m_shell.colors.push_back(m_gradient.colorAt(m_box, point));
        return static_cast<std::int32_t>(m_shell.vertices.size() - 1);
    }
    std::int32_t addMiddle(std::int32_t from, std::int32_t to)
    {
        m_shortestCut = std::min(m_shortestCut, at(from).distanceTo(at(to)));
        return addVertex(middleOf(at(from), at(to)));
    }
    /// The length of the shortest edge cut so far.
    double shortestCut() const { return m_shortestCut; }
    PvGePoint2d at(std::int32_t index) const { return m_shell.vertices[index].convert2d(); }
    std::size_t entries() const { return m_shell.faceList.size(); }

    bool isCut(std::int32_t from, std::int32_t to) const
    {
        const PvGePoint2d a = at(from), b = at(to);
        const PvGePoint2d middle = middleOf(a, b);
        if (!(a.distanceTo(b) > m_deviation) || isSamePoint(middle, a) || isSamePoint(middle, b))
            return false;
        const PvCmEntityColor ends[] = {m_shell.colors[from], m_shell.colors[to]};
        return visibleDifference(m_gradient.colorAt(m_box, middle), meanColor(ends[0], ends[1])) >
                   kVisibleMidpointError ||
               visibleDifference(ends[0], ends[1]) > kVisibleEndDifference;
    }

    void write(const ShadedTriangle& triangle)
    {
        m_shell.faceList.push_back(3);
        for (const std::int32_t corner : triangle.corners)
            m_shell.faceList.push_back(corner);
        for (const PvGiVisibility edge : triangle.edges)
            m_shell.edgeVisibility.push_back(edge);
    }

    /// A sliver, whose halves would only be slivers again, is not cut itself but meets every cut of its neighbours:
    /// it is zipped up from one end of its longest edge to the other, between that edge and the two others, so that
    /// each piece joins corners side by side along it, and a device that draws a sliver as a line draws each stretch
    /// of it in the colours that the neighbours have there.
    void writeSliver(const ShadedTriangle& triangle)
    {
        if (!outline(triangle)) {
            write(triangle);
            return;
        }
        const auto length = [&](int k) {
            return at(triangle.corners[k]).distanceTo(at(triangle.corners[(k + 1) % 3]));
        };
        int longest = 0;
        for (int k = 1; k < 3; ++k)
            longest = length(k) > length(longest) ? k : longest;
        const PvGePoint2d from = at(triangle.corners[longest]);
        const PvGeVector2d along = at(triangle.corners[(longest + 1) % 3]) - from;
        const auto reach = [&](std::size_t i) { return (at(m_ring[i]) - from).dotProduct(along); };
        const std::size_t start = m_starts[longest], end = m_starts[(longest + 1) % 3];
        // The pieces cut off so far leave the outline from g on to f.
        std::size_t f = after(start), g = before(start);
        write({{m_ring[g], m_ring[start], m_ring[f]}, {m_sides[g], m_sides[start], kCut}});
        for (std::size_t left = m_ring.size() - 1; left > 3; --left) {
            if (f != end && reach(after(f)) <= reach(before(g))) {
                write({{m_ring[g], m_ring[f], m_ring[after(f)]}, {kCut, m_sides[f], kCut}});
                f = after(f);
            } else {
                write({{m_ring[before(g)], m_ring[g], m_ring[f]}, {m_sides[before(g)], kCut, kCut}});
                g = before(g);
            }
        }
        write({{m_ring[g], m_ring[f], m_ring[after(f)]}, {kCut, m_sides[f], m_sides[after(f)]}});
    }

    void reserve(std::size_t vertices)
    {
        m_shell.vertices.reserve(vertices);
        m_shell.colors.reserve(vertices);
    }
    PvHatchShell take() { return std::move(m_shell); }

private:
    /// The outline of a triangle through every corner that its neighbours give its edges, each piece of an edge
    /// keeping what the edge was; whether it has more than its own three.
    bool outline(const ShadedTriangle& triangle)
    {
        m_ring.clear();
        m_sides.clear();
        for (int k = 0; k < 3; ++k) {
            m_starts[k] = m_ring.size();
            m_ring.push_back(triangle.corners[k]);
            appendCuts(triangle.corners[k], triangle.corners[(k + 1) % 3]);
            m_sides.resize(m_ring.size(), triangle.edges[k]);
        }
        return m_ring.size() > 3;
    }

    /// The corners that the triangles beside an edge give it, in order from `from` and without its ends: its middle
    /// where it is cut, and theirs where its halves are, as the cutting goes on on the other side.
    void appendCuts(std::int32_t from, std::int32_t to)
    {
        m_pieces.push_back({from, to});
        while (!m_pieces.empty()) {
            const auto [a, b] = m_pieces.back();
            m_pieces.pop_back();
            if (isCut(a, b)) {
                const std::int32_t m = addMiddle(a, b);
                m_pieces.push_back({m, b});
                m_pieces.push_back({a, m});
            } else if (b != to) {
                m_ring.push_back(b);
            }
        }
    }

    std::size_t after(std::size_t i) const { return (i + 1) % m_ring.size(); }
    std::size_t before(std::size_t i) const { return (i + m_ring.size() - 1) % m_ring.size(); }

    const PvDbHatchGradient& m_gradient;
    const PvGeExtents2d m_box;
    const double m_deviation;
    PvHatchShell m_shell;
    double m_shortestCut = std::numeric_limits<double>::infinity();
    /// The outline of the triangle being written, the visibility of each of its pieces, and where each edge starts.
    PvArray<std::int32_t> m_ring;
    PvArray<PvGiVisibility> m_sides;
    std::array<std::size_t, 3> m_starts{};
    PvArray<std::array<std::int32_t, 2>> m_pieces;
};

} // namespace

std::optional<PvHatchShell> PvDbHatchGradient::shade(std::span<const PvGeRing> rings, const PvGeTriangulation& fill,
                                                     double deviation, std::size_t limit) const
{
    if (m_kind == Kind::kLinear || fill.triangles.size() <= kTrianglesShadedWhole)
        return shade(fill, deviation, limit);
    // A cell too tangled to cut gives no triangles, which would leave a hole in the fill: the whole is shaded instead.
    const PvGeTriangulation cells = pvgeTriangulateRingsInCells(rings, kShadedCellsAcross);
    if (!cells.isComplete)
        return shade(fill, deviation, limit);
    return shade(cells, fill.triangles.size(), deviation, limit);
}

std::optional<PvHatchShell> PvDbHatchGradient::shade(const PvGeTriangulation& triangles, std::size_t fillTriangles,
                                                     double deviation, std::size_t limit) const
{
    const double budget = std::round(kEntriesPerFaceEntry * 4.0 * static_cast<double>(fillTriangles));
    if (budget > static_cast<double>(limit))
        return std::nullopt;

    PvGeExtents2d box;
    for (const PvGePoint2d& point : triangles.points)
        box.addPoint(point);
    // No edge is longer than the box's diagonal: at that deviation nothing is cut.
    const double uncut = box.isValidExtents() ? box.diagonal().length() : 0.0;
    for (double finest = deviation;;) {
        double shortestCut = 0.0;
        if (std::optional<PvHatchShell> shell = shadeWithin(triangles, box, finest, limit, shortestCut))
            return shell;
        if (!(finest < uncut))
            return std::nullopt;
        // Any deviation below the shortest edge that was cut cuts as much.
        finest = std::min(uncut, std::max(2 * finest, shortestCut));
    }
}

std::optional<PvHatchShell> PvDbHatchGradient::shadeWithin(const PvGeTriangulation& triangles, const PvGeExtents2d& box,
                                                           double deviation, std::size_t limit,
                                                           double& shortestCut) const
{
    const double thinnest = kDegenerateLength * std::min(1.0, largestSide(box));

    GradientShell shell(*this, measuringBox(box), deviation);
    shell.reserve(triangles.points.size());
    for (const PvGePoint2d& point : triangles.points)
        shell.addVertex(point);

    constexpr PvGiVisibility kCut = GradientShell::kCut;
    PvArray<ShadedTriangle> work;
    for (const PvGeTriangle& triangle : triangles.triangles)
        work.push_back({triangle.corners, pvHatchEdgeVisibility(triangle)});
    while (!work.empty()) {
        if (shell.entries() > limit) {
            shortestCut = shell.shortestCut();
            return std::nullopt;
        }
        const ShadedTriangle shaded = work.back();
        work.pop_back();
        const std::array<std::int32_t, 3>& t = shaded.corners;
        const std::array<PvGiVisibility, 3>& f = shaded.edges;
        // A linear gradient is exact across any triangle.
        if (m_kind == Kind::kLinear) {
            shell.write(shaded);
            continue;
        }
        // Two corners in one place leave the triangle no edge of its own: its neighbours meet across it.
        if (isSamePoint(shell.at(t[0]), shell.at(t[1])))
            continue;
        if (isThinnerThan(shell.at(t[0]), shell.at(t[1]), shell.at(t[2]), thinnest)) {
            shell.writeSliver(shaded);
            continue;
        }
        std::array<bool, 3> cut{};
        for (int k = 0; k < 3; ++k)
            cut[k] = shell.isCut(t[k], t[(k + 1) % 3]);
        const auto next = [](int k, int step) { return (k + step) % 3; };
        const auto middle = [&](int k) { return shell.addMiddle(t[k], t[next(k, 1)]); };
        switch (std::ranges::count(cut, true)) {
        case 0: shell.write(shaded); break;
        case 1: {
            const int k = static_cast<int>(std::ranges::find(cut, true) - cut.begin());
            const std::int32_t m = middle(k);
            work.push_back({{m, t[next(k, 2)], t[k]}, {kCut, f[next(k, 2)], f[k]}});
            work.push_back({{m, t[next(k, 1)], t[next(k, 2)]}, {f[k], f[next(k, 1)], kCut}});
            break;
        }
        case 2: {
            // Cut off the corner between the two edges, and the rest across its shorter diagonal.
            const int k = cut[0] && cut[1] ? 0 : cut[1] && cut[2] ? 1 : 2;
            const std::int32_t a = t[k], b = t[next(k, 1)], c = t[next(k, 2)];
            const PvGiVisibility ab = f[k], bc = f[next(k, 1)], ca = f[next(k, 2)];
            const std::int32_t ma = middle(k);
            const std::int32_t mc = middle(next(k, 1));
            work.push_back({{b, mc, ma}, {bc, kCut, ab}});
            if (shell.at(a).distanceTo(shell.at(mc)) <= shell.at(ma).distanceTo(shell.at(c))) {
                work.push_back({{a, ma, mc}, {ab, kCut, kCut}});
                work.push_back({{a, mc, c}, {kCut, bc, ca}});
            } else {
                work.push_back({{ma, mc, c}, {kCut, bc, kCut}});
                work.push_back({{ma, c, a}, {kCut, ca, ab}});
            }
            break;
        }
        default: {
            const std::array<std::int32_t, 3> m = {middle(0), middle(1), middle(2)};
            const PvGePoint2d p0 = shell.at(t[0]);
            const std::int32_t g = shell.addVertex(p0 + (shell.at(m[1]) - p0) * (2.0 / 3.0));
            // Each corner with the halves of its two edges, all six turning as the triangle turns.
            for (int j = 0; j < 3; ++j) {
                work.push_back({{t[j], m[j], g}, {f[j], kCut, kCut}});
                work.push_back({{t[j], g, m[next(j, 2)]}, {kCut, kCut, f[next(j, 2)]}});
            }
            break;
        }
        }
    }
    if (shell.entries() > limit) {
        shortestCut = shell.shortestCut();
        return std::nullopt;
    }
    return shell.take();
}
