/// The stage that tells, primitive by primitive, whether a drawable meets a rectangle of the view.
#pragma once

#include "kernel/gi/conveyor/PvGiOrthoClipper.h"
#include "kernel/runtime/PvRxObject.h"

#include <array>

/// Meant to stand in front of a PvGiSelector. Where it can tell by itself that a primitive meets the rectangle (in
/// the XY plane, between optional limits in z), it sends an empty polyline on; where a segment or a face needs exact
/// clipping, it sends that piece through a prism clipper, so that only what lies inside arrives. Nothing else goes
/// on, and a drawable that the selector has marked decided is tested no further. While the rectangle is a point and
/// no limit is set it is idle, and its sources draw straight into the destination.
class PvGiRectIntersDetector final : public PvRxObject, public PvGiConveyorNode, public PvGiGeometrySimplifier
{
    PV_DECLARE_CLASS(PvGiRectIntersDetector, PvRxObject);

public:
    /// Where a segment stands to the prism, by the region codes of its ends.
    enum class SegmentClass : std::uint8_t {
        Misses = 0,
        NeedsClipping = 1,
        Meets = 2,
    };
    static constexpr std::size_t kRegionCodes = 27;
    using SegmentTable = std::array<SegmentClass, kRegionCodes * kRegionCodes>;
    /// By 27 × the first end's code + the second's; a code is 9 × x + 3 × y + z, each 0 below, 1 within, 2 above.
    static const SegmentTable& segmentTable();

    PvGiRectIntersDetector();
    ~PvGiRectIntersDetector() override;

    /// The first two points are opposite corners, in any order; fewer throw InvalidIndex.
    void setRectangle(std::span<const PvGePoint2d> corners, std::optional<double> lower = std::nullopt,
                      std::optional<double> upper = std::nullopt);
    /// The lower and the upper corner.
    std::array<PvGePoint2d, 2> rectangle() const { return {m_min, m_max}; }
    std::optional<double> lowerLimit() const { return m_lower; }
    std::optional<double> upperLimit() const { return m_upper; }
    bool isActive() const;

    void setDrawContext(PvGiConveyorContext* context);
    void setDeviation(const PvGiDeviation& source);
    void setDeviation(const PvGiDeviationTable& table);

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                      const PvGeVector3d* extrusion = nullptr, PvGiMarker baseMarker = kPvGiNoMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                     const PvGeVector3d* extrusion = nullptr) override;
    void xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void rayProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void rasterImageProc(const PvGiPlacedImage& image) override;
    void metafileProc(const PvGiPlacedMetafile& metafile) override;
    void setExtentsProc(const PvGeExtents3d& extents, bool transform) override;
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds) override;

protected:
    PvGiConveyorGeometry& inputGeometry() override { return isActive() ? *this : destGeometry(); }
    void onDestinationChanged() override;
    void outputPolyline(std::span<const PvGePoint3d> points) override;
    void outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d* normal) override;
    void outputShellFace(Indices face, const PvGeVector3d* normal) override;

private:
    int regionCode(const PvGePoint3d& p) const;
    bool isDecided() const;
    /// The empty polyline that tells the destination that the drawable meets the rectangle.
    void signalHit();
    /// True once the drawable is known to meet the rectangle.
    bool testPolyline(std::span<const PvGePoint3d> points, bool closed);
    bool testPolygon(std::span<const PvGePoint3d> points);
    bool testEdgeOn(std::span<const PvGePoint3d> points);
    /// The part of the rectangle that lies between the limits on the plane through `point` with `normal`, seen from
    /// above; the plane must not stand upright.
    PvArray<PvGePoint2d> sectionOf(const PvGePoint3d& point, const PvGeVector3d& normal) const;

    PvGePoint2d m_min;
    PvGePoint2d m_max;
    std::optional<double> m_lower;
    std::optional<double> m_upper;
    PvGiOrthoClipper m_intersector;
    /// What feeds the pieces that need exact clipping into the intersector.
    PvGiConveyorOutput m_feed;
    PvArray<PvGePoint2d> m_flat;
};
