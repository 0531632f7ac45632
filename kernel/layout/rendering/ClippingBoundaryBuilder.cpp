#include "kernel/layout/rendering/ClippingBoundaryBuilder.h"

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/gi/simplifier/PvGiPlineShape.h"
#include "kernel/gs/PvGsView.h"

#include <cmath>

namespace {

/// A loop needs three corners to enclose anything.
constexpr std::size_t kLeastCorners = 3;
/// Below this a polyline has no width.
constexpr double kLeastWidth = 1e-10;

} // namespace

/// An outline may come in pieces, as segments and arcs one after another: a polyline that starts where the last one
/// ended, and is not closed itself, goes on with its loop. A closed polyline or a polygon is a loop of its own. A
/// wide polyline gives its centre line, and a mesh the outline of its first cell.
class ClippingBoundaryBuilder::Loops : public PvGiGeometrySimplifier
{
public:
    /// The last point of a closed loop is not repeated.
    PvArray<Loop> taken()
    {
        PvArray<Loop> loops;
        for (Loop& loop : std::exchange(m_loops, {})) {
            if (loop.size() > 1 && loop.front().isEqualTo(loop.back()))
                loop.pop_back();
            if (loop.size() >= kLeastCorners)
                loops.push_back(std::move(loop));
        }
        return loops;
    }

    void plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                   std::size_t segmentCount) override
    {
        if (!polyline.hasWidth() && std::abs(polyline.constantWidth()) <= kLeastWidth)
            return PvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, segmentCount);
        keepCentreLine(polyline, transform, firstSegment, segmentCount);
    }

    /// The cell over the first two vertices of the first two rows.
    void meshProc(const PvGiMesh& mesh) override
    {
        const std::span<const PvGePoint3d> v = mesh.vertices;
        if (v.size() >= 4)
            keepPiece(std::array{v[0], v[1], v[3], v[2], v[0]});
    }

protected:
    void outputPolyline(std::span<const PvGePoint3d> points) override { keepPiece(points); }
    void outputPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d*) override
    {
        if (points.size() > 1)
            m_loops.emplace_back(points.begin(), points.end());
    }

private:
    void keepPiece(std::span<const PvGePoint3d> points)
    {
        if (points.size() < 2)
            return;
        const bool goesOn = !m_loops.empty() && points.front().isEqualTo(m_loops.back().back()) &&
                            !points.front().isEqualTo(points.back());
        if (goesOn)
            m_loops.back().append(points.subspan(1));
        else
            m_loops.emplace_back(points.begin(), points.end());
    }

    void keepCentreLine(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                        std::size_t segmentCount)
    {
        const PvGiPlineShape shape(polyline, transform);
        for (std::size_t segment = firstSegment; segment < shape.rangeEnd(firstSegment, segmentCount); ++segment) {
            switch (polyline.segmentType(segment)) {
            case PvGiPolyline::SegmentType::Line:
                keepPiece(std::array{shape.startOf(segment), shape.endOf(segment)});
                break;
            case PvGiPolyline::SegmentType::Arc: {
                const PvGeEllipArc3d arc = shape.arcOf(segment);
                PvArray<PvGePoint3d> samples;
                shape.sampleArc(segment, arc, deviation(PvGiDeviationKind::Circle, arc.startPoint()), std::nullopt,
                                samples);
                keepPiece(samples);
                break;
            }
            default: break;
            }
        }
    }

    PvArray<Loop> m_loops;
};

ClippingBoundaryBuilder::ClippingBoundaryBuilder(PvGiContext& context, const PvGsView* deviationView)
    : m_loops(std::make_unique<Loops>()), m_deviationView(deviationView)
{
    setGiContext(&context);
    // The outline clips whether it shows or not: on a layer that is off, or one that a plot leaves out.
    setVectorizerFlags({PvGiVectorizerFlag::DrawLayerOff, PvGiVectorizerFlag::DrawLayerFrozen});
    m_loops->setDrawContext(this);
    m_loops->setDeviation(*this);
    output().setDestGeometry(*m_loops);
}

ClippingBoundaryBuilder::~ClippingBoundaryBuilder() = default;

PvArray<ClippingBoundaryBuilder::Loop> ClippingBoundaryBuilder::build(const PvGiDrawable& entity)
{
    beginViewVectorization();
    draw(entity);
    endViewVectorization();
    return m_loops->taken();
}

double ClippingBoundaryBuilder::deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const
{
    return m_deviationView ? m_deviationView->computeDeviation(kind, near) : PvGiBaseVectorizer::deviation(kind, near);
}
