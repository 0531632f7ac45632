/// The records of the graphics stream of a proxy: what the recorders of PvGrDataSaver.h write and PvDbProxyGraphics
/// plays.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PvGrDataRecords {

/// The opcode that follows each record's size. A player passes over the records of any other by their size.
enum class Opcode : std::int32_t {
    Extents = 1,
    Circle = 2,
    CircleThroughPoints = 3,
    CircularArc = 4,
    CircularArcThroughPoints = 5,
    Polyline = 6,
    Polygon = 7,
    Mesh = 8,
    Shell = 9,
    Text = 10,
    StyledText = 11,
    Xline = 12,
    Ray = 13,
    Color = 14,
    Layer = 16,
    Linetype = 18,
    SelectionMarker = 19,
    FillType = 20,
    TrueColor = 22,
    LineWeight = 23,
    LinetypeScale = 24,
    Thickness = 25,
    PlotStyle = 26,
    PushClipBoundary = 27,
    PopClipBoundary = 28,
    PushModelTransform = 29,
    PushNormalTransform = 30,
    PopModelTransform = 31,
    PolylineWithNormal = 32,
    LightweightPolyline = 33,
    Material = 34,
    Mapper = 35,
    WideText = 36,
    WideStyledText = 38,
};

/// The zero bytes that follow the fields of a lightweight polyline within its record.
constexpr std::size_t kPolylinePadding = 3;

/// The attribute blocks of a mesh's or shell's edges, faces and vertices, as flag bits.
namespace Block {
constexpr std::int32_t Colors = 0x1;
constexpr std::int32_t Layers = 0x2;
constexpr std::int32_t Linetypes = 0x4;
constexpr std::int32_t Markers = 0x20;
constexpr std::int32_t Visibilities = 0x40;
constexpr std::int32_t Normals = 0x80;
constexpr std::int32_t Orientation = 0x400;
} // namespace Block

} // namespace PvGrDataRecords
