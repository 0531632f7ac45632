/// The records of an OpenGL metafile: a one-byte code, then a payload whose length the code fixes. Multi-byte values
/// are little-endian; arrays and objects are referred to by their index in the container's tables.
#pragma once

#include <cstdint>

enum class PvOpenGLRecord : std::uint8_t {
    EnableCapability = 1,  ///< B capability
    DisableCapability = 2, ///< B capability
    Color = 3,             ///< 4 bytes: red, green, blue, alpha
    EnableArray = 4,       ///< B array kind, U array index
    DisableArray = 5,      ///< B array kind
    DrawArrays = 6,        ///< B primitive mode, U first, U count
    LinePattern = 9,       ///< B kind: 0 the plot style's pattern, B from 0 (solid) to 30; 1 highlighting, B 0 or 1
    FillPattern = 10,      ///< B kind: 0 transparency, B from 0 (opaque) to 255; 2 the plot style's pattern, B to 8;
                           ///< 3 highlighting, B 0 or 1
    Point = 11,            ///< 3 floats
    Segment = 12,          ///< 6 floats
    Raster = 20,           ///< the raster header, B shared (0 here), U array index of the texels
    EndRaster = 21,
    Lineweight = 35, ///< B kind (0: pixels), then S pixels
    LineStyle = 36,  ///< B 1 for the default of round ends and joins, else 0 then B end style, B join style
    Material = 37,   ///< B 0 for the default material, else 1 then U object index of the material item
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
    std::int32_t reserved[2] = {};
    /// The planes that give the texture coordinates S and T of a point in eye space.
    double sPlane[4] = {};
    double tPlane[4] = {};
};

static_assert(sizeof(PvOpenGLRasterHeader) == 88);
