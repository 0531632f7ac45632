/// Raster images placed in a drawing: a parallelogram spanned from an origin by a vector per pixel along each side,
/// showing the pixels of an image definition, optionally clipped by a rectangle or polygon in pixel coordinates.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector2d.h"

class PvDbRasterImageDef;
class PvGiContext;

/// What every kind of placed image shares.
class PvDbImage : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbImage, PvDbEntity);

protected:
    PvDbImage() = default;
};

/// Pixel coordinates grow to the right along u and downwards; the centre of the top-left pixel is (0, 0), and the
/// origin is the image's lower-left corner.
class PvDbRasterImage : public PvDbImage
{
    PV_DECLARE_CLASS(PvDbRasterImage, PvDbImage);

    PvDbRasterImage() = default;

    /// The values of the display flags.
    enum DisplayFlag : std::uint8_t { kShow = 1, kShowUnaligned = 2, kClip = 4, kTransparent = 8 };
    /// Which clip boundary the number of its points makes.
    enum class ClipBoundaryType : std::int16_t { kInvalid = 0, kRect = 1, kPoly = 2 };

    /// The origin, and the sides: the vectors per pixel times the image's size.
    void getOrientation(PvGePoint3d& origin, PvGeVector3d& u, PvGeVector3d& v) const;
    /// False, and nothing changed, for an image of less than a pixel either way, by its definition's size.
    bool setOrientation(const PvGePoint3d& origin, const PvGeVector3d& u, const PvGeVector3d& v);
    /// From pixel coordinates to the model's.
    PvGeMatrix3d pixelToModelTransform() const;
    /// The closed outline in model coordinates: the clip boundary when the image is clipped by it, else the whole
    /// image's, starting at its origin.
    PvArray<PvGePoint3d> frameVertices() const;
    /// Whether images' frames show, by the drawing's raster variables (as frame setting 1 when it has none); a frame
    /// that shows except in plots is hidden while the context generates one. `setting` receives the frame setting.
    static bool imageFrameVisible(PvDbDatabase& database, const PvGiContext& context, std::int16_t* setting = nullptr);

    PvDbObjectId imageDefId() const { return checked(m_imageDef); }
    void setImageDefId(PvDbObjectId id);
    PvDbObjectId reactorId() const { return checked(m_reactor); }
    /// In pixels, as the image last knew its definition's; unless `cacheOnly`, the definition's as it is now.
    PvGeVector2d imageSize(bool cacheOnly = true) const;

    bool isSetDisplayFlag(std::uint8_t flags) const { return (checked(m_displayFlags) & flags) == flags; }
    void setDisplayFlag(std::uint8_t flags, bool on);
    std::uint8_t brightness() const { return checked(m_brightness); }
    std::uint8_t contrast() const { return checked(m_contrast); }
    std::uint8_t fade() const { return checked(m_fade); }
    void setBrightness(std::uint8_t value);
    void setContrast(std::uint8_t value);

    /// In pixel coordinates: two opposite corners of a rectangle, or a polygon whose last point is its first.
    std::span<const PvGePoint2d> clipBoundary() const { return checked(m_clipBoundary); }
    /// Turns clipping on. InvalidInput for fewer than two points.
    void setClipBoundary(std::span<const PvGePoint2d> points);
    void setClipBoundaryToWholeImage();
    ClipBoundaryType clipBoundaryType() const;
    /// The region between the image's outline and its clip boundary, joined to the outline by a narrow slit from the
    /// boundary's vertex nearest to it: what an inverted clip shows, as an ordinary clip. Empty without a boundary.
    PvArray<PvGePoint2d> invertedClipPolygon() const;
    bool isClipped() const { return checked(m_clipping); }
    bool isClipInverted() const { return checked(m_clipInverted); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    void setCachedImageSize(const PvGeVector2d& size) { m_imageSize = size; }
    /// The size of the definition, when there is one.
    void takeDefinitionSize() const;
    /// The definition's size when it holds an image of another size: the clip boundary then covers the whole image.
    void followDefinitionSize() const;
    /// The definition open for read: null where no object lies behind its id, and NotThatKindOfClass where one of
    /// another class does.
    PvSmartPtr<PvDbRasterImageDef> openDefinition() const;
    /// Gives a new image its definition's reactor, once it is in a drawing that is not being read.
    void doClose() override;
    /// A boundary of fewer than two points becomes the whole image, and a reactor of another class none.
    void doAudit(PvDbAuditInfo& info) override;

    /// The frame, unless the image is shown: then the viewport draws it.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    /// The frame, before or after the pixels as the drawing's frame setting says.
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    /// Files before R13 have no images. Those before 2010 have no inverted clips: the region that one shows goes
    /// into the file as a plain polygon, and the clip as it was into the round-trip record, which loading restores.
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    /// Whether an inverted clip is kept in the round-trip record for older versions.
    virtual bool keepsInvertedClipForOlderVersions() const { return true; }
    /// The copy's own reactor joins those of the definition that it shares.
    PvDbObjectPtr doDeepClone(PvDbIdMapping& mapping, PvDbObject* owner) const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// The box of the frame when the clip boundary is used, else of the image's four corners.
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;

private:
    PvArray<PvGePoint2d> pixelClipBoundary() const;
    void drawPixels(PvGiViewportDraw& draw) const;
    void drawFileName(PvGiViewportDraw& draw, const PvString& name) const;

    std::int32_t m_classVersion = 0;
    /// The size and boundary follow the definition when drawing finds it changed, which a read-only open may do.
    mutable PvGeVector2d m_imageSize{1.0, 1.0};
    PvGePoint3d m_origin;
    PvGeVector3d m_uPerPixel;
    PvGeVector3d m_vPerPixel;
    PvDbObjectId m_imageDef;
    PvDbObjectId m_reactor;
    mutable PvArray<PvGePoint2d> m_clipBoundary;
    std::uint8_t m_brightness = 50;
    std::uint8_t m_contrast = 50;
    std::uint8_t m_fade = 0;
    bool m_clipInverted = false;
    std::uint8_t m_displayFlags = 0;
    bool m_clipping = false;
};
