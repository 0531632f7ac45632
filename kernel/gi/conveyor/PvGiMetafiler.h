/// The stage that records what reaches it into a geometry metafile: runs of polylines and of simple shells as one
/// record each, trait changes only when geometry follows them, and nothing passed on. A run that cannot grow is lost,
/// with OutOfMemory; the records written before it stay.
#pragma once

#include "kernel/gi/conveyor/PvGiConveyorNode.h"
#include "kernel/gi/conveyor/PvGiTraitsRecorder.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/runtime/PvRxObject.h"

class PvGiMetafiler final : public PvRxObject,
                            public PvGiConveyorNode,
                            public PvGiGeometrySimplifier,
                            public PvGiRecordSink
{
    PV_DECLARE_CLASS(PvGiMetafiler, PvRxObject);

public:
    /// Flushes into the metafile set before, and starts the next one with a whole set of traits. Null ends recording.
    void setMetafile(PvSmartPtr<PvGiGeometryMetafile> metafile);
    const PvSmartPtr<PvGiGeometryMetafile>& metafile() const { return m_metafile; }
    /// Where the view that records shows what arrives: a spline far larger is recorded as its samples, cut finely
    /// there, and the recording then follows that view. None cuts every spline as the whole of it asks.
    void setWindowOfView(const std::optional<PvGiSamplingWindow>& window) { m_windowOfView = window; }
    std::optional<PvGiSamplingWindow> splineSamplingWindow() const override { return m_windowOfView; }
    /// It samples no thin curve for the view that records, and knows where that view shows them all the same: an arc
    /// that is coarse there, as one that reaches far nearer to the eye than its centre, goes on whole.
    std::optional<PvGiSamplingWindow> windowOfItsView() const override { return m_windowOfView; }
    /// What it cannot record whole, as the band of a wide polyline's arc, it samples as the view that records it
    /// samples it where it shows it: the chords that the arc's own sampling leaves too coarse are halved there, and a
    /// recording that left some so beyond the view follows that view.
    std::optional<PvGiSamplingWindow> samplingWindowOf(const PvGeEllipArc3d& arc, double from, double to,
                                                       double deviation) const override;
    /// The space the shells arrive in, for the box of each run of them.
    void setExtentsMode(PvGiExtentsMode mode) { m_extentsMode = mode; }
    PvGiExtentsMode extentsMode() const { return m_extentsMode; }

    /// The draw context's effective traits, recorded before the next geometry; the traits for ByBlock are not.
    void takeContextTraits();
    /// The same with the traits that ByBlock stands for, which are recorded too while a primitive with attributes of
    /// its own asks for them.
    void takeContextTraits(const PvGiSubEntityTraitsData* byBlockTraits);
    /// Remembers the traits, which must live until the next geometry records them. Closes the run of polylines
    /// unless the traits belong to hatch strokes and change nothing. False when no metafile is set.
    bool setTraits(const PvGiSubEntityTraitsData& traits, const PvGiSubEntityTraitsData* byBlockTraits = nullptr);
    /// Writes the buffered polylines or shells; with `force`, also the pending traits when nothing is buffered.
    void flush(bool force = false);
    /// Behind the last record; an owner may insert records of its own.
    void addRecord(std::unique_ptr<PvGiGeometryMetafile::Record> record) override;
    /// The last record written, null before the first; what is buffered is not written yet.
    const PvGiGeometryMetafile::Record* lastRecord() const { return m_tail; }

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                      const PvGeVector3d* extrusion = nullptr, PvGiMarker baseMarker = kPvGiNoMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                     const PvGeVector3d* extrusion = nullptr) override;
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
    void meshProc(const PvGiMesh& mesh) override;
    void shellProc(const PvGiShell& shell) override;
    /// Keeps the font's triangles with the glyph, for the stages that the recording plays into.
    void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles) override;
    void rasterImageProc(const PvGiPlacedImage& image) override;
    void metafileProc(const PvGiPlacedMetafile& metafile) override;
    void setExtentsProc(const PvGeExtents3d&, bool) override {}
    void boundaryInfoProc(const PvGeBoundBlock3d&, PvGiBoundaryFlags&) override {}
    /// Joins a run of shells with the kinds of its vertices; one with colours of its own is recorded as a plain shell.
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds) override;

private:
    enum FlushPart : unsigned {
        kFlushTraits = 0x1,
        kFlushPolylines = 0x2,
        kFlushShells = 0x4,
        kAll = kFlushTraits | kFlushPolylines | kFlushShells
    };

    PvGiConveyorGeometry& inputGeometry() override { return *this; }
    /// A polyline's thin arc that its own sampling draws coarsely is recorded whole, for the view that plays it to
    /// sample where it shows it.
    bool keepsCoarsePlineArcs() const override { return true; }
    void flushParts(unsigned parts);
    /// Everything before a primitive that is not a polyline.
    void flushAll() { flushParts(kAll); }
    /// A primitive's own colours, layers and the like replace the traits while it plays: the traits are recorded
    /// before it, with those that its ByBlock values stand for, and again after it even when they look unchanged.
    void takeAttributes(const PvGiEdgeAttributes* edges, const PvGiFaceAttributes* faces,
                        const PvGiVertexAttributes* vertices);
    void recordShell(const PvGiShell& shell, std::span<const std::uint8_t> vertexKinds,
                     const PvGiGlyphTriangles* triangles = nullptr);
    PvSmartPtr<PvGiRasterImage> adjustedImage(const PvGiPlacedImage& placed) const;

    PvSmartPtr<PvGiGeometryMetafile> m_metafile;
    PvGiGeometryMetafile::Record* m_tail = nullptr;
    PvGiTraitsRecorderForSubEntityTraits m_traitsRecorder;
    PvGiTraitsRecorderForByBlockTraits m_byBlockRecorder;
    const PvGiSubEntityTraitsData* m_pendingTraits = nullptr;
    const PvGiSubEntityTraitsData* m_pendingByBlockTraits = nullptr;
    RecPolylineArray::Contents m_polylines;
    RecShellArray::Contents m_shells;
    PvGiExtentsMode m_extentsMode = PvGiExtentsMode::None;
    std::optional<PvGiSamplingWindow> m_windowOfView;
};
