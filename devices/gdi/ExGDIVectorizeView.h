/// The view of the GDI device, and the vectorizer that draws it through the device's GDI geometry.
#pragma once

#include "devices/win32/PvPerspectiveStages.h"
#include "kernel/gi/conveyor/PvGiHLRemover.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

class ExGsGDIVectorizeDevice;

class ExGDIVectorizeView : public PvGsView
{
    PV_DECLARE_CLASS(ExGDIVectorizeView, PvGsView);

    /// That of its device, cut to the view's part of it. Throws NotApplicable on a device without a picture.
    PvSmartPtr<PvGiRasterImage> getSnapShot(const PvGsDCRect& area) override;

protected:
    std::unique_ptr<PvGsBaseVectorizer> createVectorizer() override;
};

/// Geometry comes in eye space and goes to the device's canvas by one matrix; a perspective view projects it on its
/// way, through the perspective stages. A cached drawable is recorded, in eye
/// space, as an ExGDIMetafile of what reached the canvas's outputs, and played on later displays. The hidden-line
/// mode, when the device's "EnableSoftwareHLR" is on, passes the geometry through a hidden-line remover, which draws
/// what is seen once the view is drawn; nothing is recorded then. Otherwise it and the shaded modes draw as
/// wireframe.
class ExGDIVectorizer final : public PvGsBaseVectorizer
{
public:
    explicit ExGDIVectorizer(PvGsView& view);

    void beginViewVectorization() override;
    void endViewVectorization() override;
    void prepareDisplay() override;
    void drawViewportFrame() override;
    void onTraitsModified() override;
    PvGiRenderMode renderMode() const override;

    PvSmartPtr<PvRxObject> createMetafile() override;
    void beginMetafile(PvRxObject& metafile) override;
    bool endMetafile(PvRxObject& metafile) override;
    void playMetafile(const PvRxObject& metafile) override;
    bool usesPerViewMetafiles() const override { return true; }
    /// A metafile holds eye-space geometry, which no other reference to a block may share.
    bool isSharedBlockCacheAllowed() const override { return false; }

private:
    ExGsGDIVectorizeDevice* device() const;
    /// From eye space to the canvas, in pixels from its top left corner.
    PvGeMatrix3d eyeToCanvasMatrix() const;
    PvGeMatrix3d deviceToCanvasMatrix() const;
    /// To the view's viewport, and within it to its clip contours by the even-odd rule.
    void clipToViewport();
    void unclip();
    void applyTraitsToGeometry();
    /// Whether the view is drawn through the hidden-line remover.
    bool removesHiddenLines() const;

    PvPerspectiveStages m_perspective;
    PvGiHLRemover m_hiddenLines;

    std::size_t m_clips = 0;
};
