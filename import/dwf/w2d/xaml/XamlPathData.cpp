#include "import/dwf/w2d/xaml/XamlPathData.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

/// Chords per Bézier curve: enough for the curves that pages draw at their sizes.
constexpr int kChordsPerCurve = 16;

class Scanner
{
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    void skipSeparators()
    {
        while (m_at < m_text.size() && (std::isspace(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == ','))
            ++m_at;
    }
    bool atEnd()
    {
        skipSeparators();
        return m_at >= m_text.size();
    }
    /// A command letter, if one comes next.
    std::optional<char> command()
    {
        skipSeparators();
        if (m_at < m_text.size() && std::isalpha(static_cast<unsigned char>(m_text[m_at])) && m_text[m_at] != 'e' &&
            m_text[m_at] != 'E')
            return m_text[m_at++];
        return std::nullopt;
    }
    std::optional<double> number()
    {
        skipSeparators();
        double value = 0;
        const char* begin = m_text.data() + m_at;
        const char* end = m_text.data() + m_text.size();
        if (begin < end && *begin == '+')
            ++begin;
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (error != std::errc() || !std::isfinite(value))
            return std::nullopt;
        m_at = static_cast<std::size_t>(stop - m_text.data());
        return value;
    }
    std::optional<XamlPoint> point()
    {
        const std::optional<double> x = number();
        if (!x)
            return std::nullopt;
        const std::optional<double> y = number();
        if (!y)
            return std::nullopt;
        return XamlPoint{*x, *y};
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

XamlPoint lerp(XamlPoint a, XamlPoint b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

void appendCubic(std::vector<XamlPoint>& points, XamlPoint p1, XamlPoint p2, XamlPoint p3)
{
    const XamlPoint p0 = points.back();
    for (int i = 1; i <= kChordsPerCurve; ++i) {
        const double t = static_cast<double>(i) / kChordsPerCurve;
        const XamlPoint a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
        points.push_back(lerp(lerp(a, b, t), lerp(b, c, t), t));
    }
}

void appendQuadratic(std::vector<XamlPoint>& points, XamlPoint p1, XamlPoint p2)
{
    const XamlPoint p0 = points.back();
    for (int i = 1; i <= kChordsPerCurve; ++i) {
        const double t = static_cast<double>(i) / kChordsPerCurve;
        points.push_back(lerp(lerp(p0, p1, t), lerp(p1, p2, t), t));
    }
}

/// An elliptical arc from the last point to `end`, by the endpoint form of paths: its radii, the turn of its x axis
/// in degrees, and which of the four arcs through both points it is. Radii too small to reach are scaled up, as paths
/// require; a radius of 0 makes a straight line.
void appendArc(std::vector<XamlPoint>& points, XamlPoint radii, double rotation, bool large, bool sweep, XamlPoint end)
{
    const XamlPoint start = points.back();
    double rx = std::abs(radii.x), ry = std::abs(radii.y);
    if (rx == 0 || ry == 0 || (start.x == end.x && start.y == end.y)) {
        points.push_back(end);
        return;
    }
    const double phi = rotation * std::numbers::pi / 180, c = std::cos(phi), s = std::sin(phi);
    // The midpoint between the ends, in the arc's own axes.
    const double mx = c * (start.x - end.x) / 2 + s * (start.y - end.y) / 2;
    const double my = -s * (start.x - end.x) / 2 + c * (start.y - end.y) / 2;
    if (const double reach = mx * mx / (rx * rx) + my * my / (ry * ry); reach > 1) {
        rx *= std::sqrt(reach);
        ry *= std::sqrt(reach);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * my * my - ry * ry * mx * mx;
    const double denominator = rx * rx * my * my + ry * ry * mx * mx;
    const double ratio = numerator / denominator;
    // Radii or ends beyond what numbers hold leave no arc to follow: the figure goes straight on to the end.
    if (!std::isfinite(ratio)) {
        points.push_back(end);
        return;
    }
    double factor = std::sqrt(std::max(0.0, ratio));
    if (large == sweep)
        factor = -factor;
    const double cx = factor * rx * my / ry, cy = -factor * ry * mx / rx;
    const XamlPoint centre{c * cx - s * cy + (start.x + end.x) / 2, s * cx + c * cy + (start.y + end.y) / 2};
    const auto angleOf = [](double ux, double uy) { return std::atan2(uy, ux); };
    const double first = angleOf((mx - cx) / rx, (my - cy) / ry);
    double sweepAngle = angleOf((-mx - cx) / rx, (-my - cy) / ry) - first;
    if (!std::isfinite(sweepAngle) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
        points.push_back(end);
        return;
    }
    if (sweep && sweepAngle < 0)
        sweepAngle += 2 * std::numbers::pi;
    else if (!sweep && sweepAngle > 0)
        sweepAngle -= 2 * std::numbers::pi;
    const int chords =
        std::max(1, static_cast<int>(std::ceil(std::abs(sweepAngle) / (std::numbers::pi / 2) * kChordsPerCurve / 4)));
    for (int i = 1; i < chords; ++i) {
        const double a = first + sweepAngle * i / chords;
        const double x = rx * std::cos(a), y = ry * std::sin(a);
        points.push_back({c * x - s * y + centre.x, s * x + c * y + centre.y});
    }
    points.push_back(end);
}

} // namespace

std::vector<double> parseNumbers(std::string_view text)
{
    std::vector<double> numbers;
    Scanner scanner(text);
    while (!scanner.atEnd()) {
        const std::optional<double> value = scanner.number();
        if (!value)
            break;
        numbers.push_back(*value);
    }
    return numbers;
}

XamlFigures parsePathData(std::string_view data)
{
    XamlFigures figures;
    Scanner scanner(data);
    char command = 0;
    XamlPoint current;
    // The figure that a segment from the pen goes on: a segment after a close starts one of its own at the closed
    // one's start, where the close left the pen. Asked before the segment moves the pen.
    const auto figure = [&]() -> XamlFigure& {
        if (figures.empty() || figures.back().closed)
            figures.push_back({{current}, false});
        return figures.back();
    };
    // The last control point of the curve just drawn, cubic or quadratic, which a smooth one of its kind mirrors
    // about the pen; after any other segment the smooth one's first control point is the pen.
    std::optional<XamlPoint> cubicControl, quadraticControl;
    const auto mirroredAboutPen = [&](const std::optional<XamlPoint>& control) {
        return control ? XamlPoint{2 * current.x - control->x, 2 * current.y - control->y} : current;
    };
    while (!scanner.atEnd()) {
        if (const std::optional<char> next = scanner.command())
            command = *next;
        const bool relative = std::islower(static_cast<unsigned char>(command));
        const auto absolute = [&](XamlPoint p) { return relative ? XamlPoint{current.x + p.x, current.y + p.y} : p; };
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
        if (kind != 'C' && kind != 'S')
            cubicControl.reset();
        if (kind != 'Q' && kind != 'T')
            quadraticControl.reset();
        switch (kind) {
        case 'F': // the fill rule, which a drawing's hatch decides for itself
            if (!scanner.number())
                return figures;
            break;
        case 'M': {
            const std::optional<XamlPoint> p = scanner.point();
            if (!p)
                return figures;
            current = absolute(*p);
            figures.push_back({{current}, false});
            command = relative ? 'l' : 'L'; // further pairs are lines
            break;
        }
        case 'L': {
            const std::optional<XamlPoint> p = scanner.point();
            if (!p)
                return figures;
            XamlFigure& line = figure();
            current = absolute(*p);
            line.points.push_back(current);
            break;
        }
        case 'H':
        case 'V': {
            const std::optional<double> v = scanner.number();
            if (!v)
                return figures;
            const bool horizontal = std::toupper(static_cast<unsigned char>(command)) == 'H';
            XamlFigure& line = figure();
            if (horizontal)
                current.x = relative ? current.x + *v : *v;
            else
                current.y = relative ? current.y + *v : *v;
            line.points.push_back(current);
            break;
        }
        case 'C': {
            const std::optional<XamlPoint> a = scanner.point(), b = scanner.point(), c = scanner.point();
            if (!a || !b || !c)
                return figures;
            appendCubic(figure().points, absolute(*a), absolute(*b), absolute(*c));
            cubicControl = absolute(*b);
            current = absolute(*c);
            break;
        }
        case 'S': {
            const std::optional<XamlPoint> b = scanner.point(), c = scanner.point();
            if (!b || !c)
                return figures;
            appendCubic(figure().points, mirroredAboutPen(cubicControl), absolute(*b), absolute(*c));
            cubicControl = absolute(*b);
            current = absolute(*c);
            break;
        }
        case 'Q': {
            const std::optional<XamlPoint> a = scanner.point(), b = scanner.point();
            if (!a || !b)
                return figures;
            appendQuadratic(figure().points, absolute(*a), absolute(*b));
            quadraticControl = absolute(*a);
            current = absolute(*b);
            break;
        }
        case 'T': {
            const std::optional<XamlPoint> b = scanner.point();
            if (!b)
                return figures;
            const XamlPoint control = mirroredAboutPen(quadraticControl);
            appendQuadratic(figure().points, control, absolute(*b));
            quadraticControl = control;
            current = absolute(*b);
            break;
        }
        case 'A': {
            // size, rotation, large-arc flag, sweep flag, end point
            const std::optional<XamlPoint> size = scanner.point();
            const std::optional<double> rotation = scanner.number(), large = scanner.number(), sweep = scanner.number();
            const std::optional<XamlPoint> end = scanner.point();
            if (!size || !rotation || !large || !sweep || !end)
                return figures;
            const XamlPoint target = absolute(*end);
            appendArc(figure().points, *size, *rotation, *large != 0, *sweep != 0, target);
            current = target;
            break;
        }
        case 'Z':
            if (!figures.empty()) {
                figures.back().closed = true;
                current = figures.back().points.front();
            }
            command = 0;
            break;
        default: return figures; // not path data
        }
    }
    return figures;
}

XamlFigure parsePathFigure(std::string_view startPoint, std::string_view isClosed)
{
    XamlFigure figure;
    const std::vector<double> start = parseNumbers(startPoint);
    figure.points.push_back(start.size() >= 2 ? XamlPoint{start[0], start[1]} : XamlPoint{});
    figure.closed = isClosed == "true" || isClosed == "True";
    return figure;
}

void appendSegment(XamlFigure& figure, std::string_view points, bool bezier)
{
    const std::vector<double> values = parseNumbers(points);
    if (!bezier) {
        for (std::size_t i = 0; i + 1 < values.size(); i += 2)
            figure.points.push_back({values[i], values[i + 1]});
        return;
    }
    for (std::size_t i = 0; i + 5 < values.size(); i += 6)
        appendCubic(figure.points, {values[i], values[i + 1]}, {values[i + 2], values[i + 3]},
                    {values[i + 4], values[i + 5]});
}
