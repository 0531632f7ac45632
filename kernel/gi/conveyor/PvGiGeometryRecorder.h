/// A geometry that keeps what it is given in memory, and a player that gives it again to another geometry.
#pragma once

#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/runtime/streams/PvMemoryStream.h"

/// Records each primitive as an opcode and its arguments. Wide polylines are recorded as what the simplifier makes
/// of them, and declared extents and boundary information not at all. Text styles, images and metafiles are recorded
/// by address, and so must outlive the recording; all else is copied.
class PvGiGeometryRecorder : public PvGiGeometrySimplifier
{
public:
    static constexpr std::size_t kPageSize = 4096;

    /// Where the next record goes, and how far the recording reaches.
    PvMemoryStream& stream() { return m_stream; }
    /// Starts again at the beginning, keeping the pages for the next recording.
    void rewind() { m_stream.rewind(); }

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                      const PvGeVector3d* extrusion = nullptr, PvGiMarker baseMarker = kPvGiNoMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                     const PvGeVector3d* extrusion = nullptr) override;
    void xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void rayProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                    const PvGeVector3d* extrusion = nullptr) override;
    void circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                    const PvGeVector3d* extrusion = nullptr) override;
    void circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                         const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type = PvGiArcType::Simple,
                         const PvGeVector3d* extrusion = nullptr) override;
    void circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                         PvGiArcType type = PvGiArcType::Simple, const PvGeVector3d* extrusion = nullptr) override;
    void ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints = {},
                      PvGiArcType type = PvGiArcType::Simple, const PvGeVector3d* extrusion = nullptr) override;
    void nurbsProc(const PvGeNurbCurve3d& curve) override;
    void meshProc(const PvGiMesh& mesh) override;
    void shellProc(const PvGiShell& shell) override;
    void textProc(const PvGiText& text) override;
    void shapeProc(const PvGiShape& shape) override;
    void rasterImageProc(const PvGiPlacedImage& image) override;
    void metafileProc(const PvGiPlacedMetafile& metafile) override;
    void setExtentsProc(const PvGeExtents3d&, bool) override {}
    void boundaryInfoProc(const PvGeBoundBlock3d&, PvGiBoundaryFlags&) override {}
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t>) override { shellProc(outline); }

private:
    class Writer;

    PvMemoryStream m_stream{kPageSize};
};

/// Plays records from the stream's position on, up to an end; it owns neither the stream nor the destination.
class PvGiGeometryReplayer
{
public:
    PvGiGeometryReplayer(PvStreamBuf& stream, PvGiConveyorGeometry& destination)
        : m_stream(stream), m_destination(destination)
    {}

    /// Throws InvalidInput for a record that no recorder writes, once the records before it are played.
    void play(std::uint64_t end);

private:
    class Reader;

    PvStreamBuf& m_stream;
    PvGiConveyorGeometry& m_destination;
};
