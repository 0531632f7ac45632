/// The geometry of a view: where it looks, where it lies on its device, and the matrices from the one to the other.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/polygons/PvGeRing.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gs/PvGsDCRect.h"
#include "kernel/gs/PvGsKeptMatrix.h"

#include <algorithm>
#include <cstdint>
#include <optional>

/// The diagonal of a 35 mm frame, in millimetres, which a lens of about that length spans: a perspective's eye lies as
/// far from its target as the diagonal of its field times its lens length over this.
inline constexpr double kPvFrameDiagonal = 42;

enum class PvGsProjection {
    Parallel = 0,
    Perspective = 1,
};

/// A range of the eye's Z axis, which points at the viewer.
struct PvGsDepthRange {
    double farZ;
    double nearZ;
};

/// Eye space has its origin at the target. A setter that changes nothing does not invalidate.
class PvGsCamera
{
public:
    virtual ~PvGsCamera() = default;

    /// Called after every change.
    virtual void invalidate() = 0;

    // The camera.
    /// `upVector` is a unit vector, perpendicular to the line of sight.
    void setView(const PvGePoint3d& position, const PvGePoint3d& target, const PvGeVector3d& upVector,
                 double fieldWidth, double fieldHeight, PvGsProjection projection = PvGsProjection::Parallel);
    /// The same, from the vector from the target to the position, which gives the line of sight as it stands: the
    /// difference of a position and a target far from the origin turns it by their last places, which 1.2e15 out,
    /// for a direction of a unit, is a tenth of a radian.
    void setViewAlong(const PvGePoint3d& target, const PvGeVector3d& toPosition, const PvGeVector3d& upVector,
                      double fieldWidth, double fieldHeight, PvGsProjection projection = PvGsProjection::Parallel);
    const PvGePoint3d& position() const { return m_position; }
    const PvGePoint3d& target() const { return m_target; }
    const PvGeVector3d& upVector() const { return m_upVector; }
    /// From the target to the position, as it was set: `position() - target()` rounds it by the last places of both.
    const PvGeVector3d& toPosition() const { return m_toPosition; }
    const PvGeVector3d& xAxis() const { return m_xAxis; }
    /// The unit vector from the target to the position.
    const PvGeVector3d& eyeVector() const { return m_eyeVector; }
    bool isPerspective() const { return m_projection == PvGsProjection::Perspective; }
    /// The field that was set, grown on one axis to the shape of the viewport.
    double fieldWidth() const { return field().x; }
    double fieldHeight() const { return field().y; }
    /// The larger of the two.
    double fieldSize() const { return std::max(fieldWidth(), fieldHeight()); }
    /// Where the middle of the picture lies in eye coordinates: off the target by what a world point far from the
    /// origin cannot hold of it, which a fit there keeps; else none. A view set otherwise than it stands has none.
    const PvGeVector2d& fieldCentre() const { return m_fieldCentre; }
    void setFieldCentre(const PvGeVector2d& centre) { change(m_fieldCentre, centre); }
    PvGeExtents2d viewportEyeCorners() const;

    /// In millimetres, for a 35 mm camera.
    double lensLength() const { return m_lensLength; }
    void setLensLength(double length) { change(m_lensLength, length); }
    /// The distance from the target to the centre of a perspective projection.
    double focalLength() const;

    // Moving it. Distances are along the axes of the eye, and angles about them.
    void dolly(const PvGeVector3d& offset);
    void roll(double angle);
    /// Turns the camera where it stands.
    void pan(double xAngle, double yAngle);
    /// Carries the camera around its target.
    void orbit(double xAngle, double yAngle);
    /// Ignores a factor that is not positive.
    void zoom(double factor);

    // The clipping planes, as Z in eye space.
    bool isFrontClipped() const { return m_isFrontClipped; }
    bool isBackClipped() const { return m_isBackClipped; }
    double frontClip() const { return m_frontClip; }
    double backClip() const { return m_backClip; }
    PvGiFrontAndBackClip frontAndBackClip() const;
    /// True when the front plane, in perspective no farther than the eye, lies at or behind the back one: the view
    /// then shows nothing.
    bool clipsAllDepth() const;
    void setEnableFrontClip(bool on) { change(m_isFrontClipped, on); }
    void setEnableBackClip(bool on) { change(m_isBackClipped, on); }
    void setFrontClip(double z) { change(m_frontClip, z); }
    void setBackClip(double z) { change(m_backClip, z); }

    // The viewport.
    /// As fractions of the screen rectangle.
    const PvGsDCRectDouble& viewport() const { return m_viewport; }
    void setViewport(const PvGePoint2d& lowerLeft, const PvGePoint2d& upperRight);
    /// The part of the device that the view was given: as a rule all of it.
    const PvGsDCRectDouble& screenRect() const { return m_screenRect; }
    void setScreenRect(const PvGsDCRectDouble& rect);
    /// Takes the whole rectangle of a device, and the directions of its axes.
    void fitToDevice(const PvGsDCRect& deviceRect);
    /// 0, 90, 180 or 270 degrees: a screen rectangle that runs against the device's axes turns the picture.
    int rotation() const;
    /// The width of the viewport over its height.
    double pixelAspect() const;

    /// The lower left and upper right corner in device units.
    PvGsDCRectDouble viewportDeviceCorners() const;
    PvGsDCRect viewportDeviceRect() const { return viewportDeviceCorners().enclosing(); }

    /// Contours in device units, filled by the even-odd rule; none for the whole viewport.
    const PvArray<PvGeRing>& viewportClipRegion() const { return m_clipRegion; }
    void setViewportClipRegion(PvArray<PvGeRing> contours);
    bool pointInViewport(const PvGePoint2d& devicePoint) const;

    // The matrices, in the order in which they apply.
    const PvGeMatrix3d& eyeToWorldMatrix() const { return m_eyeToWorld; }
    /// From world to eye. Reports DegenerateGeometry for a camera that looks along its up vector.
    const PvGeMatrix3d& viewingMatrix() const;
    /// A view nearer the world's origin than this many times its own size keeps the whole viewing matrix: its
    /// rounding, a 2^-33 share of the view, shows on no device.
    static constexpr double kFarFromOriginFields = 1 << 20;
    bool isFarFromOrigin() const;
    /// The same for a view of a field of that size that looks at `target`.
    static bool isFarFromOrigin(const PvGePoint3d& target, double fieldWidth, double fieldHeight);
    /// The world point that the viewing matrix takes to the eye's origin, from which geometry is measured before it is
    /// turned into the eye: the target, where the view lies so far from the world's origin that its coordinates would
    /// lose digits that the view shows; else the world's origin, whose arithmetic loses none that show.
    PvGePoint3d eyeOrigin() const { return isFarFromOrigin() ? m_target : PvGePoint3d::kOrigin; }
    /// From eye space to the unit cube, whose X and Y span the screen rectangle and whose Z is 0 nearest.
    PvGeMatrix3d projectionMatrix() const;
    /// From that cube to device units.
    PvGeMatrix3d screenMatrix() const;
    PvGeMatrix3d eyeToScreenMatrix() const { return screenMatrix() * projectionMatrix(); }
    const PvGeMatrix3d& worldToDeviceMatrix() const;

    /// The first step of the projection; the identity for a parallel one.
    PvGeMatrix3d perspectiveMatrix() const;
    /// Nothing when the view is parallel, or the point is not in front of the eye.
    std::optional<PvGePoint3d> applyPerspective(const PvGePoint3d& eyePoint) const;
    std::optional<PvGePoint3d> applyInversePerspective(const PvGePoint3d& point) const;
    /// The point of the target's plane, in eye space, that is seen at a point of the device.
    PvGePoint3d deviceToEye(const PvGePoint2d& devicePoint) const;

    // Measures.
    /// Pixels per drawing unit, across and up, at a world point.
    PvGeVector2d getNumPixelsInUnitSquare(const PvGePoint3d& point, bool withPerspective = true) const;
    /// How much a perspective projection shrinks what lies at a world point; 1 for a parallel one.
    double foreshortening(const PvGePoint3d& point) const;
    /// Whether a perspective projection shows the depth of what lies within the world box, at `pixelsPerUnit` in the
    /// plane of the target: whether it places the near and the far end of some line along the line of sight within the
    /// box half a pixel or more apart, where a parallel projection lays the two over one another. False for a parallel
    /// projection. The density is the caller's, as a view is measured before it is given the size of its picture.
    bool showsDepthWithin(const PvGeExtents3d& box, double pixelsPerUnit) const;
    /// A pattern shorter than this is too fine to see.
    double linetypeDetailLength() const;
    /// The same once the field fits `size`, across and up in the eye, into a picture of `pixels` of its proportions.
    static double fittedLinetypeDetailLength(const PvGeVector2d& size, const PvGeVector2d& pixels);
    /// The units across a pixel of such a picture, the larger way.
    static double fittedPixelSize(const PvGeVector2d& size, const PvGeVector2d& pixels);

    // Depth.
    /// The limits of the device's depth buffer; nothing when it has none.
    virtual std::optional<PvGsDepthRange> depthRange() const { return std::nullopt; }
    /// What the projection fits into the depth buffer: the depth of what the view shows (setDepthInView) while the
    /// camera stands as it was measured, else the depth of the cached extents, if they are valid.
    virtual std::optional<PvGsDepthRange> sceneDepth() const;
    /// Whether the projection takes the depth of what the last regeneration drew (sceneDepth).
    virtual bool projectionNeedsScene() const { return depthRange().has_value(); }
    /// The world extents of what the last regeneration drew.
    const PvGeExtents3d& cachedViewExtents() const { return m_viewExtents; }
    /// The same, measured from `extentsOrigin`, a world point: the eye's origin of a view far from the world's, where
    /// the box keeps the digits of its own size that its world corners round away.
    const PvGeExtents3d& extentsFromOrigin() const { return m_extentsFromOrigin; }
    const PvGePoint3d& extentsOrigin() const { return m_extentsOrigin; }
    /// Whether the cached extents were measured from the eye's origin of the view as it stands, exactly.
    bool areExtentsFromEyeOrigin() const;
    /// Counts the changes to the camera, its viewport and its projection: while it stays the same, so does what
    /// the view shows of an unchanged drawing, and how finely it draws it.
    std::uint64_t changeCount() const { return m_changeCount; }
    /// Takes a box measured from the world point `origin`.
    void setViewExtents(const PvGeExtents3d& extents, const PvGePoint3d& origin = PvGePoint3d::kOrigin);
    /// Whether the eye's axes run along the world's, each either way, so that a world box and a box in the eye hold
    /// the same: a plan seen straight down untwisted, or one of the six views square to a side.
    bool keepsWorldAxes() const;
    /// Takes a box measured along the axes of the eye as it stands, from the eye's origin where the view lies far from
    /// the world's (eyeOrigin): what a view turned from the world's axes shows, of which the world box that it gives
    /// (cachedViewExtents) reaches beyond what is round or slanting.
    void setViewExtentsInEye(const PvGeExtents3d& inEye);
    /// That box, while the camera stands as it stood and no other extents were taken since; else nothing.
    std::optional<PvGeExtents3d> extentsMeasuredInEye() const;
    /// The window across the eye beyond which nothing that a parallel view draws can show, however wide its pens:
    /// the field, grown by its size on each side. A perspective sees it in the plane of the target, and more of the
    /// world the farther it looks (depthWindowFocalLength). A view far from the origin measures what it draws from
    /// its eye's origin, which keeps the digits of its depth.
    std::optional<PvGeExtents2d> depthWindow() const;
    /// Of a perspective, whose depth window grows with the distance from the eye as it sees (PvGiDepthWindow): its
    /// focal length; nothing for a parallel view.
    std::optional<double> depthWindowFocalLength() const;
    /// Takes the eye's depth of what the last regeneration drew across depthWindow, with the camera as it stands: the
    /// depth that the projection then fits into the depth buffer (sceneDepth), where the whole drawing's may be far
    /// deeper than what the view shows. Taking other extents forgets it.
    void setDepthInView(const std::optional<PvGsDepthRange>& depth);

protected:
    /// The pixels of the viewport on the device, across and up.
    PvGeVector2d viewportPixels() const;
    /// Takes everything but the cached extents.
    void copyCamera(const PvGsCamera& source);
    /// Called before invalidate when the view has come to show another part of the world.
    virtual void onWorldToEyeChanged() {}

private:
    template <class Value>
    void change(Value& field, Value value)
    {
        if (field == value)
            return;
        field = value;
        onProjectionChanged();
    }

    void onProjectionChanged();
    void onViewportChanged();
    void place(const PvGePoint3d& position, const PvGePoint3d& target, const PvGeVector3d& toPosition,
               const PvGeVector3d& upVector, const PvGeVector2d& field, PvGsProjection projection);
    /// Whether a view set anew keeps the target, up, field and projection that the camera has.
    bool keeps(const PvGePoint3d& target, const PvGeVector3d& upVector, const PvGeVector2d& field,
               PvGsProjection projection) const;
    void onCameraChanged();

    /// The field along the axes of the device, and along those of the eye.
    PvGeVector2d rawField() const;
    PvGeVector2d field() const;
    PvGeMatrix3d flatProjection() const;
    PvGeMatrix3d rotationMatrix() const;
    /// Takes eye coordinates about the middle of the picture first.
    PvGeMatrix3d centred(const PvGeMatrix3d& fromEye) const;
    PvGsDepthRange projectedDepth(const PvGeMatrix3d& flat) const;
    /// Whether sceneDepth answers the depth in view that was measured with the camera as it stands.
    bool isDepthInView() const;
    /// Turns the axes of the eye, and answers the new vector from target to position.
    PvGeVector3d turn(double xAngle, double yAngle);
    void zoomPerspective(double factor);

    PvGePoint3d m_position{0.0, 0.0, 1.0};
    PvGePoint3d m_target;
    PvGeVector3d m_toPosition = PvGeVector3d::kZAxis;
    PvGeVector3d m_xAxis = PvGeVector3d::kXAxis;
    PvGeVector3d m_upVector = PvGeVector3d::kYAxis;
    PvGeVector3d m_eyeVector = PvGeVector3d::kZAxis;
    double m_eyeDistance = 1.0;
    PvGeVector2d m_field{1.0, 1.0};
    PvGeVector2d m_fieldCentre;
    double m_lensLength = 50.0;
    PvGsProjection m_projection = PvGsProjection::Parallel;

    double m_frontClip = 1.0;
    double m_backClip = 0.0;
    bool m_isFrontClipped = false;
    bool m_isBackClipped = false;

    PvGsDCRectDouble m_viewport{{0.0, 0.0}, {1.0, 1.0}};
    PvGsDCRectDouble m_screenRect{{0.0, 0.0}, {1.0, 1.0}};
    bool m_isXInverted = false;
    bool m_isYInverted = true;
    PvArray<PvGeRing> m_clipRegion;

    PvGeExtents3d m_viewExtents;
    PvGeExtents3d m_extentsFromOrigin;
    PvGePoint3d m_extentsOrigin;
    PvGeExtents3d m_extentsInEye;
    /// The change count that m_extentsInEye was measured at; none while the extents are the world's.
    std::optional<std::uint64_t> m_extentsInEyeChange;
    std::optional<PvGsDepthRange> m_depthInView;
    /// The change count that m_depthInView was measured at.
    std::uint64_t m_depthInViewChange = 0;
    std::uint64_t m_changeCount = 0;
    PvGeMatrix3d m_eyeToWorld;
    PvGsKeptMatrix m_worldToEye;
    PvGsKeptMatrix m_worldToDevice;
};
