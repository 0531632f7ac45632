#include "kernel/modeler/render/wrDrawBrep.h"

#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/modeler/render/wrFaceRegion.h"
#include "kernel/modeler/render/wrModelTransformScope.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "kernel/modeler/render/wrSurfaceFactory.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cmath>

namespace {

/// A value within this part of a step of an end of the face's span lies on that end.
constexpr double kOnEnd = 1e-9;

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

/// The values start + i·step that lie on the face's span [from, to], at most kMaxIsolines: one period of a closed
/// direction, and none on the ends of an open one, where the face's edges are.
std::vector<double> isolineValues(double start, double step, double from, double to, double period)
{
    std::vector<double> values;
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(start) || !std::isfinite(from) || !std::isfinite(to))
        return values;
    const bool closed = period > 0;
    const double first = std::ceil((from - start) / step - kOnEnd);
    // Counted in whole steps: far from the origin a tiny step may not move a value at all.
    for (int k = 0; k <= wrDrawBrep::kMaxIsolines && values.size() < wrDrawBrep::kMaxIsolines; ++k) {
        const double value = start + (first + k) * step;
        if (closed ? value >= from + period - kOnEnd * step || value > to + kOnEnd * step : value >= to - kOnEnd * step)
            break;
        if (closed || value > from + kOnEnd * step)
            values.push_back(value);
    }
    return values;
}

/// The isolines of one face, as its surface's wrapper spaces and draws them, cut to the face.
void drawFaceIsolines(const wrFaceRegion& region, wrSurface& surface, const wrIsolineRequest& request,
                      PvGiCommonDraw& draw)
{
    const std::array<double, 4> box = region.box();
    const PvGeExtents2d uvBox({box[0], box[1]}, {box[2], box[3]});
    wrParamSteps steps;
    // Some kinds space their lines by the face's box only.
    if (surface.getIsolineSteps(nullptr, steps, request))
        surface.getIsolineSteps(&uvBox, steps, request);
    const std::array<double, 2> periods = region.domain().periods;
    if (!surface.noIsolinesU(request)) {
        for (const double u : isolineValues(steps.uStart, steps.uStep, box[0], box[2], periods[0]))
            for (const auto& [from, to] : piecesInside(region, 0, u))
                surface.drawIsolineAtU(u, from, to, draw);
    }
    if (!surface.noIsolinesV(request)) {
        for (const double v : isolineValues(steps.vStart, steps.vStep, box[1], box[3], periods[1]))
            for (const auto& [from, to] : piecesInside(region, 1, v))
                surface.drawIsolineAtV(v, from, to, draw);
    }
}

/// The wrapper of the face's surface on the isoline path; null for a face without one.
std::unique_ptr<wrSurface> isolineSurfaceOf(const PvBrBrep& brep, const ACIS::Face& face,
                                            const wrIsolineRequest& request)
{
    std::unique_ptr<wrSurface> surface = wrSurfaceOfFace(brep, face);
    if (surface) {
        surface->isolinePath = true;
        surface->isolineExactEvaluation = request.exactEvaluation;
    }
    return surface;
}

} // namespace

bool wrDrawBrep::draw(const ACIS::File& model, PvGiCommonDraw& draw) const
{
    wrIsolineRequest request = m_request;
    request.uCount = std::clamp(request.uCount, 0, kMaxIsolines);
    request.vCount = std::clamp(request.vCount, 0, kMaxIsolines);
    if (request.uCount == 0 && request.vCount == 0)
        return true;
    const wrModelTransformScope placed(model, &draw.rawGeometry());
    const wrEdgeSampler edges(model);
    const PvBrBrep brep(model);
    bool allSurfaces = true;
    const bool allFaces = wrWalkFaces(
                              model, edges, &draw,
                              [&](const ACIS::Face& face, const wrFaceRegion& region) {
                                  if (region.rings().empty())
                                      return;
                                  const std::unique_ptr<wrSurface> surface = isolineSurfaceOf(brep, face, request);
                                  if (!surface) {
                                      allSurfaces = false;
                                      return;
                                  }
                                  draw.subEntityTraits().setSelectionMarker(wrFaceMarker(face.faceNumber()));
                                  drawFaceIsolines(region, *surface, request, draw);
                              },
                              &brep)
                              .allFaces;
    return allFaces && allSurfaces;
}
