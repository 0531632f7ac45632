#include "import/dwf/w2d/xaml/XamlPageReader.h"

#include "import/dwf/w2d/builder/W2dSheetBuilder.h"
#include "import/dwf/w2d/xaml/XamlPathData.h"
#include "kernel/geometry/polygons/PvGePolygonClipping.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <expat.h>

#include <functional>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

/// XAML lengths are in units of 1/96 inch, with y growing down the page.
constexpr double kXamlUnitsPerInch = 96.0;
/// Logical units per XAML unit where the page's transform says nothing: fine enough to keep hairlines apart.
constexpr double kLogicalPerXamlUnit = 100.0;
/// Hundredths of a millimetre per W2D line weight unit, as the builder reads them.
constexpr double kLineWeightUnit = 2.11;
constexpr double kMillimetresPerInch = 25.4;
/// Deeper nesting than this is no page that a program wrote.
constexpr int kMaxDepth = 256;
/// The bytes that the parser is given at a time.
constexpr std::size_t kChunk = 1 << 16;

/// An affine transform of the page: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct Affine {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    XamlPoint apply(XamlPoint p) const { return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy}; }
    /// This transform after `outer`.
    Affine then(const Affine& outer) const
    {
        return {m11 * outer.m11 + m12 * outer.m21,          m11 * outer.m12 + m12 * outer.m22,
                m21 * outer.m11 + m22 * outer.m21,          m21 * outer.m12 + m22 * outer.m22,
                dx * outer.m11 + dy * outer.m21 + outer.dx, dx * outer.m12 + dy * outer.m22 + outer.dy};
    }
    double scale() const { return std::sqrt(std::abs(m11 * m22 - m12 * m21)); }
    std::optional<Affine> inverse() const
    {
        const double det = m11 * m22 - m12 * m21;
        if (!std::isfinite(det) || std::abs(det) < 1e-300)
            return std::nullopt;
        const Affine r{m22 / det, -m12 / det, -m21 / det, m11 / det, 0, 0};
        return Affine{r.m11, r.m12, r.m21, r.m22, -(r.m11 * dx + r.m21 * dy), -(r.m12 * dx + r.m22 * dy)};
    }
};

/// "m11,m12,m21,m22,dx,dy"; nullopt for anything else.
std::optional<Affine> parseMatrix(std::string_view text)
{
    const std::vector<double> values = parseNumbers(text);
    if (values.size() != 6)
        return std::nullopt;
    return Affine{values[0], values[1], values[2], values[3], values[4], values[5]};
}

/// "#RRGGBB" or "#AARRGGBB" as 0xAARRGGBB; nullopt for what is no solid colour, such as a resource reference.
std::optional<W2dRgba> parseColour(std::string_view text)
{
    if (text.size() != 7 && text.size() != 9)
        return std::nullopt;
    if (text.front() != '#')
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text.substr(1)) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                      : -1;
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return text.size() == 7 ? 0xFF000000u | value : value;
}

/// The pixel size of a PNG or JPEG image from its header; zeros when it is neither or is cut short.
struct PixelSize {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::uint8_t format = 0;
};

PixelSize pixelSizeOf(std::span<const std::uint8_t> bytes)
{
    const auto big16 = [&](std::size_t at) { return static_cast<std::uint32_t>(bytes[at] << 8 | bytes[at + 1]); };
    const auto big32 = [&](std::size_t at) { return big16(at) << 16 | big16(at + 2); };
    const auto clamp16 = [](std::uint32_t v) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 0xFFFF)); };
    constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};
    constexpr std::size_t kPngIhdrEnd = 24;
    if (bytes.size() >= kPngIhdrEnd && std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin()))
        return {clamp16(big32(16)), clamp16(big32(20)), static_cast<std::uint8_t>(W2dImageFormat::Png)};
    // JPEG: markers from the start; a start-of-frame marker holds the height and width.
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return {};
    for (std::size_t at = 2; at + 9 <= bytes.size();) {
        if (bytes[at] != 0xFF)
            return {};
        const std::uint8_t marker = bytes[at + 1];
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame)
            return {clamp16(big16(at + 7)), clamp16(big16(at + 5)), static_cast<std::uint8_t>(W2dImageFormat::Jpeg)};
        at += 2 + big16(at + 2);
    }
    return {};
}

PvArray<PvGeRing> ringsOf(const W2dContourSet& contours)
{
    PvArray<PvGeRing> rings;
    std::size_t first = 0;
    for (const std::int32_t count : contours.counts) {
        PvGeRing& ring = rings.emplace_back();
        for (std::size_t i = first; i < first + static_cast<std::size_t>(count); ++i)
            ring.emplace_back(contours.points[i].x, contours.points[i].y);
        first += static_cast<std::size_t>(count);
    }
    return rings;
}

/// The area that both clips leave, outlines first; no contour where they leave none.
W2dContourSet intersected(const W2dContourSet& inner, const W2dContourSet& outer)
{
    PvArray<PvGeRing> rings = pvgeClipPolygons(ringsOf(inner), ringsOf(outer), PvGeClipOperation::Intersection);
    // A W2D viewport clips to its first contour: the largest outline, rather than a hole.
    std::ranges::stable_sort(rings, std::greater<>(), [](const PvGeRing& ring) { return pvgeSignedArea(ring); });
    W2dContourSet both;
    for (const PvGeRing& ring : rings) {
        if (ring.size() < 3)
            continue;
        both.counts.push_back(static_cast<std::int32_t>(ring.size()));
        for (const PvGePoint2d& p : ring) // corners of the operands keep their integer coordinates
            both.points.push_back(
                {static_cast<std::int32_t>(std::lround(p.x)), static_cast<std::int32_t>(std::lround(p.y))});
    }
    return both;
}

/// Reads the page's elements in order, keeping the transforms of the canvases around each, and hands the builder the
/// drawables they make.
class XamlPage
{
public:
    XamlPage(W2dSheetBuilder& builder, const PvDwfXamlPage& page) : m_builder(builder), m_page(page)
    {
        const Affine paper{page.transform[0], page.transform[1], page.transform[2],
                           page.transform[3], page.transform[4], page.transform[5]};
        // Logical units from paper inches, through the inverse of the page's placement.
        const Affine identity;
        const bool placed = std::memcmp(&paper, &identity, sizeof(Affine)) != 0;
        if (const std::optional<Affine> inverse = placed ? paper.inverse() : std::nullopt)
            m_toLogical = *inverse;
        else
            m_toLogical = {kLogicalPerXamlUnit * kXamlUnitsPerInch, 0, 0,
                           kLogicalPerXamlUnit * kXamlUnitsPerInch, 0, 0};
        m_scopes.push_back({});
    }

    PvDwfSheetReport read(PvStreamBuf& xaml);
    /// After the build: the layout's view shows the whole page, as a DWF 6 sheet's shows its paper.
    void showPage();

private:
    static void XMLCALL start(void* user, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL end(void* user, const XML_Char* name);

    void startElement(std::string_view name, const XML_Char** attributes);
    void endElement(std::string_view name);
    void fixedPage(const XML_Char** attributes);
    void canvas(const XML_Char** attributes);
    void path(const XML_Char** attributes);
    void glyphs(const XML_Char** attributes);
    void imageBrush(const XML_Char** attributes);
    void drawGlyphs();
    void drawImageBrush();
    void drawPath(const XamlFigures& figures);
    void drawGradient(const W2dContourSet& contours, const XamlFigures& figures);

    /// A page point in logical units: through the canvases' transforms, turned up the page, onto the paper and into
    /// logical units.
    W2dPoint toLogical(XamlPoint point) const { return toLogical(point, transform()); }
    W2dPoint toLogical(XamlPoint point, const Affine& placement) const;
    const Affine& transform() const { return m_scopes.back().transform; }
    /// Canvases, paths and glyphs each open a scope: their transform, clip and opacity, within those around them.
    void enterScope(const XML_Char** attributes);
    void leaveScope();
    /// Sends the builder into the viewport of the clip in force, when it is not there already.
    void applyClip();
    /// Clips the innermost scope to its own clip as well.
    void clipScope(const W2dContourSet& own);
    /// Whether what the scope draws in this colour can be seen: neither it nor the scope is wholly transparent.
    bool isSeen(W2dRgba colour) const;
    /// Whether the scope shows anything: it is not wholly transparent, and its clips leave something.
    bool isShown() const;
    W2dContourSet logicalContours(const XamlFigures& figures) const;
    /// Where the figures or the segments of an element's geometry go: a path's own, or the clip of the element that
    /// a ".Clip" property element belongs to.
    XamlFigures* figuresBeingRead();
    void brush(std::string_view name, const XML_Char** attributes);
    void fail(std::string reason) { m_failure = std::move(reason); }
    /// Tells the host in the build pass that an image brush was passed over, and why.
    void leftOut(PvStringView why) const
    {
        if (!m_builder.isExtentsPass())
            m_builder.warn(pvFormat(u"An image brush of the XAML page at line %d was left out: %ls.",
                                    static_cast<std::int64_t>(XML_GetCurrentLineNumber(m_parser)), why));
    }

    W2dSheetBuilder& m_builder;
    const PvDwfXamlPage& m_page;
    Affine m_toLogical;
    double m_pageWidth = 0;
    double m_pageHeight = 0;
    struct Scope {
        Affine transform;
        /// In logical units, within the clips around it; null where nothing clips, and empty where the clips leave
        /// nothing to see.
        std::shared_ptr<const W2dContourSet> clip;
        double opacity = 1;
    };
    std::vector<Scope> m_scopes;
    /// The clip whose viewport the builder is in.
    std::shared_ptr<const W2dContourSet> m_activeClip;
    /// The figures of a ".Clip" property element being read, and how deep in the elements it stands.
    XamlFigures m_clipFigures;
    std::size_t m_clipDepth = 0;
    std::vector<std::string> m_elements;
    W2dRendition m_rendition;
    /// The path whose fill is an image brush, waiting for its figures.
    // Paths and glyphs are drawn where they end, once a RenderTransform given as an element is known.
    struct PendingPath {
        XamlFigures figures;
        std::optional<W2dRgba> fill;
        std::optional<W2dRgba> stroke;
        double thickness = 1;
        bool open = false;
        /// The source and the x, y, width and height on the page of an image brush that fills the path.
        std::string imageSource;
        std::vector<double> imageViewport;
        /// A gradient brush that fills the path: its kind, its two points (relative to the figures' bounds unless
        /// absolute) and its stops by offset.
        struct Gradient {
            W2dGradient::Kind kind = W2dGradient::Kind::Linear;
            XamlPoint from{0, 0};
            XamlPoint to{1, 1};
            bool absolute = false;
            std::vector<std::pair<double, W2dRgba>> stops;
        };
        std::optional<Gradient> gradient;
    } m_path;
    struct PendingGlyphs {
        XamlPoint origin;
        double emSize = 0;
        std::string string;
        std::string fontUri;
        W2dRgba fill = 0xFF000000;
        bool open = false;
    } m_glyphs;
    XML_Parser m_parser = nullptr;
    std::string m_failure;
};

std::string_view attribute(const XML_Char** attributes, std::string_view name)
{
    for (const XML_Char** a = attributes; *a; a += 2)
        if (name == *a)
            return a[1];
    return {};
}

PvDwfSheetReport XamlPage::read(PvStreamBuf& xaml)
{
    m_parser = XML_ParserCreate(nullptr);
    if (!m_parser)
        return {false, u"The XAML page could not be read: no memory for its parser."};
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, start, end);
    std::vector<std::uint8_t> buffer(kChunk);
    bool ok = true;
    for (bool last = false; ok && !last && m_failure.empty();) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(xaml.remaining(), kChunk));
        xaml.getBytes(std::span(buffer).first(count));
        last = xaml.isEof();
        ok = XML_Parse(m_parser, reinterpret_cast<const char*>(buffer.data()), static_cast<int>(count), last) !=
             XML_STATUS_ERROR;
    }
    PvDwfSheetReport report;
    if (!ok || !m_failure.empty()) {
        const std::string reason = !m_failure.empty() ? m_failure : XML_ErrorString(XML_GetErrorCode(m_parser));
        report = {false,
                  pvFormat(u"The XAML page is damaged at line %d: %ls.",
                           static_cast<std::int64_t>(XML_GetCurrentLineNumber(m_parser)), PvString::fromUtf8(reason))};
    }
    XML_ParserFree(m_parser);
    return report;
}

void XMLCALL XamlPage::start(void* user, const XML_Char* name, const XML_Char** attributes)
{
    auto& page = *static_cast<XamlPage*>(user);
    if (static_cast<int>(page.m_elements.size()) >= kMaxDepth) {
        page.fail("elements are nested too deeply");
        XML_StopParser(page.m_parser, XML_FALSE);
        return;
    }
    page.startElement(name, attributes);
}

void XMLCALL XamlPage::end(void* user, const XML_Char* name)
{
    static_cast<XamlPage*>(user)->endElement(name);
}

void XamlPage::startElement(std::string_view name, const XML_Char** attributes)
{
    m_elements.emplace_back(name);
    if (name.ends_with(".Clip") && m_clipDepth == 0) {
        m_clipDepth = m_elements.size();
        m_clipFigures.clear();
    }
    if (name == "FixedPage")
        fixedPage(attributes);
    else if (name == "Canvas")
        canvas(attributes);
    else if (name == "Path")
        path(attributes);
    else if (name == "Glyphs")
        glyphs(attributes);
    else if (name == "ImageBrush")
        imageBrush(attributes);
    else if (name == "SolidColorBrush" || name == "LinearGradientBrush" || name == "RadialGradientBrush" ||
             name == "GradientStop" || name == "VisualBrush")
        brush(name, attributes);
    else if (XamlFigures* figures = figuresBeingRead(); figures && name == "PathFigure")
        figures->push_back(parsePathFigure(attribute(attributes, "StartPoint"), attribute(attributes, "IsClosed")));
    else if (figures && (name == "PolyLineSegment" || name == "PolyBezierSegment" || name == "LineSegment") &&
             !figures->empty()) {
        const std::string_view points =
            name == "LineSegment" ? attribute(attributes, "Point") : attribute(attributes, "Points");
        appendSegment(figures->back(), points, name == "PolyBezierSegment");
    } else if (figures && name == "PathGeometry") {
        const XamlFigures given = parsePathData(attribute(attributes, "Figures"));
        figures->insert(figures->end(), given.begin(), given.end());
    } else if (name == "MatrixTransform" && m_elements.size() >= 2) {
        // The RenderTransform of the element around it, given as an element.
        const std::string_view owner = m_elements[m_elements.size() - 2];
        if (const auto matrix = parseMatrix(attribute(attributes, "Matrix"));
            matrix && owner.ends_with(".RenderTransform"))
            m_scopes.back().transform =
                matrix->then(m_scopes.size() >= 2 ? m_scopes[m_scopes.size() - 2].transform : Affine{});
    }
}

XamlFigures* XamlPage::figuresBeingRead()
{
    if (m_clipDepth != 0)
        return &m_clipFigures;
    return m_path.open ? &m_path.figures : nullptr;
}

void XamlPage::endElement(std::string_view name)
{
    if (m_clipDepth != 0 && m_elements.size() == m_clipDepth) {
        // The clip of the element that the property belongs to, in that element's own coordinates.
        m_clipDepth = 0;
        clipScope(logicalContours(m_clipFigures));
    }
    if (name == "Canvas")
        leaveScope();
    if (name == "Glyphs") {
        if (m_glyphs.open)
            drawGlyphs();
        m_glyphs = {};
        leaveScope();
    }
    if (name == "Path") {
        if (m_path.open && !m_path.imageSource.empty())
            drawImageBrush();
        if (m_path.open)
            drawPath(m_path.figures);
        m_path = {};
        leaveScope();
    }
    if (name == "FixedPage" && m_activeClip) {
        // What comes after the page is drawn unclipped.
        m_scopes.front().clip.reset();
        applyClip();
    }
    if (!m_elements.empty())
        m_elements.pop_back();
}

void XamlPage::enterScope(const XML_Char** attributes)
{
    const Scope& outer = m_scopes.back();
    const Affine own = parseMatrix(attribute(attributes, "RenderTransform")).value_or(Affine{});
    Scope scope{own.then(outer.transform), outer.clip, outer.opacity};
    if (const std::vector<double> opacity = parseNumbers(attribute(attributes, "Opacity")); !opacity.empty())
        scope.opacity *= std::clamp(opacity.front(), 0.0, 1.0);
    m_scopes.push_back(scope);
    if (const std::string_view clip = attribute(attributes, "Clip"); !clip.empty())
        clipScope(logicalContours(parsePathData(clip)));
}

void XamlPage::clipScope(const W2dContourSet& own)
{
    if (own.counts.empty())
        return; // a clip of no figure that can enclose anything is taken for none
    std::shared_ptr<const W2dContourSet>& clip = m_scopes.back().clip;
    if (!clip)
        clip = std::make_shared<const W2dContourSet>(own);
    else if (!clip->counts.empty())
        clip = std::make_shared<const W2dContourSet>(intersected(own, *clip));
}

void XamlPage::leaveScope()
{
    if (m_scopes.size() > 1)
        m_scopes.pop_back();
}

W2dContourSet XamlPage::logicalContours(const XamlFigures& figures) const
{
    W2dContourSet contours;
    for (const XamlFigure& figure : figures) {
        if (figure.points.size() < 3)
            continue;
        contours.counts.push_back(static_cast<std::int32_t>(figure.points.size()));
        for (const XamlPoint& p : figure.points)
            contours.points.push_back(toLogical(p));
    }
    return contours;
}

void XamlPage::applyClip()
{
    const std::shared_ptr<const W2dContourSet>& wanted = m_scopes.back().clip;
    if (wanted == m_activeClip || (wanted && wanted->counts.empty()))
        return; // what the clips leave nothing of is made invisible where it is
    m_activeClip = wanted;
    // A W2D viewport clips to its first contour, and what follows is drawn in it up to the next one.
    W2dViewport viewport;
    if (wanted)
        viewport.contour = *wanted;
    m_rendition.visible = true;
    m_builder.withRendition(m_rendition, [&] { m_builder.viewportAction(viewport); });
}

bool XamlPage::isSeen(W2dRgba colour) const
{
    return isShown() && (colour >> 24) != 0;
}

bool XamlPage::isShown() const
{
    const Scope& scope = m_scopes.back();
    return scope.opacity > 0 && (!scope.clip || !scope.clip->counts.empty());
}

void XamlPage::brush(std::string_view name, const XML_Char** attributes)
{
    const std::string_view owner = m_elements.size() >= 2 ? std::string_view(m_elements[m_elements.size() - 2]) : "";
    if (name == "VisualBrush") {
        if (!m_builder.isExtentsPass())
            m_builder.warn(
                pvFormat(u"A visual brush of the XAML page at line %d was left out: its visual is not drawn.",
                         static_cast<std::int64_t>(XML_GetCurrentLineNumber(m_parser))));
        return;
    }
    const std::vector<double> opacity = parseNumbers(attribute(attributes, "Opacity"));
    const double brushOpacity = opacity.empty() ? 1.0 : std::clamp(opacity.front(), 0.0, 1.0);
    const auto withOpacity = [&](W2dRgba colour) {
        const auto alpha = static_cast<std::uint32_t>(std::lround((colour >> 24) * brushOpacity));
        return (colour & 0xFFFFFFu) | alpha << 24;
    };
    if (name == "GradientStop") {
        const std::vector<double> offset = parseNumbers(attribute(attributes, "Offset"));
        const std::optional<W2dRgba> colour = parseColour(attribute(attributes, "Color"));
        if (m_path.gradient && colour)
            m_path.gradient->stops.emplace_back(offset.empty() ? 0.0 : offset.front(), *colour);
        return;
    }
    if (name == "SolidColorBrush") {
        const std::optional<W2dRgba> colour = parseColour(attribute(attributes, "Color"));
        if (!colour)
            return;
        if (owner == "Path.Fill" && m_path.open)
            m_path.fill = withOpacity(*colour);
        else if (owner == "Path.Stroke" && m_path.open)
            m_path.stroke = withOpacity(*colour);
        else if (owner == "Glyphs.Fill" && m_glyphs.open)
            m_glyphs.fill = withOpacity(*colour);
        return;
    }
    // A gradient brush fills a path.
    if (owner != "Path.Fill" || !m_path.open)
        return;
    PendingPath::Gradient gradient;
    gradient.absolute = attribute(attributes, "MappingMode") == "Absolute";
    const bool radial = name == "RadialGradientBrush";
    gradient.kind = radial ? W2dGradient::Kind::Radial : W2dGradient::Kind::Linear;
    const std::vector<double> from = parseNumbers(attribute(attributes, radial ? "Center" : "StartPoint"));
    const std::vector<double> to = parseNumbers(attribute(attributes, radial ? "RadiusX" : "EndPoint"));
    if (from.size() == 2)
        gradient.from = {from[0], from[1]};
    else if (radial)
        gradient.from = {0.5, 0.5};
    if (!radial && to.size() == 2)
        gradient.to = {to[0], to[1]};
    else if (radial)
        gradient.to = {gradient.from.x + (to.empty() ? 0.5 : to.front()), gradient.from.y};
    m_path.gradient = gradient;
    m_path.fill.reset();
}

void XamlPage::fixedPage(const XML_Char** attributes)
{
    const std::vector<double> width = parseNumbers(attribute(attributes, "Width"));
    const std::vector<double> height = parseNumbers(attribute(attributes, "Height"));
    m_pageWidth = width.empty() ? 0 : width.front();
    m_pageHeight = height.empty() ? 0 : height.front();
}

void XamlPage::showPage()
{
    const std::optional<Affine> toInches = m_toLogical.inverse();
    if (m_builder.isExtentsPass() || !toInches || !(m_pageWidth > 0) || !(m_pageHeight > 0))
        return;
    m_builder.showPaper({toInches->m11, toInches->m12, toInches->m21, toInches->m22, toInches->dx, toInches->dy},
                        m_pageWidth / kXamlUnitsPerInch, m_pageHeight / kXamlUnitsPerInch);
}

void XamlPage::canvas(const XML_Char** attributes)
{
    enterScope(attributes);
}

void XamlPage::path(const XML_Char** attributes)
{
    enterScope(attributes);
    m_path = {};
    m_path.open = true;
    m_path.figures = parsePathData(attribute(attributes, "Data"));
    m_path.fill = parseColour(attribute(attributes, "Fill"));
    m_path.stroke = parseColour(attribute(attributes, "Stroke"));
    const std::vector<double> thickness = parseNumbers(attribute(attributes, "StrokeThickness"));
    m_path.thickness = thickness.empty() ? 1.0 : thickness.front();
}

void XamlPage::drawPath(const XamlFigures& figures)
{
    applyClip();
    const auto toPoints = [&](const XamlFigure& figure) {
        W2dPoints points;
        points.reserve(figure.points.size() + 1);
        for (const XamlPoint& p : figure.points)
            points.push_back(toLogical(p));
        return points;
    };
    if (m_path.gradient && m_path.gradient->stops.empty())
        m_path.gradient.reset(); // a brush of no colour paints nothing
    if (m_path.fill || m_path.gradient) {
        const W2dContourSet contours = logicalContours(figures);
        if (!contours.counts.empty() && m_path.fill) {
            m_rendition.colour = {true, -1, *m_path.fill};
            m_rendition.fill = true;
            m_rendition.visible = isSeen(*m_path.fill);
            m_builder.withRendition(m_rendition, [&] { m_builder.contourSetAction(contours); });
        } else if (!contours.counts.empty()) {
            drawGradient(contours, figures);
        }
    }
    if (m_path.stroke) {
        // A XAML thickness is in page units; W2D weights count 2.11 hundredths of a millimetre each.
        const double millimetres = m_path.thickness * transform().scale() / kXamlUnitsPerInch * kMillimetresPerInch;
        m_rendition.colour = {true, -1, *m_path.stroke};
        m_rendition.fill = false;
        m_rendition.visible = isSeen(*m_path.stroke);
        m_rendition.lineWeight = static_cast<std::int32_t>(std::lround(millimetres * 100 / kLineWeightUnit));
        m_builder.withRendition(m_rendition, [&] {
            for (const XamlFigure& figure : figures) {
                W2dPoints points = toPoints(figure);
                // A figure that ends at its start is closed already: a second closing would be a stroke of no length.
                if (figure.closed && points.size() > 2 && points.back() != points.front())
                    points.push_back(points.front());
                if (!points.empty())
                    m_builder.polylineAction(W2dPolyline{{std::move(points)}});
            }
        });
        m_rendition.lineWeight = 0;
    }
}

void XamlPage::drawGradient(const W2dContourSet& contours, const XamlFigures& figures)
{
    PendingPath::Gradient& brush = *m_path.gradient;
    std::ranges::stable_sort(brush.stops, {}, &std::pair<double, W2dRgba>::first);
    // Relative points are fractions of the figures' bounds.
    XamlPoint low{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    XamlPoint high{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (const XamlFigure& figure : figures) {
        for (const XamlPoint& p : figure.points) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y)};
        }
    }
    const auto onPath = [&](XamlPoint p) {
        return brush.absolute ? p : XamlPoint{low.x + p.x * (high.x - low.x), low.y + p.y * (high.y - low.y)};
    };
    const W2dGradient gradient{brush.kind, toLogical(onPath(brush.from)), toLogical(onPath(brush.to)),
                               brush.stops.front().second, brush.stops.back().second};
    m_rendition.colour = {true, -1, gradient.first};
    m_rendition.fill = true;
    m_rendition.visible = isSeen(gradient.first) || isSeen(gradient.second);
    m_builder.withRendition(m_rendition, [&] { m_builder.gradientContourSet(contours, gradient); });
}

void XamlPage::imageBrush(const XML_Char** attributes)
{
    if (!m_path.open)
        return;
    m_path.imageSource = attribute(attributes, "ImageSource");
    m_path.imageViewport = parseNumbers(attribute(attributes, "Viewport"));
    m_path.fill.reset(); // the brush is the fill
}

void XamlPage::drawImageBrush()
{
    const std::vector<double>& viewport = m_path.imageViewport;
    if (!m_page.parts || viewport.size() != 4)
        return leftOut(u"it has no place or no package to come from");
    const PvSmartPtr<PvStreamBuf> part = m_page.parts->openPart(PvString::fromUtf8(m_path.imageSource).view());
    if (!part)
        return leftOut(u"its image is not in the package");
    W2dImage image;
    image.data = part->readBytes(part->remaining());
    const PixelSize size = pixelSizeOf(image.data);
    if (size.format == 0)
        return leftOut(u"its image is neither PNG nor JPEG");
    image.columns = size.columns;
    image.rows = size.rows;
    image.format = size.format;
    image.pngGroup4 = size.format == static_cast<std::uint8_t>(W2dImageFormat::Png);
    // The viewport is x, y, width, height on the page: its lower corner is the one further down the page.
    const W2dPoint a = toLogical({viewport[0], viewport[1] + viewport[3]});
    const W2dPoint b = toLogical({viewport[0] + viewport[2], viewport[1]});
    image.minCorner = {std::min(a.x, b.x), std::min(a.y, b.y)};
    image.maxCorner = {std::max(a.x, b.x), std::max(a.y, b.y)};
    applyClip();
    m_rendition.colour = {};
    m_rendition.visible = isShown();
    m_builder.withRendition(m_rendition, [&] { m_builder.imageAction(image); });
}

void XamlPage::glyphs(const XML_Char** attributes)
{
    enterScope(attributes);
    const std::vector<double> originX = parseNumbers(attribute(attributes, "OriginX"));
    const std::vector<double> originY = parseNumbers(attribute(attributes, "OriginY"));
    const std::vector<double> emSize = parseNumbers(attribute(attributes, "FontRenderingEmSize"));
    const std::string_view string = attribute(attributes, "UnicodeString");
    if (originX.empty() || originY.empty() || emSize.empty() || string.empty())
        return;
    // A leading "{}" escapes a string that begins with a brace.
    m_glyphs = {{originX.front(), originY.front()},
                emSize.front(),
                std::string(string.starts_with("{}") ? string.substr(2) : string),
                std::string(attribute(attributes, "FontUri")),
                parseColour(attribute(attributes, "Fill")).value_or(0xFF000000),
                true};
}

void XamlPage::drawGlyphs()
{
    const XamlPoint origin = m_glyphs.origin;
    W2dText text;
    text.position = toLogical(origin);
    text.string = PvString::fromUtf8(m_glyphs.string);
    text.length = text.string.view().size();

    // The typeface is named after the font's part: "/Resources/Arial.ttf" is Arial.
    W2dFont& font = m_rendition.font;
    std::string_view fontUri = m_glyphs.fontUri;
    fontUri = fontUri.substr(fontUri.find_last_of('/') == std::string_view::npos ? 0 : fontUri.find_last_of('/') + 1);
    font.name = PvString::fromUtf8(fontUri.substr(0, fontUri.find('.')));
    const W2dPoint top = toLogical({origin.x, origin.y - m_glyphs.emSize});
    font.height = static_cast<std::int32_t>(std::clamp(
        std::hypot(static_cast<double>(top.x) - text.position.x, static_cast<double>(top.y) - text.position.y), 1.0,
        2.0e9));
    const W2dPoint right = toLogical({origin.x + m_glyphs.emSize, origin.y});
    const double angle =
        std::atan2(static_cast<double>(right.y) - text.position.y, static_cast<double>(right.x) - text.position.x);
    constexpr double kAngleUnitsPerTurn = 65536.0;
    const double turns = (angle < 0 ? angle + 2 * std::numbers::pi : angle) / (2 * std::numbers::pi);
    font.rotation = static_cast<std::uint16_t>(std::lround(turns * kAngleUnitsPerTurn) % 65536);
    applyClip();
    m_rendition.colour = {true, -1, m_glyphs.fill};
    m_rendition.visible = isSeen(m_glyphs.fill);
    m_builder.withRendition(m_rendition, [&] {
        m_builder.fontAction(font);
        m_builder.textAction(std::move(text));
    });
}

W2dPoint XamlPage::toLogical(XamlPoint point, const Affine& placement) const
{
    const XamlPoint onPage = placement.apply(point);
    const XamlPoint inches{onPage.x / kXamlUnitsPerInch, (m_pageHeight - onPage.y) / kXamlUnitsPerInch};
    const XamlPoint logical = m_toLogical.apply(inches);
    const auto clamp = [](double v) {
        if (!std::isfinite(v))
            return 0;
        return static_cast<std::int32_t>(std::clamp(std::round(v), double{std::numeric_limits<std::int32_t>::min()},
                                                    double{std::numeric_limits<std::int32_t>::max()}));
    };
    return {clamp(logical.x), clamp(logical.y)};
}

} // namespace

PvDwfSheetReport readXamlPage(W2dSheetBuilder& builder, const PvDwfXamlPage& page, bool extentsPass)
{
    // Metadata of a DWFx page is written in both passes, as the page is read for each.
    builder.setFirstBuild(false);
    builder.setExtentsPass(extentsPass);
    PvDwfSheetReport report;
    if (page.w2dExtension) {
        page.w2dExtension->rewind();
        report = builder.runWhipReadLoop(*page.w2dExtension, extentsPass, false);
    }
    if (!page.xaml)
        return report;
    XamlPage reader(builder, page);
    const PvDwfSheetReport xaml = reader.read(*page.xaml);
    reader.showPage();
    if (xaml.complete)
        return report;
    // What came before the damage stays drawn; the host is told where the page stopped, once, by the build.
    if (!extentsPass)
        builder.warn(xaml.reason);
    return xaml;
}
