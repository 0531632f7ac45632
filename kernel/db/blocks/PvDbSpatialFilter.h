/// The clip of a block reference: a polygon, and perhaps a front and a back plane, beyond which its block is not drawn.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint2d.h"

class PvDbEntity;
struct PvGiClipBoundary;

/// The base of the filters that a block reference keeps under "ACAD_FILTER" in its extension dictionary.
class PvDbFilter : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbFilter, PvDbObject);

    /// The class of the index that serves this kind of filter.
    virtual const PvRxClass* matchingIndexClass() const = 0;

    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvDbFilter() = default;
};

/// Points of clip space relate to those of the reference by: the reference's block transform × `inverseBlockMatrix`
/// × `clipSpaceMatrix`⁻¹. A distance of `kNoPlane` switches its plane off. The conveyor does the clipping; the filter
/// says where.
class PvDbSpatialFilter : public PvDbFilter
{
    PV_DECLARE_CLASS(PvDbSpatialFilter, PvDbFilter);

    static constexpr double kNoPlane = 1e300;

    /// The clip space is that of the normal, lowered by the elevation.
    void setClipBoundary(std::span<const PvGePoint2d> points, const PvGeVector3d& normal, double elevation,
                         double frontClip, double backClip, bool enabled);
    void setClipBoundaryInClipSpace(std::span<const PvGePoint2d> points, const PvGeMatrix3d& clipSpace,
                                    double frontClip, double backClip, bool enabled);
    void setInverseBlockMatrix(const PvGeMatrix3d& matrix);

    /// Two points are the corners of a rectangle.
    std::span<const PvGePoint2d> points() const { return checked(m_points); }
    const PvGeVector3d& normal() const { return checked(m_normal); }
    double elevation() const { return -checked(m_clipSpace).translation().z; }
    double frontClip() const { return checked(m_frontClip); }
    double backClip() const { return checked(m_backClip); }
    /// Both read false on the thread that measures the clipped reference for the keyhole of an inverted clip; threads
    /// that draw the reference meanwhile find it clipped.
    bool isClipEnabled() const { return checked(m_isEnabled) && !isMeasuredHere(); }
    bool isClipInverted() const { return checked(m_isInverted) && !isMeasuredHere(); }
    /// The identity where the stored one is singular.
    PvGeMatrix3d clipSpaceMatrix() const;
    PvGeMatrix3d inverseBlockMatrix() const;
    /// Whether what the conveyor clips by is all finite numbers: the points, both matrices as they are used, and the
    /// distances of the planes that are on. A boundary that is not cannot say what it keeps.
    bool isBoundaryFinite() const;

    /// The boundary that the conveyor clips by. The frame is drawn as XCLIPFRAME says: 1 always, 2 on screen only.
    void fillClipBoundary(PvGiClipBoundary& boundary, bool forPlot) const;
    /// In clip space; Z spans the planes, or everything. Throws NotInitializedYet for fewer than two points.
    PvGeExtents3d boundaryExtents() const;
    /// The boundary that stands for an inverted clip: the region between the content and the clip polygon.
    PvArray<PvGePoint2d> invertedPolygon() const;
    /// The same as a reference draws it.
    PvArray<PvGePoint2d> drawnInvertedPolygon() const;

    /// `PvDbSpatialIndex`.
    const PvRxClass* matchingIndexClass() const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// A file that cannot hold an inverted clip holds the region around it as the boundary, and the clip itself in a
    /// round-trip record, which restores it unless the boundary was edited since.
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    /// Whether the calling thread measures the reference without its clip.
    bool isMeasuredHere() const;
    PvGeExtents2d contentBox() const;
    PvGeExtents3d measuredExtents(const PvDbEntity& reference, const PvGeMatrix3d& fromClipSpace) const;

    PvArray<PvGePoint2d> m_points;
    PvGeVector3d m_normal;
    PvGePoint3d m_origin;
    PvGeMatrix3d m_clipSpace;
    PvGeMatrix3d m_inverseBlock;
    double m_frontClip = kNoPlane;
    double m_backClip = kNoPlane;
    bool m_clipsFront = false;
    bool m_clipsBack = false;
    bool m_isInverted = false;
    bool m_isEnabled = true;
    /// What stands for an inverted clip in files that cannot hold one; kept by copies in memory.
    PvArray<PvGePoint2d> m_invertedPoints;
};

/// The enabled clip of the entity's extension dictionary, if it has one, whatever its numbers.
PvSmartPtr<PvDbSpatialFilter> pvDbEnabledSpatialFilterOf(const PvDbObject& object);
/// The enabled clip of the entity's extension dictionary, if it has one whose boundary is finite: a reference whose
/// clip is not is measured and drawn whole.
PvSmartPtr<PvDbSpatialFilter> pvDbSpatialFilterOf(const PvDbObject& object);

/// The polygon of an inverted clip that the round-trip record of the object's extension dictionary keeps, provided
/// that the record's copy of the boundary written in its place is `storedBoundary`. The record is erased whether it
/// matches or not; a record of the wrong shape is void, and so is one of the wrong class.
std::optional<PvArray<PvGePoint2d>> pvDbReadInvertedClipRoundTrip(PvDbObject& object,
                                                                  std::span<const PvGePoint2d> storedBoundary);
/// Keeps the polygon of an inverted clip, and the boundary written in its place for a file that knows no inverted
/// clips, in the round-trip record of the object's extension dictionary, for the reader above. False, and nothing
/// kept, for a clip of fewer than 2 points or a boundary of fewer than 3.
bool pvDbWriteInvertedClipRoundTrip(PvDbObject& object, std::span<const PvGePoint2d> clip,
                                    std::span<const PvGePoint2d> storedBoundary);
