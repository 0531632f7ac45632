#include "import/dwf/w2d/builder/W2dDrawingState.h"

#include <algorithm>
#include <cmath>

namespace {

/// The share of the paper that a fitted sheet takes, so that it keeps a margin.
constexpr double kFitMargin = 0.95;
constexpr double kFlatTolerance = 1e-10;

/// A width or height of the extents. It is counted in 64 bits: a sheet wider than 2^31 logical units would come out
/// negative in 32, and the sheet mirrored.
double span(std::int32_t min, std::int32_t max)
{
    return static_cast<double>(static_cast<std::int64_t>(max) - min);
}

} // namespace

PvGePoint3d W2dDrawingState::toDrawingPoint(W2dPoint point) const
{
    return toDrawingPoint(PvGePoint2d(point.x, point.y));
}

PvGePoint3d W2dDrawingState::toDrawingPoint(const PvGePoint2d& point) const
{
    if (useUnitsMatrix)
        return unitsMatrix * PvGePoint3d(point.x, point.y, 0);
    return {(point.x + offsetX) * scale, (point.y + offsetY) * scale, 0};
}

void W2dDrawingState::appendDrawingPoints(std::span<const W2dPoint> points, std::vector<PvGePoint2d>& mapped) const
{
    // Appended into the room that the caller reserved: sizing the vector first would write every point twice.
    if (useUnitsMatrix) {
        for (const W2dPoint& point : points) {
            const PvGePoint3d moved = toDrawingPoint(point);
            mapped.emplace_back(moved.x, moved.y);
        }
        return;
    }
    // The sum and product of toDrawingPoint, written out so that a polyline of many points takes no call for each.
    for (const W2dPoint& point : points)
        mapped.emplace_back((point.x + offsetX) * scale, (point.y + offsetY) * scale);
}

void W2dDrawingState::fitToPaper(const W2dPaper& paper, bool inModelSpace)
{
    // An empty box, or one of a single point, fits as a box of one unit, so that nothing divides by zero, and keeps
    // its offsets.
    const bool flat = extents.isEmptyOrPoint();
    const double width = flat ? 1.0 : span(extents.minX, extents.maxX);
    const double height = flat ? 1.0 : span(extents.minY, extents.maxY);

    if (useUnitsMatrix && keepsUnitsMatrix(paper, inModelSpace, width, height))
        return;

    useUnitsMatrix = false;
    if (width == 0) {
        scale = paper.height / height;
    } else {
        scale = paper.width / width;
        if (height != 0 && paper.height / height <= scale)
            scale = paper.height / height;
    }
    scale *= kFitMargin;
    centre(paper, width, height);
}

bool W2dDrawingState::keepsUnitsMatrix(const W2dPaper& paper, bool inModelSpace, double width, double height)
{
    const PvGePoint3d origin = unitsMatrix * PvGePoint3d(0, 0, 0);
    const PvGePoint3d alongX = unitsMatrix * PvGePoint3d(1, 0, 0);
    const PvGePoint3d alongY = unitsMatrix * PvGePoint3d(0, 1, 0);
    if (std::abs(alongX.z - origin.z) > kFlatTolerance || std::abs(alongX.z - alongY.z) > kFlatTolerance)
        return false; // the plane of the sheet tilts out of the drawing's plane
    scale = origin.distanceTo(alongX);
    if (inModelSpace)
        return true;
    if (paper.width < width * scale || paper.height < height * scale)
        return false;
    centre(paper, width, height);
    return true;
}

void W2dDrawingState::centre(const W2dPaper& paper, double width, double height)
{
    // The extents' maxima are logical values compared with paper lengths, as the format's readers always have.
    const auto centreAxis = [&](std::int32_t min, std::int32_t max, double paperSize, double size, double& offset) {
        if (min < 0 || max > paperSize) {
            useUnitsMatrix = false;
            offset = (paperSize / scale - size) * 0.5 - min;
        }
    };
    if (extents.isEmptyOrPoint())
        return;
    centreAxis(extents.minX, extents.maxX, paper.width, width, offsetX);
    centreAxis(extents.minY, extents.maxY, paper.height, height, offsetY);
}

void W2dDrawingState::reset()
{
    scale = 1.0;
    offsetX = offsetY = 0;
    extents = {};
    paperUnits = PvDwfPaperUnits::None;
    clipBox = {};
    useUnitsMatrix = false;
}
