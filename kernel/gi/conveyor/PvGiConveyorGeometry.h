/// The primitives as they pass from one stage of a conveyor to the next.
#pragma once

#include "kernel/gi/PvGiPrimitives.h"

#include <vector>

class PvGeBoundBlock3d;
class PvGeEllipArc3d;
struct PvGeMatrix3d;
class PvGeNurbCurve3d;
class PvGiPolyline;
struct PvGiSamplingWindow;

/// The kinds of vertex in the outline of a TrueType character. Close may be added to any other.
namespace PvGiOutlinePoint {
inline constexpr std::uint8_t kClose = 0x1;
inline constexpr std::uint8_t kLineTo = 0x2;
inline constexpr std::uint8_t kBezierTo = 0x4; ///< In threes: the two control points of a cubic, and its end.
inline constexpr std::uint8_t kMoveTo = kLineTo | kBezierTo;
} // namespace PvGiOutlinePoint

/// Carries the font's triangles of a glyph past a stage that moves its vertices one by one and keeps their numbers
/// and its face list's loops, as a transform or a projection does: the triangles name the same vertices, turned where
/// the stage turned the loops over; the extremes still reach farthest only where the stage keeps the axes, and are
/// dropped otherwise, so that whatever measures the glyph further on takes all of its vertices.
class PvGiGlyphCarrier
{
public:
    struct Move {
        bool turnsOver = false; ///< The stage reversed each loop of the shell.
        bool keepsAxes = false; ///< Each coordinate of a moved point grows or shrinks with that coordinate alone.
    };

    /// Lives until the next call.
    PvGiGlyphTriangles carry(const PvGiGlyphTriangles& given, Move move);

private:
    std::vector<std::array<std::int32_t, 3>> m_turned;
};

/// Nothing that is passed in outlives the call. An `extrusion` is the thickness as a vector, and null for none.
class PvGiConveyorGeometry
{
public:
    virtual ~PvGiConveyorGeometry() = default;

    virtual void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                              const PvGeVector3d* extrusion = nullptr, PvGiMarker baseMarker = kPvGiNoMarker) = 0;
    virtual void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                             const PvGeVector3d* extrusion = nullptr) = 0;
    /// `transform`, if any, is still to be applied. A `segmentCount` of 0 means all of them.
    virtual void plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform = nullptr,
                           std::size_t firstSegment = 0, std::size_t segmentCount = 0) = 0;
    virtual void xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction) = 0;
    virtual void rayProc(const PvGePoint3d& base, const PvGeVector3d& direction) = 0;

    virtual void circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                            const PvGeVector3d* extrusion = nullptr) = 0;
    virtual void circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                            const PvGeVector3d* extrusion = nullptr) = 0;
    virtual void circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                 const PvGeVector3d& startVector, double sweepAngle,
                                 PvGiArcType type = PvGiArcType::Simple, const PvGeVector3d* extrusion = nullptr) = 0;
    virtual void circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                 PvGiArcType type = PvGiArcType::Simple, const PvGeVector3d* extrusion = nullptr) = 0;
    /// `endPoints` is empty, or the two points that replace the computed ends.
    virtual void ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints = {},
                              PvGiArcType type = PvGiArcType::Simple, const PvGeVector3d* extrusion = nullptr) = 0;
    virtual void nurbsProc(const PvGeNurbCurve3d& curve) = 0;
    /// Where the view that draws or records what arrives shows it, in the space in which it arrives: a stage in front
    /// that samples splines for it cuts one that the window holds only part of more finely there than the whole of it
    /// asks. A stage that samples splines for more than one consumer asks this of the first. None, by default.
    virtual std::optional<PvGiSamplingWindow> splineSamplingWindow() const;

    virtual void meshProc(const PvGiMesh& mesh) = 0;
    virtual void shellProc(const PvGiShell& shell) = 0;
    /// A glyph of an outline font as a shell of its faces, with the triangles that its font cut them into. A stage
    /// that changes the faces, or which vertices they have, passes on a shell of its own; by default the glyph is a
    /// shell like any other.
    virtual void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& /*triangles*/) { shellProc(outline); }
    virtual void textProc(const PvGiText& text) = 0;
    virtual void shapeProc(const PvGiShape& shape) = 0;
    virtual void rasterImageProc(const PvGiPlacedImage& image) = 0;
    virtual void metafileProc(const PvGiPlacedMetafile& metafile) = 0;

    /// The extents that a drawable declared. `transform` asks the stages to transform them like geometry.
    virtual void setExtentsProc(const PvGeExtents3d&, bool /*transform*/ = true) {}
    /// Each stage adds what it would do to geometry inside the block, and asks the next.
    virtual void boundaryInfoProc(const PvGeBoundBlock3d&, PvGiBoundaryFlags&) {}

    /// Whether what the stage is given is only measured, by it or by stages after it that it reaches with the axes
    /// unturned and unslanted, so that of a glyph the extremes that its triangles name are all it needs.
    virtual bool measuresOnly() const { return false; }

    virtual PvGiTtfCharFlags ttfCharProcFlags() const { return {}; }
    /// Offers a whole TrueType character; true when it was drawn, false to be given its outline.
    virtual bool ttfCharProc(char32_t, const PvGePoint3d& /*position*/, const PvGeBoundBlock3d*) { return false; }
    /// The outline of a TrueType character; `vertexKinds` tells the control points of its curves from its corners.
    virtual void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> /*vertexKinds*/)
    {
        shellProc(outline);
    }
};

/// Drops everything. A consumer that wants only a few kinds of primitive derives from it.
class PvGiEmptyGeometry : public PvGiConveyorGeometry
{
public:
    /// The destination of every output that leads nowhere.
    static PvGiEmptyGeometry& instance();

    void polylineProc(std::span<const PvGePoint3d>, const PvGeVector3d*, const PvGeVector3d*, PvGiMarker) override {}
    void polygonProc(std::span<const PvGePoint3d>, const PvGeVector3d*, const PvGeVector3d*) override {}
    void plineProc(const PvGiPolyline&, const PvGeMatrix3d*, std::size_t, std::size_t) override {}
    void xlineProc(const PvGePoint3d&, const PvGeVector3d&) override {}
    void rayProc(const PvGePoint3d&, const PvGeVector3d&) override {}
    void circleProc(const PvGePoint3d&, double, const PvGeVector3d&, const PvGeVector3d*) override {}
    void circleProc(const PvGePoint3d&, const PvGePoint3d&, const PvGePoint3d&, const PvGeVector3d*) override {}
    void circularArcProc(const PvGePoint3d&, double, const PvGeVector3d&, const PvGeVector3d&, double, PvGiArcType,
                         const PvGeVector3d*) override
    {}
    void circularArcProc(const PvGePoint3d&, const PvGePoint3d&, const PvGePoint3d&, PvGiArcType,
                         const PvGeVector3d*) override
    {}
    void ellipArcProc(const PvGeEllipArc3d&, std::span<const PvGePoint3d>, PvGiArcType, const PvGeVector3d*) override {}
    void nurbsProc(const PvGeNurbCurve3d&) override {}
    void meshProc(const PvGiMesh&) override {}
    void shellProc(const PvGiShell&) override {}
    void textProc(const PvGiText&) override {}
    void shapeProc(const PvGiShape&) override {}
    void rasterImageProc(const PvGiPlacedImage&) override {}
    void metafileProc(const PvGiPlacedMetafile&) override {}
};
