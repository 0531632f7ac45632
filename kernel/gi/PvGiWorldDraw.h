/// What a drawable receives to draw the part of itself that is the same in every viewport.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/gi/PvGiCommonDraw.h"

#include <cstdint>
#include <optional>

class PvDbStub;
class PvGeExtents3d;

enum class PvGiPixelOffsets : std::uint8_t { Whole = 1, Half = 2, WholeAndHalf = 3 };

/// How the pixels of a picture that shows only the last ink of each pixel lie under what is drawn: see
/// PvGiWorldGeometry::lastInkGrid.
struct PvGiLastInkGrid {
    /// From model coordinates to the device's, in which a pixel is one unit a side.
    PvGeMatrix3d modelToDevice;
    /// The view's rectangle on the device, by its least and greatest corners.
    PvGePoint2d viewMin;
    PvGePoint2d viewMax;
    /// Where along x and along y the pixels of the device's primitives begin: at whole coordinates, half a unit off
    /// them, or each for some kind of primitive.
    PvGiPixelOffsets alongX = PvGiPixelOffsets::WholeAndHalf;
    PvGiPixelOffsets alongY = PvGiPixelOffsets::WholeAndHalf;
    /// How far short of the edge of a pixel what is drawn may still light the next one, in pixels.
    double edgeTolerance = 0.0;
    /// How far across a thin line the device may light pixels off its ends, in pixels, at most: as far as an end lies
    /// along the line from the middle of its pixel's column, where the line runs more along x, or row.
    double inkReach = 0.0;
    /// How far within the view's edge what lies within a pixel must lie to light that pixel whatever the edge cuts, in
    /// pixels.
    double edgeMargin = 0.0;
    /// Whether the device tests depth: each pixel shows the ink nearest the eye, not the last drawn in it. Of such a
    /// picture a plan leaves out only what lies so far beyond the view that it lights none of its pixels.
    bool showsNearestInk = false;

    /// The box on the device of a box in the coordinates that `toDevice` places, with what rounding may move, as the
    /// vectorizer places what is drawn by products taken in another order, and as far again as edgeTolerance.
    PvGeExtents3d onDevice(const PvGeExtents3d& box, const PvGeMatrix3d& toDevice) const;
    /// The box on the device that the device may light pixels within, of what it draws within `box`, on the device.
    PvGeExtents3d reachOf(const PvGeExtents3d& box) const;
    /// The same of a thin straight segment from `start` to `end` on the device, which `box` holds, and of any dashes
    /// along it: past the middle of a column or row, only where the segment itself stops short of it.
    PvGeExtents3d reachOfSegment(const PvGeExtents3d& box, const PvGePoint3d& start, const PvGePoint3d& end) const;
    /// How far across a line the device may light pixels beyond its ends, which lie within [low, high] along it: as far
    /// as they may lie from the middle of the pixel that holds them, on the whole grid, up to inkReach. An end anywhere
    /// within the range may lie at its far side from that middle.
    double reachAcross(double low, double high) const;
};

class PvGiWorldGeometry : public virtual PvGiGeometry
{
public:
    /// Declares the drawable's extents, so that they need not be measured from its geometry.
    virtual void setExtents(const PvGeExtents3d&) {}
    /// Takes model coordinates to the axes along which a box given to setExtents is measured, by its corners: the
    /// world's, or the eye's of a view turned from them, in which a box turned from those axes reaches beyond what it
    /// holds. Only the turn counts, not where the origin goes.
    virtual PvGeMatrix3d getModelToExtentsTransform() const { return getModelToWorldTransform(); }
    /// Whether what is drawn here is only measured, to fit a view to it, and shows nowhere: a drawable that declares
    /// a box with setExtents may draw what the box holds instead, which a view measures along its own axes.
    virtual bool measuresForFit() const { return false; }
    /// Asked by a drawable that walks the children it holds, once before each, before it opens it: false lets the
    /// drawable pass over that child, which would draw nothing here. A drawable that asks draws each child that it is
    /// told to take, or fails to open it, and nothing else of its own at that level.
    virtual bool takesNextChild() { return true; }
    /// Asked instead of takesNextChild by a drawable that can pass over several children at once: how many children,
    /// the next one first, it is to pass over without opening them, each counted as an answer of false; 0 when it is
    /// to take the next one. More than it holds passes over all the rest.
    virtual std::size_t childrenToPass() { return takesNextChild() ? 0 : 1; }
    /// Asked by such a drawable once before it walks its children: false when passesOver would be false for each.
    virtual bool mayPassOverChildren() { return false; }
    /// Asked by such a drawable of a child that it was told to take, before it opens it: true when the child, by what
    /// is known of it already, would draw nothing here, and may be passed over unopened, as if it had been drawn.
    virtual bool passesOver(PvDbStub* /*child*/) { return false; }
    /// From here on each nested drawable gets the next selection marker.
    virtual void startAttributesSegment() {}
    /// A number for the picture being drawn or measured, unlike that of any other, where showsLastInkOnly,
    /// showsRepeatsOnce or addsNothingToExtents may be true; else 0.
    virtual std::uint64_t pictureNumber() { return 0; }
    /// Whether whatever is drawn within `box`, in model coordinates, lights one pixel of the picture and no other, and
    /// hides what was drawn in it before, so that the pixel shows only the last ink drawn there.
    virtual bool showsLastInkOnly(const PvGeExtents3d& /*box*/) { return false; }
    /// Where whatever is drawn within a pixel of the view, in model coordinates, lights that pixel and no other
    /// wherever in it it lies, and hides what was drawn in it before, in the order in which it is drawn: how the pixels
    /// lie. A pixel that a device puts on squares of its coordinates that begin at whole numbers or half a unit off
    /// them, on each axis and for each kind of primitive, holds what lies within it on each of those grids. Or, where
    /// the device tests depth instead (showsNearestInk), how the pixels lie, to tell what lights none of them.
    virtual std::optional<PvGiLastInkGrid> lastInkGrid() { return std::nullopt; }
    /// Whether the picture shows what is drawn twice in one place with the same traits as it shows it drawn once.
    virtual bool showsRepeatsOnce() { return false; }
    /// Whether the geometry only measures, and whatever is drawn within `box` would leave what it measured as it is.
    virtual bool addsNothingToExtents(const PvGeExtents3d& /*box*/) { return false; }
};

class PvGiWorldDraw : public virtual PvGiCommonDraw
{
public:
    PvGiWorldGeometry& geometry() { return worldGeometry(); }

private:
    virtual PvGiWorldGeometry& worldGeometry() = 0;
};
