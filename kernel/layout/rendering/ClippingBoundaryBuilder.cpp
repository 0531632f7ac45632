#include "kernel/layout/rendering/ClippingBoundaryBuilder.h"

#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/gs/PvGsView.h"

namespace {

/// A loop needs three corners to enclose anything.
constexpr std::size_t kLeastCorners = 3;

} // namespace

/// Every polyline and polygon that reaches it is one loop; the last point of a closed polyline is not repeated.
class ClippingBoundaryBuilder::Loops : public PvGiGeometrySimplifier
{
public:
    PvArray<Loop> taken() { return std::exchange(m_loops, {}); }

protected:
    void outputPolyline(std::span<const PvGePoint3d> points) override { keep(points); }
    void outputPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d*) override { keep(points); }

private:
    void keep(std::span<const PvGePoint3d> points)
    {
        if (points.size() > 1 && points.front().isEqualTo(points.back()))
            points = points.first(points.size() - 1);
        if (points.size() >= kLeastCorners)
            m_loops.emplace_back(points.begin(), points.end());
    }

    PvArray<Loop> m_loops;
};

ClippingBoundaryBuilder::ClippingBoundaryBuilder(PvGiContext& context, const PvGsView* deviationView)
    : m_loops(std::make_unique<Loops>()), m_deviationView(deviationView)
{
    setGiContext(&context);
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
