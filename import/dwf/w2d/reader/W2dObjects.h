/// The objects of a W2D stream as the reader hands them out, and the rendition: the attributes in force where each
/// drawable stands. Coordinates are 32-bit logical units, angles 2π/65536 and factors 1/1024, as the format has them.
#pragma once

#include "kernel/runtime/PvString.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct W2dPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const W2dPoint&, const W2dPoint&) = default;
};

using W2dPoints = std::vector<W2dPoint>;

/// A colour packed as 0xAARRGGBB: blue in the low byte.
using W2dRgba = std::uint32_t;

/// The bounds of a drawable, inclusive, in logical units.
struct W2dBounds {
    W2dPoint min;
    W2dPoint max;
};

// Drawables

/// What the polyline, polygon, polymarker and polytriangle objects share: their points in order.
struct W2dPointSet {
    W2dPoints points;
};

struct W2dPolyline : W2dPointSet {};
struct W2dPolygon : W2dPointSet {};
struct W2dPolymarker : W2dPointSet {};
/// A triangle strip: every three neighbouring points make a triangle.
struct W2dPolytriangle : W2dPointSet {};

/// An ellipse, an elliptical arc or a circle. `end` may exceed 65535: 0 to 65536 is the whole turn.
struct W2dEllipse {
    W2dPoint centre;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::uint16_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t rotation = 0;
};

struct W2dOutlineEllipse : W2dEllipse {};
struct W2dFilledEllipse : W2dEllipse {};

/// Filled contours, whose points follow one another in one list.
struct W2dContourSet {
    std::vector<std::int32_t> counts;
    W2dPoints points;
};

/// Points with a colour each.
struct W2dGouraudSet {
    W2dPoints points;
    std::vector<W2dRgba> colours;
};

/// A fill whose colour runs from `first` to `second`: along the line from `from` to `to`, or out from `from` to
/// the distance of `to`.
struct W2dGradient {
    enum class Kind { Linear, Radial };
    Kind kind = Kind::Linear;
    W2dPoint from;
    W2dPoint to;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

struct W2dGouraudPolyline : W2dGouraudSet {};
struct W2dGouraudPolytriangle : W2dGouraudSet {};

/// A text at a point; the bounds, when present, are the corners p0 (start of the baseline), p1 (its end), p2 and p3
/// (above p0).
struct W2dText {
    W2dPoint position;
    /// Empty from a reader that only measures, and where `ascii` holds the string.
    PvString string;
    /// A string of plain ASCII as the stream holds it, which a reader may give in place of `string`, so that a builder
    /// makes the characters where it keeps them. The bytes are the reader's, which outlive its pass.
    std::string_view ascii;
    /// The string's length in UTF-16 units, which every reader gives.
    std::size_t length = 0;
    std::optional<std::array<W2dPoint, 4>> bounds;
};

/// The formats of an image, by the numbers the format gives them.
enum class W2dImageFormat : std::uint8_t {
    Bitonal = 2,
    Group3X = 3,
    Indexed = 4,
    Mapped = 5,
    Rgb = 6,
    Rgba = 7,
    Jpeg = 8,
    Group4 = 9,
    Png = 12,
    Group4X = 13,
};

/// A raster image in the stream, placed between two corners.
struct W2dImage {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::uint8_t format = 0;
    std::int32_t identifier = 0;
    std::vector<W2dRgba> colourMap;
    std::vector<std::uint8_t> data;
    W2dPoint minCorner;
    W2dPoint maxCorner;
    /// True for the PNG and Group 4 kind, which the format keeps apart from the other images.
    bool pngGroup4 = false;
};

// Attributes

/// A typeface and how it is set. The defaults are the font that every stream starts with.
struct W2dFont {
    PvString name = u"Arial";
    std::uint8_t charset = 1;
    std::uint8_t pitch = 2;
    std::uint8_t family = 16;
    std::uint8_t bold = 0;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::int32_t height = 1000;
    std::uint16_t rotation = 0;
    std::uint16_t widthScale = 1024;
    std::uint16_t spacing = 1024;
    std::uint16_t oblique = 0;
    std::int32_t flags = 0;
};

/// Bits of `W2dFont::flags`.
enum W2dFontFlag : std::int32_t {
    kFontVertical = 0x1,
    kFontBackwards = 0x2,
    kFontUpsideDown = 0x4,
    kFontUnderlined = 0x8,
    kFontOverlined = 0x10,
    /// The text's bounds, not the font, give its rotation, height, width and slant.
    kFontBoundsGiveGeometry = 0x2000,
};

struct W2dColour {
    /// False until the stream sets a colour.
    bool isSet = false;
    /// The palette index, -1 for a colour given only as RGBA.
    std::int32_t index = -1;
    W2dRgba rgba = 0xFF000000;
};

/// A pattern of dashes and gaps, in relative lengths. Number -1 is no pattern, which leaves the line pattern in force.
struct W2dDashPattern {
    static constexpr std::int32_t kNone = -1;
    std::int32_t number = kNone;
    std::vector<std::int16_t> values;
    bool isNone() const { return number == kNone; }
};

struct W2dFillPattern {
    std::int32_t index = 1;
    double scale = 1.0;
};

struct W2dLayer {
    std::int32_t number = 0;
    PvString name;
};

struct W2dUrlItem {
    std::int32_t index = 0;
    PvString address;
    PvString friendlyName;
};

struct W2dObjectNode {
    std::int32_t number = -1;
    PvString name;
};

/// The attributes in force. The drawables read them from here; only the font, layer, fill pattern and object node are
/// handed out as objects as well, when they change.
struct W2dRendition {
    W2dColour colour;
    std::vector<W2dRgba> colourMap;
    bool visible = true;
    std::int32_t lineWeight = 0;
    std::int32_t linePattern = 1;
    W2dDashPattern dashPattern;
    double patternScale = 1.0;
    bool fill = false;
    W2dFillPattern fillPattern;
    W2dLayer layer;
    std::vector<W2dUrlItem> urls;
    /// Tells this list of links from every other that the process reads: 0 for a list that no reader numbered.
    std::uint64_t urlsSerial = 0;
    W2dObjectNode node;
    W2dFont font;
    /// Tells these attributes from every other state of them that the process reads: a reader that numbers them gives
    /// them a new number before and after each object that may change them. 0 for attributes that no reader numbers.
    std::uint64_t version = 0;
};

// Sheet set-up and metadata

/// The transform from drawing units to logical units, 16 values row by row as the stream has them, and the units'
/// name.
struct W2dUnits {
    std::array<double, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    PvString name;
};

struct W2dView {
    W2dBounds box;
};

struct W2dNamedView {
    W2dBounds box;
    PvString name;
};

/// A viewport: the contours whose first one is its outline, or none to end the previous viewport.
struct W2dViewport {
    PvString name;
    std::optional<W2dContourSet> contour;
};

/// The paper of the sheet.
struct W2dPlotInfo {
    enum class Units { Millimetres = 0, Inches = 1 };
    double width = 0;
    double height = 0;
    Units units = Units::Inches;
};

struct W2dBackground {
    W2dRgba rgba = 0;
};

/// The metadata objects, each a string.
enum class W2dMetadataKind {
    Author,
    Title,
    Subject,
    Keywords,
    Comments,
    Creator,
    Description,
    Copyright,
    CreationTime,
    ModificationTime,
    SourceFilename,
    SourceCreationTime,
    SourceModificationTime,
};

struct W2dMetadata {
    W2dMetadataKind kind = W2dMetadataKind::Title;
    PvString text;
};
