/// The curve that a linetype runs along, cut into pieces by distance.
#pragma once

#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/linetypes/PvGiScreenStretch.h"

/// A chain of straight segments, which may have a width, of circular arcs, and of the samples of a curve that is
/// drawn as pieces of itself. It keeps its storage when cleared, and
/// finds a piece quickest when asked for them in order.
class PvGiDashPath
{
public:
    struct Vertex {
        PvGePoint3d point;
        PvGeVector3d halfWidth; ///< From the point to one edge.
    };

    struct Segment {
        Vertex start, end;
        double length = 0;
        PvGiMarker marker = kPvGiNoMarker;
        bool wide = false;
        /// A dash that runs on from the segment before stays one primitive.
        bool joinsPrevious = false;
        int arc = -1;
        /// On the path's curve, between these parameters of it.
        bool onCurve = false;
        double startParam = 0, endParam = 0;
        double distance = 0; ///< Of its start from the start of the path.
    };

    /// Where pieces go.
    class Pen
    {
    public:
        virtual ~Pen() = default;

        virtual void beginPiece(const Segment& first) = 0;
        virtual void drawPolyline(std::span<const PvGePoint3d> points) = 0;
        virtual void drawOutline(std::span<const PvGePoint3d> points) = 0;
        virtual void drawArc(const PvGeCircArc3d& arc, double fromAngle, double toAngle) = 0;
        /// The piece of the curve that `addCurve` sampled.
        virtual void drawCurve(double fromParam, double toParam) = 0;
    };

    void clear();
    void add(Segment segment);
    void addPolyline(std::span<const PvGePoint3d> points);
    void addArc(const PvGeCircArc3d& arc, PvGiMarker marker = kPvGiNoMarker);
    /// Samples of a curve and their parameters: a dash along them is a piece of the curve, and a dot or a symbol
    /// stands on the chords.
    void addCurve(std::span<const PvGePoint3d> points, std::span<const double> params);

    std::span<const Segment> segments() const { return m_segments; }
    double length() const { return m_segments.empty() ? 0 : m_segments.back().distance + m_segments.back().length; }
    /// How long it shows through `stretch`: an arc by its chords, within 2 percent.
    double lengthOnScreen(const PvGiScreenStretch& stretch) const;
    /// The most that `stretch` stretches it anywhere along it: along a chord or segment of it, at its end nearer the
    /// eye of a perspective.
    double mostStretchShown(const PvGiScreenStretch& stretch) const;

    PvGePoint3d pointAt(double distance) { return vertexAt(segmentAt(distance), distance).point; }
    /// Of unit length, unless the path has none.
    PvGeVector3d directionAt(double distance);

    /// On a wide segment a dot is a stroke across it.
    void drawDot(double distance, Pen& pen);
    void drawDash(double from, double to, Pen& pen);

private:
    /// At a vertex, the segment that starts there.
    const Segment& segmentAt(double distance);
    Vertex vertexAt(const Segment& segment, double distance) const;
    double angleAt(const Segment& segment, double distance) const;
    double paramAt(const Segment& segment, double distance) const;
    void drawRun(std::span<const Segment> run, double from, double to, Pen& pen);
    /// Calls `visit` with the ends of each segment, and of the chords that measure each arc.
    template <class Visit>
    void forEachChord(Visit visit) const;

    std::vector<Segment> m_segments;
    std::vector<PvGeCircArc3d> m_arcs;
    std::size_t m_cursor = 0;
    std::vector<Vertex> m_run;
    std::vector<PvGePoint3d> m_points;
};
