/// The view of the software bitmap device, and the vectorizer that draws it into the device's surface.
#pragma once

#include "devices/bitmap/PvGsBitmapGeometry.h"
#include "devices/win32/PvPerspectiveStages.h"
#include "devices/win32/PvPixelHalfTolerance.h"
#include "kernel/gi/conveyor/PvGiHLRemover.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvArray.h"

class PvGsBitmapVectorizeDevice;

class ExGsBitmapVectorizeView : public PvGsView
{
    PV_DECLARE_CLASS(ExGsBitmapVectorizeView, PvGsView);

    /// That of its device, cut to the view's part of it. Throws NotApplicable on a device of another kind.
    PvSmartPtr<PvGiRasterImage> getSnapShot(const PvGsDCRect& area) override;

protected:
    /// Keeps hidden-line only where the device removes hidden lines; that and the shaded modes become wireframe.
    PvGiRenderMode supportedMode(PvGiRenderMode mode) const override;
    std::unique_ptr<PvGsBaseVectorizer> createVectorizer() override;
};

/// Geometry comes in eye space and goes straight into the surface, projected on its way in a perspective view: nothing
/// is recorded, so a cached drawable is regenerated for each display. The hidden-line mode, when the device's
/// "EnableSoftwareHLR" is on, passes the geometry through a hidden-line remover, which draws what is seen once the view
/// is drawn. Otherwise it and the shaded modes draw as wireframe: there is no depth buffer here to hide by.
class PvGsBitmapVectorizer final : public PvGsBaseVectorizer
{
public:
    explicit PvGsBitmapVectorizer(PvGsView& view);

    void beginViewVectorization() override;
    /// It makes no metafiles.
    bool keepsRecordings() const override { return false; }
    /// A line or fill within a pixel lights it from its ends or middle, which lie in it.
    bool lightsAllInkInItsPixel() const override { return true; }
    /// Where the device's coordinates are its pixels: every kind puts its pixels' columns at whole coordinates; areas
    /// put their rows half a unit off them, lines and dots at whole ones.
    std::optional<std::pair<PvGiPixelOffsets, PvGiPixelOffsets>> pixelOffsetsInDrawingOrder() const override;
    /// Coordinates round with the geometry's tolerance.
    double pixelEdgeTolerance() const override { return kPvPixelHalfTolerance; }
    void endViewVectorization() override;
    void prepareDisplay() override;
    /// Outside the flat mode, the viewport's background beneath all that follows.
    void displayViewportScene() override;
    void drawViewportFrame() override;
    void onTraitsModified() override;
    PvGiRenderMode renderMode() const override;
    /// Only the flat and wireframe modes draw what paints itself, as an image of what shows of it.
    void ownerDrawDc(const PvGiPlacedSelfDrawable& placed) override;

private:
    PvGsBitmapVectorizeDevice* device() const;
    /// From eye space to the picture, in pixels from its lower left corner.
    PvGeMatrix3d eyeToPixelsMatrix() const;
    /// The view's viewport, in the surface's columns and rows.
    void clipToViewport();
    /// Marks the inside of the view's clip contours, by the even-odd rule, in a mask over its clip rectangle.
    void maskClipRegion();
    /// The whole surface again, unmasked.
    void unclip();
    PvGsBitmapPen penOfTraits();
    /// Whether the view is drawn through the hidden-line remover.
    bool removesHiddenLines() const;

    PvGsBitmapGeometry m_geometry;
    PvPerspectiveStages m_perspective;
    PvGiHLRemover m_hiddenLines;
    PvArray<std::uint8_t> m_clipMask;
    /// While the viewport's scene is drawn, in the flat mode's way.
    bool m_isDrawingScene = false;
};
