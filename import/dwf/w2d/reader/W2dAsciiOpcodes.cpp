#include "import/dwf/w2d/reader/W2dOpcodes.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>

namespace {

struct FillPatternName {
    std::string_view name;
    std::int32_t index;
};

constexpr FillPatternName kFillPatternNames[] = {
    {"Solid", 1},      {"Checkerboard", 2}, {"Crosshatch", 3},  {"Diamonds", 4},      {"Horizontal_Bars", 5},
    {"Slant_Left", 6}, {"Slant_Right", 7},  {"Square_Dots", 8}, {"Vertical_Bars", 9}, {"User_Defined", 10},
};

constexpr std::string_view kLinePatternNames[] = {
    "Illegal",
    "Solid",
    "Dashed",
    "Dotted",
    "Dash_Dot",
    "Short_Dash",
    "Medium_Dash",
    "Long_Dash",
    "Short_Dash_X2",
    "Medium_Dash_X2",
    "Long_Dash_X2",
    "Medium_Long_Dash",
    "Medium_Dash_Short_Dash_Short_Dash",
    "Long_Dash_Short_Dash",
    "Long_Dash_Dot_Dot",
    "Long_Dash_Dot",
    "Medium_Dash_Dot_Short_Dash_Dot",
    "Sparse_Dot",
    "ISO_Dash",
    "ISO_Dash_Space",
    "ISO_Long_Dash_Dot",
    "ISO_Long_Dash_Double_Dot",
    "ISO_Long_Dash_Triple_Dot",
    "ISO_Dot",
    "ISO_Long_Dash_Short_Dash",
    "ISO_Long_Dash_Double_Short_Dash",
    "ISO_Dash_Dot",
    "ISO_Double_Dash_Dot",
    "ISO_Dash_Double_Dot",
    "ISO_Double_Dash_Double_Dot",
    "ISO_Dash_Triple_Dot",
    "ISO_Double_Dash_Triple_Dot",
    "Decorated_Tracks",
    "Decorated_Wide_Tracks",
    "Decorated_Circle_Fence",
    "Decorated_Square_Fence",
};

struct MetadataName {
    std::string_view name;
    W2dMetadataKind kind;
};

constexpr MetadataName kMetadataNames[] = {
    {"Author", W2dMetadataKind::Author},
    {"Title", W2dMetadataKind::Title},
    {"Subject", W2dMetadataKind::Subject},
    {"Keywords", W2dMetadataKind::Keywords},
    {"Comments", W2dMetadataKind::Comments},
    {"Creator", W2dMetadataKind::Creator},
    {"Description", W2dMetadataKind::Description},
    {"Copyright", W2dMetadataKind::Copyright},
    {"Created", W2dMetadataKind::CreationTime},
    {"Modified", W2dMetadataKind::ModificationTime},
    {"SourceFilename", W2dMetadataKind::SourceFilename},
    {"SourceCreated", W2dMetadataKind::SourceCreationTime},
    {"SourceModified", W2dMetadataKind::SourceModificationTime},
};

bool isTimeKind(W2dMetadataKind kind)
{
    return kind == W2dMetadataKind::CreationTime || kind == W2dMetadataKind::ModificationTime ||
           kind == W2dMetadataKind::SourceCreationTime || kind == W2dMetadataKind::SourceModificationTime;
}

} // namespace

// The extended ASCII opcodes

const std::unordered_map<std::string_view, W2dAsciiOpcodes::Handler>& W2dAsciiOpcodes::table()
{
    static const std::unordered_map<std::string_view, Handler> table = [] {
        std::unordered_map<std::string_view, Handler> map{
            {"Color", colour},
            {"ColorMap", colourMap},
            {"Background", background},
            {"Layer", layer},
            {"LineWeight", lineWeight},
            {"LinePattern", linePattern},
            {"DashPattern", dashPattern},
            {"LineStyle", lineStyle},
            {"FillPattern", fillPattern},
            {"Visible", visible},
            {"URL", url},
            {"Node", node},
            {"Font", font},
            {"Text", text},
            {"Image", image},
            {"Contour", contour},
            {"Gouraud", gouraudPolyline},
            {"GouraudTriangles", gouraudPolytriangle},
            {"Units", units},
            {"View", view},
            {"NamedView", namedView},
            {"Viewport", viewport},
            {"PlotInfo", plotInfo},
            {"EndOfDWF", endOfStream},
        };
        for (const MetadataName& entry : kMetadataNames)
            map.emplace(entry.name, metadata);
        return map;
    }();
    return table;
}

void W2dAsciiOpcodes::metadata(W2dReader& r, std::string_view name)
{
    const auto* entry = std::ranges::find(kMetadataNames, name, &MetadataName::name);
    W2dMetadata object{entry->kind, {}};
    if (isTimeKind(object.kind)) {
        // (Created seconds 'readable time' 'guid'): the readable time is the text.
        (void)r.integer();
        if (!r.atGroupEnd())
            object.text = r.quotedOrWord();
    } else if (!r.atGroupEnd()) {
        object.text = r.quotedOrWord();
    }
    r.skipGroup();
    r.m_actions.metadata(object);
}

W2dRgba W2dAsciiOpcodes::asciiRgba(W2dReader& r, std::int64_t red)
{
    const auto channel = [](std::int64_t v) { return static_cast<W2dRgba>(std::clamp<std::int64_t>(v, 0, 255)); };
    // Read one by one: the order of a call's arguments is unspecified.
    const W2dRgba green = channel(r.integer());
    const W2dRgba blue = channel(r.integer());
    const W2dRgba alpha = channel(r.integer());
    return alpha << 24 | channel(red) << 16 | green << 8 | blue;
}

void W2dAsciiOpcodes::colour(W2dReader& r, std::string_view)
{
    // (Color index) or (Color red,green,blue,alpha)
    const std::int64_t first = r.integer();
    if (r.atGroupEnd()) {
        r.setColourIndex(first);
    } else {
        r.m_rendition.colour = {true, -1, asciiRgba(r, first)};
    }
    r.skipGroup();
}

void W2dAsciiOpcodes::colourMap(W2dReader& r, std::string_view)
{
    const std::size_t count = r.asciiCount(4);
    std::vector<W2dRgba> map(count);
    for (W2dRgba& colour : map)
        colour = asciiRgba(r, r.integer());
    r.m_rendition.colourMap = std::move(map);
    r.skipGroup();
}

void W2dAsciiOpcodes::background(W2dReader& r, std::string_view)
{
    const std::int64_t first = r.integer();
    W2dBackground object;
    if (r.atGroupEnd()) {
        if (first >= 0 && static_cast<std::size_t>(first) < r.m_rendition.colourMap.size())
            object.rgba = r.m_rendition.colourMap[static_cast<std::size_t>(first)];
    } else {
        object.rgba = asciiRgba(r, first);
    }
    r.skipGroup();
    r.m_actions.backgroundAction(object);
}

void W2dAsciiOpcodes::layer(W2dReader& r, std::string_view)
{
    // (Layer number name), or (Layer number) for one named before.
    W2dLayer& layer = r.m_rendition.layer;
    layer.number = static_cast<std::int32_t>(r.integer());
    layer.name = r.atGroupEnd() ? PvString() : r.quotedOrWord();
    r.skipGroup();
    r.m_actions.layerAction(layer);
}

void W2dAsciiOpcodes::lineWeight(W2dReader& r, std::string_view)
{
    r.m_rendition.lineWeight = static_cast<std::int32_t>(r.integer());
    r.skipGroup();
}

void W2dAsciiOpcodes::linePattern(W2dReader& r, std::string_view)
{
    const std::string name = r.word();
    const auto* found = std::ranges::find(kLinePatternNames, name);
    if (found != std::end(kLinePatternNames)) {
        r.m_rendition.linePattern = static_cast<std::int32_t>(found - std::begin(kLinePatternNames));
    } else {
        std::int32_t index = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
        if (error == std::errc() && end == name.data() + name.size())
            r.m_rendition.linePattern = index;
        else
            r.m_actions.skipped("a line pattern of an unknown name", r.m_position);
    }
    r.skipGroup();
}

void W2dAsciiOpcodes::dashPattern(W2dReader& r, std::string_view)
{
    // (DashPattern number value,value,...); number -1 ends the pattern.
    W2dDashPattern pattern;
    pattern.number = static_cast<std::int32_t>(r.integer());
    while (!r.atGroupEnd())
        pattern.values.push_back(
            static_cast<std::int16_t>(std::clamp<std::int64_t>(r.integer(), INT16_MIN, INT16_MAX)));
    r.skipGroup();
    if (pattern.isNone())
        pattern.values.clear();
    r.m_rendition.dashPattern = std::move(pattern);
}

void W2dAsciiOpcodes::lineStyle(W2dReader& r, std::string_view)
{
    // (LineStyle (Option value) ...): only the pattern scale matters to the builder.
    while (!r.atGroupEnd()) {
        r.expect('(');
        const std::string option = r.word();
        if (option == "PatternScale" && !r.atGroupEnd())
            r.m_rendition.patternScale = r.real();
        r.skipGroup();
    }
    r.skipGroup();
}

void W2dAsciiOpcodes::fillPattern(W2dReader& r, std::string_view)
{
    // (FillPattern name [(Scale value)])
    W2dFillPattern pattern;
    const std::string name = r.word();
    const auto* found = std::ranges::find(kFillPatternNames, name, &FillPatternName::name);
    if (found != std::end(kFillPatternNames)) {
        pattern.index = found->index;
    } else {
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pattern.index);
        if (error != std::errc() || end != name.data() + name.size())
            pattern.index = 0;
    }
    while (!r.atGroupEnd()) {
        r.expect('(');
        const std::string option = r.word();
        if (option == "Scale" && !r.atGroupEnd())
            pattern.scale = r.real();
        r.skipGroup();
    }
    r.skipGroup();
    r.m_actions.fillPatternAction(pattern);
    r.m_rendition.fillPattern = pattern;
}

void W2dAsciiOpcodes::visible(W2dReader& r, std::string_view)
{
    const std::string value = r.word();
    r.m_rendition.visible = value != "off";
    r.skipGroup();
}

void W2dAsciiOpcodes::url(W2dReader& r, std::string_view)
{
    // (URL (index 'address' 'friendly name') ...); an empty list ends the links.
    std::vector<W2dUrlItem> items;
    while (!r.atGroupEnd()) {
        r.expect('(');
        W2dUrlItem item;
        item.index = static_cast<std::int32_t>(r.integer());
        item.address = r.quotedOrWord();
        if (!r.atGroupEnd())
            item.friendlyName = r.quotedOrWord();
        r.skipGroup();
        items.push_back(std::move(item));
    }
    r.skipGroup();
    // Numbered for the whole process: a number is never that of another list, however the lists follow each other.
    static std::atomic<std::uint64_t> lastSerial{0};
    r.m_rendition.urls = std::move(items);
    r.m_rendition.urlsSerial = ++lastSerial;
}

void W2dAsciiOpcodes::node(W2dReader& r, std::string_view)
{
    W2dObjectNode& node = r.m_rendition.node;
    node.number = static_cast<std::int32_t>(r.integer());
    node.name = r.atGroupEnd() ? PvString() : r.quotedOrWord();
    r.skipGroup();
    r.m_actions.objectNodeAction(node);
}

void W2dAsciiOpcodes::font(W2dReader& r, std::string_view)
{
    // (Font 'name' (Height n) (Rotation n) (WidthScale n) (Spacing n) (Oblique n) (Flags n) (Charset n) (Pitch n)
    //  (Family n) (Style [bold] [italic] [underline]))
    W2dFont& font = r.m_rendition.font;
    if (!r.atGroupEnd() && r.peek() != '(')
        font.name = r.quotedOrWord();
    while (!r.atGroupEnd()) {
        r.expect('(');
        const std::string option = r.word();
        const auto value = [&] { return r.integer(); };
        if (option == "Height")
            font.height = static_cast<std::int32_t>(value());
        else if (option == "Rotation")
            font.rotation = static_cast<std::uint16_t>(value());
        else if (option == "WidthScale" || option == "Width")
            font.widthScale = static_cast<std::uint16_t>(value());
        else if (option == "Spacing")
            font.spacing = static_cast<std::uint16_t>(value());
        else if (option == "Oblique")
            font.oblique = static_cast<std::uint16_t>(value());
        else if (option == "Flags")
            font.flags = static_cast<std::int32_t>(value());
        else if (option == "Charset")
            font.charset = static_cast<std::uint8_t>(value());
        else if (option == "Pitch")
            font.pitch = static_cast<std::uint8_t>(value());
        else if (option == "Family")
            font.family = static_cast<std::uint8_t>(value());
        else if (option == "Style") {
            font.bold = font.italic = font.underline = 0;
            while (!r.atGroupEnd()) {
                const std::string style = r.word();
                font.bold |= style == "bold";
                font.italic |= style == "italic";
                font.underline |= style == "underline";
            }
        }
        r.skipGroup();
    }
    r.skipGroup();
    r.m_actions.fontAction(font);
}

std::array<W2dPoint, 4> W2dAsciiOpcodes::bounds(W2dReader& r)
{
    std::array<W2dPoint, 4> corners;
    for (W2dPoint& corner : corners)
        corner = r.asciiPoint();
    return corners;
}

void W2dAsciiOpcodes::text(W2dReader& r, std::string_view)
{
    // (Text x,y 'string' [(Bounds x,y x,y x,y x,y)])
    W2dText text;
    text.position = r.asciiPoint();
    text.string = r.quotedOrWord();
    text.length = text.string.view().size();
    while (!r.atGroupEnd()) {
        r.expect('(');
        if (r.word() == "Bounds")
            text.bounds = bounds(r);
        r.skipGroup();
    }
    r.skipGroup();
    r.m_actions.textAction(std::move(text));
}

void W2dAsciiOpcodes::image(W2dReader& r, std::string_view)
{
    // (Image columns,rows format identifier x,y x,y [(ColorMap ...)] size <size raw bytes>)
    W2dImage image;
    image.columns = static_cast<std::uint16_t>(r.integer());
    image.rows = static_cast<std::uint16_t>(r.integer());
    image.format = static_cast<std::uint8_t>(r.integer());
    image.pngGroup4 = W2dBinaryOpcodes::isPngGroup4(image.format);
    image.identifier = static_cast<std::int32_t>(r.integer());
    image.minCorner = r.asciiPoint();
    image.maxCorner = r.asciiPoint();
    r.skipSpace();
    if (r.peek() == '(') {
        ++r.m_position;
        const std::string option = r.word();
        if (option == "ColorMap") {
            const std::vector<W2dRgba> saved = r.m_rendition.colourMap;
            colourMap(r, option);
            image.colourMap = std::exchange(r.m_rendition.colourMap, saved);
        } else {
            r.skipGroup();
        }
    }
    const std::size_t size = r.asciiCount(1);
    if (r.byte() != ' ')
        throw W2dStreamError{"an image's data does not follow its size", r.m_position - 1};
    r.checkedCount(size, 1);
    image.data.assign(r.m_bytes.begin() + static_cast<std::ptrdiff_t>(r.m_position),
                      r.m_bytes.begin() + static_cast<std::ptrdiff_t>(r.m_position + size));
    r.m_position += size;
    r.skipGroup();
    r.m_actions.imageAction(image);
}

W2dContourSet W2dAsciiOpcodes::contourBody(W2dReader& r)
{
    // contour count, point counts, points
    W2dContourSet set;
    const std::size_t contours = r.asciiCount(2);
    set.counts.reserve(contours);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < contours; ++i) {
        const std::int64_t count = r.integer();
        if (count < 0 || count > std::numeric_limits<std::int32_t>::max())
            throw W2dStreamError{"a contour's point count is out of range", r.m_position};
        set.counts.push_back(static_cast<std::int32_t>(count));
        total += static_cast<std::uint64_t>(count);
    }
    set.points = r.asciiPoints(r.checkedCount(total, 4));
    return set;
}

void W2dAsciiOpcodes::contour(W2dReader& r, std::string_view)
{
    const W2dContourSet set = contourBody(r);
    r.skipGroup();
    r.m_actions.contourSetAction(set);
}

W2dGouraudSet W2dAsciiOpcodes::gouraudBody(W2dReader& r)
{
    // count, then x,y red,green,blue,alpha for each point
    W2dGouraudSet set;
    const std::size_t count = r.asciiCount(12);
    for (std::size_t i = 0; i < count; ++i) {
        set.points.push_back(r.asciiPoint());
        set.colours.push_back(asciiRgba(r, r.integer()));
    }
    return set;
}

void W2dAsciiOpcodes::gouraudPolyline(W2dReader& r, std::string_view)
{
    W2dGouraudPolyline object{gouraudBody(r)};
    r.skipGroup();
    r.m_actions.gouraudPolylineAction(object);
}

void W2dAsciiOpcodes::gouraudPolytriangle(W2dReader& r, std::string_view)
{
    W2dGouraudPolytriangle object{gouraudBody(r)};
    r.skipGroup();
    r.m_actions.gouraudPolytriangleAction(object);
}

W2dUnits W2dAsciiOpcodes::unitsBody(W2dReader& r)
{
    // 'name' ((a b c d)(e f g h)(i j k l)(m n o p))
    W2dUnits units;
    units.name = r.quotedOrWord();
    r.expect('(');
    for (std::size_t row = 0; row < 4; ++row) {
        r.expect('(');
        for (std::size_t column = 0; column < 4; ++column)
            units.transform[row * 4 + column] = r.real();
        r.skipGroup();
    }
    r.skipGroup();
    return units;
}

void W2dAsciiOpcodes::units(W2dReader& r, std::string_view)
{
    const W2dUnits units = unitsBody(r);
    r.skipGroup();
    r.m_actions.unitsAction(units);
}

void W2dAsciiOpcodes::view(W2dReader& r, std::string_view)
{
    W2dView view;
    view.box.min = r.asciiPoint();
    view.box.max = r.asciiPoint();
    r.skipGroup();
    r.m_actions.viewAction(view);
}

void W2dAsciiOpcodes::namedView(W2dReader& r, std::string_view)
{
    W2dNamedView view;
    view.box.min = r.asciiPoint();
    view.box.max = r.asciiPoint();
    if (!r.atGroupEnd())
        view.name = r.quotedOrWord();
    r.skipGroup();
    r.m_actions.namedViewAction(view);
}

void W2dAsciiOpcodes::viewport(W2dReader& r, std::string_view)
{
    // (Viewport 'name' [(Contour ...)] [(Units ...)])
    W2dViewport viewport;
    if (!r.atGroupEnd() && r.peek() != '(')
        viewport.name = r.quotedOrWord();
    std::optional<W2dUnits> units;
    while (!r.atGroupEnd()) {
        r.expect('(');
        const std::string option = r.word();
        if (option == "Contour")
            viewport.contour = contourBody(r);
        else if (option == "Units")
            units = unitsBody(r);
        r.skipGroup();
    }
    r.skipGroup();
    r.m_actions.viewportAction(viewport);
    if (units)
        r.m_actions.unitsAction(*units);
}

void W2dAsciiOpcodes::plotInfo(W2dReader& r, std::string_view)
{
    // (PlotInfo show|hide rotation in|mm width height x,y x,y ((matrix)))
    W2dPlotInfo info;
    (void)r.word();
    (void)r.integer();
    const std::string units = r.word();
    info.units = units == "mm" ? W2dPlotInfo::Units::Millimetres : W2dPlotInfo::Units::Inches;
    info.width = r.real();
    info.height = r.real();
    r.skipGroup();
    r.m_actions.plotInfoAction(info);
}

void W2dAsciiOpcodes::endOfStream(W2dReader& r, std::string_view)
{
    r.skipGroup();
    r.m_ended = true;
}
