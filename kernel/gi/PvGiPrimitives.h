/// The primitives that take more than a few values to describe. They only point at their data, and are cheap to copy.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvCmTransparency.h"
#include "kernel/runtime/PvString.h"

#include <array>
#include <span>

class PvGeExtents3d;
class PvGiMetafile;
class PvGiRasterImage;
class PvGiSelfGdiDrawable;
class PvGiTextStyle;
struct PvGiMapper;

enum class PvGiVisibility : std::uint8_t {
    Invisible = 0,
    Visible = 1,
    /// Drawn as visible, except in a hidden-line view of a drawing that asks for silhouettes (DISPSILH), which draws
    /// it only where it outlines the faces beside it.
    Silhouette = 2,
    /// A side between two facets of one curved face of a solid, as its shaded mesh draws it: a wireframe draws it, a
    /// hidden-line view only where it outlines the face whatever the drawing asks, and a shaded view leaves the face
    /// to the shading.
    FacetSide = 3,
};

enum class PvGiOrientation {
    CounterClockwise = -1,
    None = 0,
    Clockwise = 1,
};

/// Each span is empty, or has one entry for each edge.
struct PvGiEdgeAttributes {
    std::span<const std::uint16_t> colors;
    std::span<const PvCmEntityColor> trueColors;
    std::span<PvDbStub* const> layers;
    std::span<PvDbStub* const> linetypes;
    std::span<const PvGiMarker> selectionMarkers;
    std::span<const PvGiVisibility> visibility;
};

/// Each span is empty, or has one entry for each face. Holes are not faces.
struct PvGiFaceAttributes {
    std::span<const std::uint16_t> colors;
    std::span<const PvCmEntityColor> trueColors;
    std::span<PvDbStub* const> layers;
    std::span<const PvGiMarker> selectionMarkers;
    std::span<const PvGiVisibility> visibility;
    std::span<const PvGeVector3d> normals;
    std::span<PvDbStub* const> materials;
    std::span<const PvGiMapper> mappers;
    std::span<const PvCmTransparency> transparencies;
};

/// Each span is empty, or has one entry for each vertex.
struct PvGiVertexAttributes {
    std::span<const PvGeVector3d> normals;
    PvGiOrientation orientation = PvGiOrientation::None;
    std::span<const PvCmEntityColor> trueColors;
};

/// A grid of four-sided faces, its vertices row by row.
struct PvGiMesh {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::span<const PvGePoint3d> vertices;
    const PvGiEdgeAttributes* edgeData = nullptr;
    const PvGiFaceAttributes* faceData = nullptr;
    const PvGiVertexAttributes* vertexData = nullptr;
};

/// Faces over shared vertices. The face list is a run of loops, each a count and that many vertex indices; a negative
/// count marks a hole in the face before it. Edges are numbered in the order of that list.
struct PvGiShell {
    std::span<const PvGePoint3d> vertices;
    std::span<const std::int32_t> faceList;
    const PvGiEdgeAttributes* edgeData = nullptr;
    const PvGiFaceAttributes* faceData = nullptr;
    const PvGiVertexAttributes* vertexData = nullptr;
};

/// How many vertices a glyph names as reaching farthest: one to each side.
inline constexpr std::size_t kPvGiGlyphExtremes = 4;

/// How the font of a glyph cut the faces of its outline into triangles, once and in its own units, so that no stage
/// cuts them again wherever the glyph is drawn. Each triangle is three vertices of the glyph's shell, turning as the
/// outer loop of its face turns; where the edges of a face cross, the shell holds the crossings as vertices that no
/// loop names. A face is named by where it begins in the shell's face list.
struct PvGiGlyphTriangles {
    struct Face {
        std::int32_t faceListOffset = 0;
        std::int32_t firstTriangle = 0;
        std::int32_t triangleCount = 0;
    };
    std::span<const Face> faces;
    std::span<const std::array<std::int32_t, 3>> triangles;
    /// The vertices that reach farthest left, right, down and up of the first vertex and those of the outer loops:
    /// the box that an extents accumulator takes of the shell. Empty where the font did not find them.
    std::span<const std::int32_t> extremes;
};

/// A line of text on a conveyor: `u` and `v` carry its size, width, slant and mirroring.
struct PvGiText {
    PvGePoint3d position;
    PvGeVector3d u;
    PvGeVector3d v;
    PvStringView characters;
    bool raw = false; ///< "%%" codes are plain characters.
    const PvGiTextStyle* style = nullptr;
    const PvGeVector3d* extrusion = nullptr;
    const PvGeExtents3d* extents = nullptr; ///< In units of `u` and `v`, once a stage has measured the text.
};

/// One shape of a shape file, placed like a text.
struct PvGiShape {
    PvGePoint3d position;
    PvGeVector3d u;
    PvGeVector3d v;
    std::uint16_t number = 0;
    const PvGiTextStyle* style = nullptr;
    const PvGeVector3d* extrusion = nullptr;
};

/// A raster image: `u` and `v` are the sides of one pixel.
struct PvGiPlacedImage {
    static constexpr double kNeutral = 50.0;

    PvGePoint3d origin;
    PvGeVector3d u;
    PvGeVector3d v;
    const PvGiRasterImage* image = nullptr;
    std::span<const PvGePoint2d> boundary; ///< In pixels.
    bool transparent = false;
    double brightness = kNeutral;
    double contrast = kNeutral;
    double fade = 0.0;
};

/// An object that paints itself over the parallelogram from `origin` along `u` and `v`. One that is `deviceAligned`
/// is painted only where `u` and `v` lie along the axes of the picture.
struct PvGiPlacedSelfDrawable {
    PvGePoint3d origin;
    PvGeVector3d u;
    PvGeVector3d v;
    const PvGiSelfGdiDrawable* object = nullptr;
    bool deviceAligned = false;
};

/// A recorded picture: `u` and `v` are the sides of the whole of it.
struct PvGiPlacedMetafile {
    PvGePoint3d origin;
    PvGeVector3d u;
    PvGeVector3d v;
    const PvGiMetafile* metafile = nullptr;
    bool deviceAligned = true;
    bool allowClipping = false;
};
