/// The helix that helix curves and the surfaces swept along one are built on, placed by stations along its turns.
#pragma once

#include "kernel/geometry/PvGeInterval.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/geometry/splines/PvGeKnotVector.h"

#include <optional>

class PvGeNurbCurve3d;

namespace ACIS {

/// A helix about the line through a root along an axis, whose length is the advance a turn, from the end of a start
/// radius towards a side direction, its radius growing by the taper, a fraction of the start radius, each turn.
struct HelixFrame {
    PvGePoint3d root;
    PvGeVector3d startRadius{1, 0, 0};
    PvGeVector3d sideDirection{0, 1, 0};
    PvGeVector3d axis{0, 0, 1};
    double taper = 0.0;

    /// Whether it turns from the start radius towards axis x start radius.
    bool isRightHanded() const;
};

/// The stations of a helix over a range of its angles: twenty a turn and at least ten, evenly spaced, which its
/// approximations take as control points.
class HelixStations
{
public:
    static constexpr int kPerTurn = 20;
    static constexpr int kLeast = 10;
    /// A helix of more stations builds nothing: a model could otherwise ask for any number.
    static constexpr int kMost = 1 << 20;
    static constexpr int kDegree = 3;

    /// Nothing for a helix of no radius, an axis of no length, angles that are not a bounded increasing range or
    /// turns that would need more than kMost stations.
    static std::optional<HelixStations> of(const HelixFrame& frame, const PvGeInterval& angles);

    int count() const { return m_count; }
    /// A point turned about the axis to the station, moved along the axis by the helix's advance there and out by
    /// its growth.
    PvGePoint3d place(const PvGePoint3d& point, int station) const;
    /// Cubic, the ends clamped, the inner knots even over the angles.
    PvGeKnotVector knots() const;
    /// The cubic B-spline on the stations of the start point.
    PvGeNurbCurve3d curve() const;

private:
    HelixStations(const HelixFrame& frame, const PvGeInterval& angles, int count);
    double angleAt(int station) const;

    HelixFrame m_frame;
    double m_start;
    double m_end;
    double m_turns;
    double m_radius;
    int m_count;
    int m_sign;
};

} // namespace ACIS
