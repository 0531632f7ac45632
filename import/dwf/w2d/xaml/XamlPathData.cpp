#include "import/dwf/w2d/xaml/XamlPathData.h"

#include <cctype>
#include <charconv>
#include <cmath>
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
    const auto figure = [&]() -> XamlFigure& {
        if (figures.empty()) {
            figures.push_back({{current}, false});
        }
        return figures.back();
    };
    while (!scanner.atEnd()) {
        if (const std::optional<char> next = scanner.command())
            command = *next;
        const bool relative = std::islower(static_cast<unsigned char>(command));
        const auto absolute = [&](XamlPoint p) { return relative ? XamlPoint{current.x + p.x, current.y + p.y} : p; };
        switch (std::toupper(static_cast<unsigned char>(command))) {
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
            current = absolute(*p);
            figure().points.push_back(current);
            break;
        }
        case 'H':
        case 'V': {
            const std::optional<double> v = scanner.number();
            if (!v)
                return figures;
            const bool horizontal = std::toupper(static_cast<unsigned char>(command)) == 'H';
            if (horizontal)
                current.x = relative ? current.x + *v : *v;
            else
                current.y = relative ? current.y + *v : *v;
            figure().points.push_back(current);
            break;
        }
        case 'C': {
            const std::optional<XamlPoint> a = scanner.point(), b = scanner.point(), c = scanner.point();
            if (!a || !b || !c)
                return figures;
            appendCubic(figure().points, absolute(*a), absolute(*b), absolute(*c));
            current = absolute(*c);
            break;
        }
        case 'Q': {
            const std::optional<XamlPoint> a = scanner.point(), b = scanner.point();
            if (!a || !b)
                return figures;
            appendQuadratic(figure().points, absolute(*a), absolute(*b));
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
            current = absolute(*end);
            figure().points.push_back(current);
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
