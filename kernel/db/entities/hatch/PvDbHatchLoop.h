/// The boundary loops of a hatch: closed polylines with bulges, or chains of lines, arcs and splines.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/curves/PvGeCircArc2d.h"
#include "kernel/geometry/curves/PvGeEllipArc2d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"
#include "kernel/geometry/polygons/PvGeHatchBoundary.h"
#include "kernel/geometry/splines/PvGeNurbCurve2d.h"

#include <optional>
#include <variant>

class PvDbDwgFiler;
struct PvGeMatrix2d;
class PvDbDxfFiler;

/// One edge of a loop, by the kinds that the drawing formats can hold.
using PvDbHatchEdge = std::variant<PvGeLineSeg2d, PvGeCircArc2d, PvGeEllipArc2d, PvGeNurbCurve2d>;

/// A loop is a polyline when its type has kPolyline, otherwise a list of edges. Points are in the hatch's plane.
struct PvDbHatchLoop {
    PvFlags<PvHatchLoopType> type;
    /// The polyline, whose last segment leads back to its first vertex.
    PvArray<PvGePoint2d> vertices;
    /// One for each vertex, or none.
    PvArray<double> bulges;
    /// As the file gives it. Drawing closes every loop; only a closed polyline loses a last vertex that repeats its
    /// first, as it is read.
    bool isClosed = true;
    PvArray<PvDbHatchEdge> edges;
    /// The entities that the loop was made from.
    PvArray<PvDbObjectId> sourceIds;

    bool isPolyline() const { return type.has(PvHatchLoopType::kPolyline); }

    /// Orders the edges so that each starts where the one before it ends, turning those that run the other way, and
    /// the last ends where the first starts. InvalidInput, and the edges in some order, when they do not close.
    void makeClosedChain();

    /// Moves the loop within its plane. A matrix that does not keep shapes turns circular arcs into elliptic ones, and
    /// a polyline with bulges into edges first; with `keepPolyline` a polyline stays where it is.
    void transformBy(const PvGeMatrix2d& matrix, bool keepPolyline = false);

    /// The loop as straight pieces whose chords stay within `deviation` of its curves. An arc or spline far larger
    /// than `window`, which is in the loop's coordinates, is cut so only where it may reach the window, and elsewhere
    /// as its own coarser sampling cuts it; `followsWindow`, where given, learns whether any curve was cut so.
    PvGeHatchLoop tessellated(double deviation, const std::optional<PvGeExtents2d>& window = std::nullopt,
                              bool* followsWindow = nullptr) const;
    /// Whether the loop is a closed curve and two lines, which bridge to it: three edges, two of them lines, and the
    /// third a curve whose ends meet within the tolerance. A solid fill leaves such a loop out.
    bool isClosedCurveBridgeLoop(double tolerance) const;

    /// The loop's own data, without its source ids.
    void readDwg(PvDbDwgFiler& filer);
    /// The vertices and bulges that DWG files give after a polyline loop's type.
    void readDwgPolyline(PvDbDwgFiler& filer);
    /// Appends the edge that DWG files give after its code: nothing for a code of no known kind, or broken geometry.
    void readDwgEdge(PvDbDwgFiler& filer, std::uint8_t code);
    void writeDwg(PvDbDwgFiler& filer) const;
    /// The two forms of a loop's geometry as files give them after its type, for the data of annotation scales,
    /// which tell the forms apart by rules of their own.
    void readDwgEdges(PvDbDwgFiler& filer);
    void writeDwgPolyline(PvDbDwgFiler& filer) const;
    void writeDwgEdges(PvDbDwgFiler& filer) const;
    /// The fields of one edge, without its code, as `readDwgEdge` takes them.
    static void writeDwgEdge(PvDbDwgFiler& filer, const PvDbHatchEdge& edge);
    void readDxfPolyline(PvDbDxfFiler& filer);
    void readDxfEdges(PvDbDxfFiler& filer);
    /// Appends the edge that DXF files give after its group 72.
    void readDxfEdge(PvDbDxfFiler& filer, std::int16_t code);
    void writeDxfPolyline(PvDbDxfFiler& filer) const;
    void writeDxfEdges(PvDbDxfFiler& filer) const;
    /// From just after group 92, up to and including the source ids.
    void readDxf(PvDbDxfFiler& filer);
    /// From group 92 on, with the source ids.
    void writeDxf(PvDbDxfFiler& filer) const;

private:
    void dropRepeatedLastVertex();
    /// Replaces the polyline by its segments, bulged ones as circular arcs.
    void convertPolylineToEdges();
    void writeDxfSourceIds(PvDbDxfFiler& filer) const;
};
