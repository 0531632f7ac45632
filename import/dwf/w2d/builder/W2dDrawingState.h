/// Where a sheet's logical coordinates land in the drawing: the paper, the fit of the measured extents to it, or the
/// sheet's own units transform, and the clip box of the viewport in force while the extents are measured.
#pragma once

#include "import/dwf/w2d/PvDwfSheetReader.h"
#include "import/dwf/w2d/reader/W2dObjects.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

/// A box of logical points; empty until something grows it.
struct W2dExtentsBox {
    std::int32_t minX = std::numeric_limits<std::int32_t>::max();
    std::int32_t minY = std::numeric_limits<std::int32_t>::max();
    std::int32_t maxX = std::numeric_limits<std::int32_t>::min();
    std::int32_t maxY = std::numeric_limits<std::int32_t>::min();

    /// A box whose minimum is not below its maximum on either axis holds no area; a single point is such a box.
    bool hasArea() const { return minX < maxX && minY < maxY; }
    bool isEmpty() const { return minX > maxX || minY > maxY; }
    /// Empty, or a single point: the sheet then fits and places as a sheet of nothing does.
    bool isEmptyOrPoint() const { return isEmpty() || (minX == maxX && minY == maxY); }
    void grow(const W2dBounds& bounds)
    {
        minX = std::min(minX, bounds.min.x);
        minY = std::min(minY, bounds.min.y);
        maxX = std::max(maxX, bounds.max.x);
        maxY = std::max(maxY, bounds.max.y);
    }
};

/// Four zeros mean no clip box.
struct W2dClipBox {
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::int32_t maxX = 0;
    std::int32_t maxY = 0;

    bool isSet() const { return minX != 0 || minY != 0 || maxX != 0 || maxY != 0; }
    bool contains(const W2dBounds& bounds) const
    {
        return bounds.min.x >= minX && bounds.max.x <= maxX && bounds.min.y >= minY && bounds.max.y <= maxY;
    }
};

/// The paper of the target layout, in the drawing's units, as the fit sees it.
struct W2dPaper {
    double width = 0;
    double height = 0;
};

struct W2dDrawingState {
    double paperWidth = 0;
    double paperHeight = 0;
    PvDwfPaperUnits paperUnits = PvDwfPaperUnits::None;
    /// In logical units, added to a point before it is scaled.
    double offsetX = 0;
    double offsetY = 0;
    /// Drawing units per logical unit.
    double scale = 1.0;
    W2dClipBox clipBox;
    /// The inverse of the stream's own units transform: logical units to drawing units.
    PvGeMatrix3d unitsMatrix;
    bool useUnitsMatrix = false;
    W2dExtentsBox extents;

    PvGePoint3d toDrawingPoint(W2dPoint point) const;
    /// The same for a point that lies between, or beyond, the logical coordinates of the stream.
    PvGePoint3d toDrawingPoint(const PvGePoint2d& point) const;
    /// Appends the points as `toDrawingPoint` maps them, without their zero heights: the points of a polyline.
    void appendDrawingPoints(std::span<const W2dPoint> points, std::vector<PvGePoint2d>& mapped) const;
    double toDrawingLength(double value) const { return value * scale; }

    /// Derives the scale, the offsets and whether the units matrix stays from the paper and the extents. `inModelSpace`
    /// keeps a flat units matrix whatever its size.
    void fitToPaper(const W2dPaper& paper, bool inModelSpace);

    /// What a new sheet starts with; the units matrix stays as it was.
    void reset();

private:
    bool keepsUnitsMatrix(const W2dPaper& paper, bool inModelSpace, double width, double height);
    void centre(const W2dPaper& paper, double width, double height);
};
