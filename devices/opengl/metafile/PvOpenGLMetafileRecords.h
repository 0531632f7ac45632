/// The records of an OpenGL metafile: a one-byte code, then a payload whose length the code fixes. Multi-byte values
/// are little-endian; arrays and objects are referred to by their index in the container's tables.
#pragma once

#include <cstddef>
#include <cstdint>

/// Each comment gives the payload field by field, in order, as its type and what it holds. The types are `uint8`,
/// `int16`, `uint32`, `float` (of 32 bits) and `double`, and `header` for a `PvOpenGLRasterHeader`.
enum class PvOpenGLRecord : std::uint8_t {
    EnableCapability = 1,  ///< uint8 capability
    DisableCapability = 2, ///< uint8 capability
    Color = 3,             ///< uint8 red, green, blue, alpha
    EnableArray = 4,       ///< uint8 array kind, uint32 index of the array
    DisableArray = 5,      ///< uint8 array kind
    DrawArrays = 6,        ///< uint8 primitive mode, uint32 first vertex, uint32 vertex count
    DrawElements = 7,      ///< uint8 primitive mode, uint32 index count, uint32 index of the array of uint32
                           ///< indices into the arrays in force
    LinePattern = 9,       ///< uint8 kind, uint8 pattern: for kind 0 the plot style's pattern, 0 (solid) to 30;
                           ///< for kind 1 highlighting, 0 or 1
    FillPattern = 10,      ///< uint8 kind, uint8 pattern: for kind 0 transparency, 0 (opaque) to 255; for kind 2 the
                           ///< plot style's pattern, 0 to 8; for kind 3 highlighting, 0 or 1
    Point = 11,            ///< float x, y, z
    Segment = 12,          ///< float x, y, z of the start, then of the end
    FarPolyline = 13,      ///< uint32 point count, then double x, y, z of each point: a polyline that reaches beyond
                           ///< where floats place it, which the player cuts to the view that plays it
    Raster = 20,           ///< header, uint8 where the texels are, uint32 index of the array of texels (0) or of
                           ///< the object that shares them (1)
    EndRaster = 21,
    Lineweight = 35,     ///< uint8 kind (0: pixels), int16 width in pixels
    LineStyle = 36,      ///< uint8 1 for the default of round ends and joins, else 0 followed by uint8 end style and
                         ///< uint8 join style
    Material = 37,       ///< uint8 0 for the default material, else 1 followed by uint32 index of the material item
    TextFaces = 38,      ///< uint8 1 before the faces of TrueType text, which keep their colour where other faces hide
                         ///< in the background's, 0 after them
    EndOfPolylines = 39, ///< where a drawable ends: a segment after it begins a polyline of its own, also where it
                         ///< starts at the end of one before it
    MaskFaces = 40,      ///< uint8 1 before the faces of a mask, which hide what lies in their plane and was drawn
                         ///< before them, 0 after them
    DrawWaitingLines = 41, ///< where the thin lines before it count as drawn, as a face drawn there would draw them:
                           ///< their chains end
};

/// The kinds of records 9 and 10 that this system writes.
inline constexpr std::uint8_t kPlotStyleLinePattern = 0;
inline constexpr std::uint8_t kHighlightLinePattern = 1;
inline constexpr std::uint8_t kTransparencyFillPattern = 0;
inline constexpr std::uint8_t kPlotStyleFillPattern = 2;
inline constexpr std::uint8_t kHighlightFillPattern = 3;

/// How wide lines end and meet: the styles of PvExExtendedLineWeightStyleClient, round by default.
struct PvOpenGLLineStyle {
    static constexpr std::uint8_t kRound = 2;

    std::uint8_t endStyle = kRound;
    std::uint8_t joinStyle = kRound;

    bool isDefault() const { return endStyle == kRound && joinStyle == kRound; }
    bool operator==(const PvOpenGLLineStyle&) const = default;
};

/// Where the texels of record 20 are: in an array of the stream, or shared with other streams and devices through an
/// object of its table, a PvOpenGLRasterRef.
inline constexpr std::uint8_t kRasterTexelsInArray = 0;
inline constexpr std::uint8_t kRasterTexelsShared = 1;

/// The capabilities of records 1 and 2.
enum class PvOpenGLCapability : std::uint8_t { CullFace = 0, Blend = 1, Lighting = 2, Texture2d = 3 };

/// The client arrays of records 4 and 5: vertices and normals of three floats, colours of four bytes.
enum class PvOpenGLArrayKind : std::uint8_t { Vertices = 0, Colors = 1, TextureCoordinates = 2, Normals = 3 };

enum class PvOpenGLLineweightKind : std::uint8_t { Pixels = 0, ModelUnits = 1 };

/// The fixed part of a raster record: how the texels that follow it lie in eye space, and how they are filtered.
struct PvOpenGLRasterHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    /// 1 for an image of two colours, drawn without blending its texels.
    std::int32_t isBitonal = 0;
    /// 1 when some texels are not opaque.
    std::int32_t hasAlpha = 0;
    /// 1 when an enlarged texel keeps its hard edges, as those of a two-colour image do.
    std::int32_t keepsTexelEdges = 0;
    /// 1 when a reduced texel is filtered as an enlarged one, without smaller levels: the texels of a window that
    /// resample an enlarged image at more than the picture's resolution, whose smaller levels would blend the edges of
    /// pixels that keep them and blur the blends of those that do not.
    std::int32_t reducesAsEnlarged = 0;
    /// The planes that give the texture coordinates S and T of a point in eye space.
    double sPlane[4] = {};
    double tPlane[4] = {};
    /// The plane of the image itself, on which it is 0, along the image's normal: where a perspective view shows it.
    double imagePlane[4] = {};
};

static_assert(sizeof(PvOpenGLRasterHeader) == 120);
