// Lightweight polylines, with their widths and thickness.

#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/gi/simplifier/PvGiArcSampling.h"
#include "kernel/gi/simplifier/PvGiConvexCut.h"
#include "kernel/gi/simplifier/PvGiPlineShape.h"
#include "kernel/gi/simplifier/PvGiTraitsGuards.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace {

/// The faces of a wide line with thickness, over its outline and the same moved. The first is the outline; its other
/// end follows the first side.
constexpr std::int32_t kBoxFaces[] = {4, 0, 1, 2, 3, 4, 0, 1, 5, 4, 4, 4, 5, 6, 7,
                                      4, 2, 3, 7, 6, 4, 0, 3, 7, 4, 4, 1, 2, 6, 5};
constexpr std::span<const std::int32_t> kOutlineFace = std::span(kBoxFaces).first(5);
constexpr std::int32_t kEndFaces[] = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7};
using FaceList = std::span<const std::int32_t>;

PvGiMarker markerOf(std::size_t segment)
{
    return static_cast<PvGiMarker>(segment) + 1;
}

} // namespace

/// Draws one polyline. Thin segments gather in a run, which is sent on when something else has to be drawn.
class PvGiGeometrySimplifier::PlineDrawer
{
public:
    PlineDrawer(PvGiGeometrySimplifier& owner, const PvGiPolyline& polyline, const PvGiPlineShape& shape)
        : m_owner(owner), m_polyline(polyline), m_shape(shape), m_marking(chooseMarking()), m_fill(owner.m_context),
          m_run(owner.m_points), m_cutsOverlaps(!owner.drawsOpaque() && shape.normal() && !shape.extrusion())
    {}

    void draw(std::size_t first, std::size_t end)
    {
        m_runMarker = markerOf(first);
        for (std::size_t segment = first; segment < end; ++segment) {
            if (m_owner.isAborted())
                return;
            drawSegment(segment);
        }
        flushRun();
    }

private:
    enum class Marking {
        Shared,     ///< A run carries the marker of its first segment.
        PerSegment, ///< Each segment is drawn by itself, under its own marker.
        Band,       ///< The same, but a run of thick lines is one mesh with a marker for each cell.
    };

    Marking chooseMarking() const
    {
        if (!m_owner.m_context)
            return Marking::PerSegment;
        if (!m_owner.hasDrawContextFlags(PvGiDrawContextFlag::PlineMarkers) || m_owner.giContext().isPlotGeneration())
            return Marking::Shared;
        const bool isThick = m_shape.extrusion() && !m_shape.extrusion()->isZeroLength(PvGeGlobals::zeroTolerance);
        return isThick && m_owner.m_renderMode >= PvGiRenderMode::FlatShaded ? Marking::Band : Marking::PerSegment;
    }

    void drawSegment(std::size_t segment)
    {
        switch (m_polyline.segmentType(segment)) {
        case PvGiPolyline::SegmentType::Line:
            return m_shape.isWide(segment) ? drawWideLine(segment) : drawThinLine(segment);
        case PvGiPolyline::SegmentType::Arc:
            return m_shape.isWide(segment) ? drawWideArc(segment) : drawThinArc(segment);
        case PvGiPolyline::SegmentType::Coincident: return addCoincidentPoint(m_shape.startOf(segment));
        default: return;
        }
    }

    /// Sends the run on, so that the segment can be drawn apart from it.
    void setApart(std::size_t segment)
    {
        flushRun();
        if (m_marking != Marking::PerSegment)
            m_runMarker = markerOf(segment + 1);
        if (m_marking == Marking::Shared || !m_owner.m_context)
            return;
        m_owner.m_context->subEntityTraits().setSelectionMarker(markerOf(segment));
        if (m_owner.hasDrawContextFlags(PvGiDrawContextFlag::FlushTraitsAfterMarker))
            m_owner.m_context->onTraitsModified();
    }

    /// Only where faces hide or are shaded do the walls of a thick line stay filled.
    void beginThin()
    {
        if (m_fill.wasFilled() && (m_owner.m_renderMode < PvGiRenderMode::HiddenLine || !m_shape.extrusion()))
            m_fill.stopFilling();
    }

    void beginWide(std::size_t segment)
    {
        setApart(segment);
        if (m_fill.wasFilled())
            m_fill.restore();
    }

    void drawThinLine(std::size_t segment)
    {
        if (m_marking == Marking::PerSegment)
            setApart(segment);
        beginThin();
        if (m_run->empty())
            m_run->push_back(m_shape.startOf(segment));
        m_run->push_back(m_shape.endOf(segment));
    }

    void drawWideLine(std::size_t segment)
    {
        beginWide(segment);
        const std::array<PvGePoint3d, 4> outline = m_shape.lineOutline(segment);
        // The edges of the outline in the order of its face: the start, the left side, the end, the right side; twice
        // for the two ends of a thickness seen along it.
        const PvGiVisibility start = edgeAcross(m_shape.meetsPrevious(segment));
        const PvGiVisibility end = edgeAcross(m_shape.meetsNext(segment));
        const std::array visibility{start, PvGiVisibility::Visible, end, PvGiVisibility::Visible,
                                    start, PvGiVisibility::Visible, end, PvGiVisibility::Visible};
        const bool hidesAnEdge = start == PvGiVisibility::Invisible || end == PvGiVisibility::Invisible;
        const auto edgesOf = [&](std::size_t faces) {
            return PvGiEdgeAttributes{.visibility = std::span(visibility).first(faces * outline.size())};
        };
        const PvGeVector3d* const extrusion = m_shape.extrusion();
        if (cutsOverlaps() && drawCut(segment))
            return;
        if (!extrusion) {
            const PvGiEdgeAttributes edges = edgesOf(1);
            return m_owner.shellProc(
                {.vertices = outline, .faceList = kOutlineFace, .edgeData = hidesAnEdge ? &edges : nullptr});
        }

        std::array<PvGePoint3d, 8> box;
        for (std::size_t i = 0; i < outline.size(); ++i) {
            box[i] = outline[i];
            box[i + outline.size()] = outline[i] + *extrusion;
        }
        if (!m_owner.standsSidesEdgeOn(*extrusion))
            return m_owner.shellProc({box, kBoxFaces});
        const PvGiEdgeAttributes edges = edgesOf(2);
        m_owner.shellProc({.vertices = box, .faceList = kEndFaces, .edgeData = hidesAnEdge ? &edges : nullptr});
    }

    void drawThinArc(std::size_t segment)
    {
        if (m_marking != Marking::Shared)
            setApart(segment);
        beginThin();

        const PvGeEllipArc3d arc = m_shape.arcOf(segment);
        const PvGiConveyorContext* const context = m_owner.m_context;
        if (m_owner.keepsPlineArcs(context ? context->drawContextFlags() : PvGiDrawContextFlags())) {
            flushRun();
            return passArcOn(arc);
        }

        if (passesCoarseArcOn(arc))
            return;
        const auto samples = m_owner.m_points.borrow();
        sample(segment, arc, *samples);
        if (m_marking == Marking::Band)
            m_owner.polylineProc(*samples, m_shape.normal(), m_shape.extrusion());
        else
            m_run->append(*samples);
    }

    void passArcOn(const PvGeEllipArc3d& arc)
    {
        PvGeVector3d toStart = arc.startPoint() - arc.center();
        if (arc.isCircular() && toStart.tryNormalize())
            m_owner.circularArcProc(arc.center(), arc.majorRadius(), arc.normal(), toStart, arc.sweep(),
                                    PvGiArcType::Simple, m_shape.extrusion());
        else
            m_owner.ellipArcProc(arc, {}, PvGiArcType::Simple, m_shape.extrusion());
    }

    void drawWideArc(std::size_t segment)
    {
        beginWide(segment);
        const PvGeEllipArc3d arc = m_shape.arcOf(segment);
        const auto loan = m_owner.m_points.borrow();
        PvArray<PvGePoint3d>& rim = *loan;
        sample(segment, arc, rim);
        m_shape.widenArc(segment, arc, rim);
        const PvGeVector3d* const extrusion = m_shape.extrusion();
        if (m_fill.wasFilled() && m_polyline.fillsWideSegments() &&
            (!extrusion || m_owner.standsSidesEdgeOn(*extrusion))) {
            // Seen along a thickness, both ends go round as the arc does, over one another.
            drawArcBand(segment, rim);
            if (!extrusion)
                return;
            for (PvGePoint3d& point : rim)
                point += *extrusion;
            return drawArcBand(segment, rim);
        }
        for (std::size_t outer = 0, inner = rim.size() - 1; outer + 2 < inner; ++outer, --inner) {
            const std::array quad{rim[outer], rim[outer + 1], rim[inner - 1], rim[inner]};
            m_owner.polygonProc(quad, m_shape.normal(), m_shape.extrusion());
        }
    }

    /// A filled wide arc, or one end of its thickness, as one shell of four-sided cells between its rims, each over two
    /// samples of the arc. Its edges are its rims, and its ends but where they meet the neighbours: those between its
    /// cells lie inside it. (Unfilled, each cell is drawn as a polygon of its own, all its edges shown.)
    void drawArcBand(std::size_t segment, const PvArray<PvGePoint3d>& rim)
    {
        if (cutsOverlaps() && drawCut(segment))
            return;
        const auto faceLoan = m_owner.m_indices.borrow();
        const auto visibilityLoan = m_owner.m_visibilities.borrow();
        PvArray<std::int32_t>& faceList = *faceLoan;
        PvArray<PvGiVisibility>& visibility = *visibilityLoan;
        const std::size_t cells = rim.size() / 2 - 1;
        faceList.reserve(5 * cells);
        visibility.reserve(4 * cells);
        for (std::size_t outer = 0, inner = rim.size() - 1; outer + 2 < inner; ++outer, --inner) {
            const auto index = [](std::size_t at) { return static_cast<std::int32_t>(at); };
            faceList.insert(faceList.end(), {4, index(outer), index(outer + 1), index(inner - 1), index(inner)});
            const bool isFirst = outer == 0;
            const bool isLast = outer + 3 == inner;
            // The outer rim, the radius to the next samples, the inner rim, the radius back to these.
            visibility.insert(visibility.end(),
                              {PvGiVisibility::Visible,
                               isLast ? edgeAcross(m_shape.meetsNext(segment)) : PvGiVisibility::Invisible,
                               PvGiVisibility::Visible,
                               isFirst ? edgeAcross(m_shape.meetsPrevious(segment)) : PvGiVisibility::Invisible});
        }
        const PvGiEdgeAttributes edges{.visibility = visibility};
        m_owner.shellProc({.vertices = rim, .faceList = faceList, .edgeData = &edges});
    }

    /// A translucent filled polyline blends each place once: where wide segments beside each other overlap, as their
    /// ends do where they are not mitred, the later one leaves out what the earlier one covers.
    bool cutsOverlaps() const { return m_cutsOverlaps && m_fill.wasFilled() && m_polyline.fillsWideSegments(); }

    /// A wide segment's pieces as it draws filled, and what of them is left once the wide segments beside it that
    /// draw before it are cut away.
    struct Cut {
        std::vector<PvGiConvexPiece> pieces;
        std::vector<PvGiConvexPiece> left;
        bool hasLeft = false;
        bool isCut = false;
    };

    /// The edges of a wide line's outline that show: across its start, along its left, across its end, along its right.
    std::array<PvGiVisibility, 4> lineEdges(std::size_t segment) const
    {
        return {edgeAcross(m_shape.meetsPrevious(segment)), PvGiVisibility::Visible,
                edgeAcross(m_shape.meetsNext(segment)), PvGiVisibility::Visible};
    }

    /// The cells of a filled wide arc between its rims, each over two samples of it, with the edges that show.
    void appendCells(std::size_t segment, const PvArray<PvGePoint3d>& rim, std::vector<PvGiConvexPiece>& cells) const
    {
        for (std::size_t outer = 0, inner = rim.size() - 1; outer + 2 < inner; ++outer, --inner) {
            const std::array corners{rim[outer], rim[outer + 1], rim[inner - 1], rim[inner]};
            const bool isFirst = outer == 0;
            const bool isLast = outer + 3 == inner;
            // The outer rim, the radius to the next samples, the inner rim, the radius back to these.
            const std::array visibility{
                PvGiVisibility::Visible, isLast ? edgeAcross(m_shape.meetsNext(segment)) : PvGiVisibility::Invisible,
                PvGiVisibility::Visible,
                isFirst ? edgeAcross(m_shape.meetsPrevious(segment)) : PvGiVisibility::Invisible};
            cells.push_back(PvGiConvexPiece::of(corners, visibility));
        }
    }

    bool isWideLineOrArc(std::size_t segment) const
    {
        const PvGiPolyline::SegmentType type = m_polyline.segmentType(segment);
        return (type == PvGiPolyline::SegmentType::Line || type == PvGiPolyline::SegmentType::Arc) &&
               m_shape.isWide(segment);
    }

    /// The wide segment beside this one, before it or after it, past segments whose ends are one point; none where
    /// a thin one or the polyline's end comes first.
    std::optional<std::size_t> besideOf(std::size_t segment, bool after) const
    {
        const std::size_t count = m_polyline.segmentCount();
        std::size_t at = segment;
        for (std::size_t step = 1; step < count; ++step) {
            if (after ? at + 1 == count : at == 0) {
                if (!m_polyline.isClosed())
                    return std::nullopt;
                at = after ? 0 : count - 1;
            } else {
                at = after ? at + 1 : at - 1;
            }
            if (m_polyline.segmentType(at) == PvGiPolyline::SegmentType::Coincident)
                continue;
            if (at == segment || !isWideLineOrArc(at))
                return std::nullopt;
            return at;
        }
        return std::nullopt;
    }

    /// The segment's pieces, worked out once.
    Cut& piecesOf(std::size_t segment)
    {
        const auto [found, isNew] = m_cuts.try_emplace(segment);
        Cut& cut = found->second;
        if (!isNew || !isWideLineOrArc(segment))
            return cut;
        if (m_polyline.segmentType(segment) == PvGiPolyline::SegmentType::Line) {
            cut.pieces.push_back(PvGiConvexPiece::of(m_shape.lineOutline(segment), lineEdges(segment)));
        } else {
            const PvGeEllipArc3d arc = m_shape.arcOf(segment);
            const auto loan = m_owner.m_points.borrow();
            sample(segment, arc, *loan);
            m_shape.widenArc(segment, arc, *loan);
            appendCells(segment, *loan, cut.pieces);
        }
        return cut;
    }

    /// The segment's pieces, and what is left of them once those of the segments beside it that draw before it are
    /// cut away, as the first draws before the last of a closed polyline.
    Cut& cutOf(std::size_t segment)
    {
        Cut& cut = piecesOf(segment);
        if (cut.hasLeft)
            return cut;
        cut.hasLeft = true;
        cut.left = cut.pieces;
        PvGeExtents3d box;
        for (const PvGiConvexPiece& piece : cut.pieces)
            box.addExt(piece.extents());
        std::vector<PvGiConvexPiece> parts;
        for (const bool after : {false, true}) {
            const std::optional<std::size_t> beside = besideOf(segment, after);
            if (!beside || *beside > segment)
                continue;
            for (const PvGiConvexPiece& other : piecesOf(*beside).pieces) {
                if (other.extents().isDisjoint(box))
                    continue;
                parts.clear();
                for (const PvGiConvexPiece& part : cut.left) {
                    if (pvGiCutAway(part, other, *m_shape.normal(), parts))
                        cut.isCut = true;
                    else
                        parts.push_back(part);
                }
                cut.left.swap(parts);
            }
        }
        return cut;
    }

    /// Draws what is left of the segment's pieces as one shell, with the corners of what is left of those beside it
    /// that lie on its edges, so that the two meet corner to corner there; answers false, drawing nothing, where
    /// nothing was cut away and no such corner lies on them.
    bool drawCut(std::size_t segment)
    {
        // Those of segments that have drawn, but of the first, serve no more.
        std::erase_if(m_cuts, [&](const auto& entry) { return entry.first != 0 && entry.first + 2 < segment; });
        const Cut& own = cutOf(segment);
        PvGeExtents3d ownBox;
        for (const PvGiConvexPiece& piece : own.left)
            ownBox.addExt(piece.extents());
        // What is left of those beside it that reaches its box, and of its own what reaches theirs.
        std::vector<PvGiConvexPiece> besides;
        PvGeExtents3d besidesBox;
        for (const bool after : {false, true}) {
            const std::optional<std::size_t> beside = besideOf(segment, after);
            if (!beside)
                continue;
            for (const PvGiConvexPiece& piece : cutOf(*beside).left) {
                const PvGeExtents3d box = piece.extents();
                if (!box.isDisjoint(ownBox)) {
                    besides.push_back(piece);
                    besidesBox.addExt(box);
                }
            }
        }
        std::vector<PvGiConvexPiece> drawn = own.left;
        std::vector<PvGiConvexPiece> meeting;
        std::vector<std::size_t> meetingAt;
        std::vector<PvGePoint3d> corners;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            if (drawn[i].extents().isDisjoint(besidesBox))
                continue;
            meeting.push_back(drawn[i]);
            meetingAt.push_back(i);
            corners.insert(corners.end(), drawn[i].corners.begin(), drawn[i].corners.end());
        }
        for (const PvGiConvexPiece& piece : besides)
            corners.insert(corners.end(), piece.corners.begin(), piece.corners.end());
        const bool hasNewCorners = pvGiAddCornersOnEdges(meeting, corners);
        pvGiHideSharedEdges(meeting, besides);
        if (!own.isCut && !hasNewCorners)
            return false;
        for (std::size_t i = 0; i < meeting.size(); ++i)
            drawn[meetingAt[i]] = std::move(meeting[i]);
        if (!drawn.empty())
            drawPieces(drawn);
        return true;
    }

    /// The pieces as one shell of a face each.
    void drawPieces(std::span<const PvGiConvexPiece> pieces)
    {
        const auto vertexLoan = m_owner.m_points.borrow();
        const auto faceLoan = m_owner.m_indices.borrow();
        const auto visibilityLoan = m_owner.m_visibilities.borrow();
        PvArray<PvGePoint3d>& vertices = *vertexLoan;
        PvArray<std::int32_t>& faceList = *faceLoan;
        PvArray<PvGiVisibility>& visibility = *visibilityLoan;
        for (const PvGiConvexPiece& piece : pieces) {
            faceList.push_back(static_cast<std::int32_t>(piece.corners.size()));
            for (const PvGePoint3d& corner : piece.corners) {
                faceList.push_back(static_cast<std::int32_t>(vertices.size()));
                vertices.push_back(corner);
            }
            visibility.insert(visibility.end(), piece.edges.begin(), piece.edges.end());
        }
        const PvGiEdgeAttributes edges{.visibility = visibility};
        m_owner.shellProc({.vertices = vertices, .faceList = faceList, .edgeData = &edges});
    }

    /// An edge that crosses a filled polyline lies inside its outline, and a view that draws the edges of faces
    /// leaves it out. Unfilled, the polyline is the edges of its faces, those across it too.
    PvGiVisibility edgeAcross(bool liesInside) const
    {
        const bool isFilled = m_fill.wasFilled() && m_polyline.fillsWideSegments();
        return liesInside && isFilled ? PvGiVisibility::Invisible : PvGiVisibility::Visible;
    }

    double deviationOf(const PvGeEllipArc3d& arc) const
    {
        return m_owner.deviation(PvGiDeviationKind::Circle, arc.center());
    }

    /// Whether the arc's own sampling would stray beyond the deviation, as that of an arc far larger than the picture.
    bool isSampledCoarsely(const PvGeEllipArc3d& arc) const
    {
        const std::optional<PvGiSamplingWindow> window = m_owner.windowOfItsView();
        return pvGiIsSampledCoarsely(arc, arc.startAng(), arc.endAng(),
                                     pvGiFinestArcDeviation(arc, pvGiWholeArcDeviation(arc, deviationOf(arc)),
                                                            window ? window->forArc(arc) : std::nullopt));
    }

    void sample(std::size_t segment, const PvGeEllipArc3d& arc, PvArray<PvGePoint3d>& points) const
    {
        // Only the arcs that their own sampling draws coarsely ask where the view may show them.
        const std::optional<PvGiSamplingWindow> window =
            isSampledCoarsely(arc) ? m_owner.samplingWindowOf(arc, arc.startAng(), arc.endAng(),
                                                              pvGiWholeArcDeviation(arc, deviationOf(arc)))
                                   : std::nullopt;
        if (m_shape.sampleArc(segment, arc, deviationOf(arc), window, points))
            m_owner.noteTheViewsWindow();
    }

    /// Whether the thin arc goes on as an arc, after the run before it, as a consumer that keeps coarse arcs asks.
    bool passesCoarseArcOn(const PvGeEllipArc3d& arc)
    {
        if (m_marking == Marking::Band || m_shape.extrusion() || !m_owner.keepsCoarsePlineArcs() ||
            !isSampledCoarsely(arc))
            return false;
        flushRun();
        passArcOn(arc);
        return true;
    }

    /// A band counts its markers by its points, so there the point has to be kept for now.
    void addCoincidentPoint(const PvGePoint3d& point)
    {
        if (m_marking == Marking::Band)
            m_run->insert(m_run->end(), m_run->empty() ? 2 : 1, point);
        else if (m_run->empty() || m_run->back() != point)
            m_run->push_back(point);
    }

    void flushRun()
    {
        if (m_run->empty())
            return;
        if (m_marking == Marking::Band)
            drawRunAsBand();
        else
            m_owner.polylineProc(*m_run, m_shape.normal(), m_shape.extrusion(), m_runMarker);
        m_run->clear();
    }

    void drawRunAsBand()
    {
        const PvArray<PvGePoint3d>& run = *m_run;
        const PvGeVector3d& extrusion = *m_shape.extrusion();
        const auto vertices = m_owner.m_points.borrow();
        const auto markers = m_owner.m_markers.borrow();
        vertices->assign({run.front(), run.front() + extrusion});
        for (std::size_t i = 1; i < run.size(); ++i) {
            if (run[i] == run[i - 1])
                continue;
            vertices->insert(vertices->end(), {run[i], run[i] + extrusion});
            markers->push_back(m_runMarker + static_cast<PvGiMarker>(i - 1));
        }
        if (markers->empty())
            return;
        const PvGiFaceAttributes cells{.selectionMarkers = *markers};
        const auto rows = static_cast<std::int32_t>(markers->size() + 1);
        m_owner.meshProc({.rows = rows, .columns = 2, .vertices = *vertices, .faceData = &cells});
    }

    PvGiGeometrySimplifier& m_owner;
    const PvGiPolyline& m_polyline;
    const PvGiPlineShape& m_shape;
    const Marking m_marking;
    PvGiFillTraitsGuard m_fill;
    const PvGiScratchPool<PvGePoint3d>::Loan m_run;
    PvGiMarker m_runMarker = kPvGiNoMarker;
    const bool m_cutsOverlaps;
    /// The pieces of the wide segments about the one at hand, and of the first.
    std::map<std::size_t, Cut> m_cuts;
};

void PvGiGeometrySimplifier::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform,
                                       std::size_t firstSegment, std::size_t segmentCount)
{
    const std::size_t vertices = polyline.vertexCount();
    if (vertices == 0)
        return;
    const PvGiPlineShape shape(polyline, transform);
    if (vertices == 1)
        return polylineProc(std::array{shape.startOf(0)}, shape.normal(), shape.extrusion());
    PlineDrawer(*this, polyline, shape).draw(firstSegment, shape.rangeEnd(firstSegment, segmentCount));
}
