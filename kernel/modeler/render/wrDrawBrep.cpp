#include "kernel/modeler/render/wrDrawBrep.h"

#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/render/wrFaceMesher.h"
#include "kernel/modeler/render/wrFaceRegion.h"
#include "kernel/modeler/render/wrModelTransformScope.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cmath>

namespace {

/// Points of an isoline per grid step of the face along it.
constexpr int kSamplesPerStep = 4;
constexpr int kMinSamples = 8;

/// Where the line of constant `value` of parameter `axis` lies inside the face, as pieces from and to the other
/// parameter, by the even-odd rule over the face's rings.
std::vector<std::pair<double, double>> piecesInside(const wrFaceRegion& region, int axis, double value)
{
    const int other = 1 - axis;
    std::vector<double> crossings;
    for (const wrFaceRing& ring : region.rings()) {
        const std::size_t count = ring.points.size();
        for (std::size_t i = 0; i < count; ++i) {
            const PvGePoint2d& a = ring.points[i].uv;
            const PvGePoint2d& b = ring.points[(i + 1) % count].uv;
            if ((a[axis] > value) == (b[axis] > value))
                continue;
            const double t = (value - a[axis]) / (b[axis] - a[axis]);
            crossings.push_back(a[other] + (b[other] - a[other]) * t);
        }
    }
    std::ranges::sort(crossings);
    std::vector<std::pair<double, double>> pieces;
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        if (crossings[i + 1] > crossings[i])
            pieces.push_back({crossings[i], crossings[i + 1]});
    }
    return pieces;
}

/// The values of a family of isolines: `count` lines a period apart over a closed parameter, else `count` lines
/// dividing the face's span into equal parts.
std::vector<double> isolineValues(const wrFaceRegion& region, int axis, int count)
{
    const std::array<double, 4> box = region.box();
    const double from = box[axis], to = box[axis + 2];
    std::vector<double> values;
    const double period = region.domain().periods[axis];
    if (period > 0) {
        const double origin = std::isfinite(region.domain().bounds[axis][0]) ? region.domain().bounds[axis][0] : 0.0;
        const double step = period / count;
        for (int i = 0; i < count; ++i) {
            double value = origin + step * i;
            value -= std::floor((value - from) / period) * period;
            if (value >= from && value < to)
                values.push_back(value);
        }
        return values;
    }
    for (int i = 1; i <= count; ++i)
        values.push_back(from + (to - from) * i / (count + 1));
    return values;
}

void drawFaceIsolines(const wrFaceRegion& region, const std::array<int, 2>& counts, PvGiGeometry& geometry)
{
    const std::array<wrGridLines, 2> grid = wrFaceMesher(region, wrMeshSettings()).gridLines();
    const std::array<double, 4> box = region.box();
    PvArray<PvGePoint3d> points;
    for (int axis = 0; axis < 2; ++axis) {
        const int other = 1 - axis;
        // A surface that runs straight along a parameter, as a cylinder along its axis, draws no lines across it.
        if (grid[axis].size() <= 2 || counts[axis] <= 0)
            continue;
        const double span = box[other + 2] - box[other];
        const int steps = static_cast<int>(grid[other].size()) - 1;
        for (const double value : isolineValues(region, axis, counts[axis])) {
            for (const auto& [from, to] : piecesInside(region, axis, value)) {
                const int samples =
                    std::max(kMinSamples, static_cast<int>(std::ceil(kSamplesPerStep * steps * (to - from) / span)));
                points.clear();
                for (int i = 0; i <= samples; ++i) {
                    PvGePoint2d uv;
                    uv[axis] = value;
                    uv[other] = i == samples ? to : from + (to - from) * i / samples;
                    points.push_back(region.surface().evalPoint(uv));
                }
                geometry.polyline(points);
            }
        }
    }
}

} // namespace

bool wrDrawBrep::draw(const ACIS::File& model, PvGiCommonDraw& draw) const
{
    const std::array<int, 2> counts{std::clamp(m_request.uCount, 0, kMaxIsolines),
                                    std::clamp(m_request.vCount, 0, kMaxIsolines)};
    if (counts[0] == 0 && counts[1] == 0)
        return true;
    PvGiGeometry& geometry = draw.rawGeometry();
    const wrModelTransformScope placed(model, &geometry);
    const wrEdgePoints edges(model);
    return wrWalkFaces(model, edges, &draw,
                       [&](const ACIS::Face& face, const wrFaceRegion& region) {
                           if (region.rings().empty())
                               return;
                           draw.subEntityTraits().setSelectionMarker(wrFaceMarker(face.faceNumber()));
                           drawFaceIsolines(region, counts, geometry);
                       })
        .allFaces;
}
