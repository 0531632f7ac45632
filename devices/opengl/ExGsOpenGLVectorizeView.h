/// The view of the OpenGL device, and the vectorizer that draws it into the device's framebuffer.
#pragma once

#include "devices/opengl/PvGsOpenGLGeometry.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

class ExGsOpenGLVectorizeDevice;

/// Draws into the framebuffer that the device has bound, with its context current.
class ExGsOpenGLVectorizeView : public PvGsView
{
    PV_DECLARE_CLASS(ExGsOpenGLVectorizeView, PvGsView);

    /// A depth buffer serves every mode but the flat one, in which what is drawn later covers what came before.
    std::optional<PvGsDepthRange> depthRange() const override;

protected:
    std::unique_ptr<PvGsBaseVectorizer> createVectorizer() override;
};

/// Geometry reaches OpenGL in eye space, whose origin is the view's target: coordinates millions of units from the
/// drawing's origin are small there, and single-precision vertices stay sharp. The projection from eye space to
/// the device is loaded once for each pass.
class PvGsOpenGLVectorizer final : public PvGsBaseVectorizer
{
public:
    explicit PvGsOpenGLVectorizer(PvGsView& view);
    ~PvGsOpenGLVectorizer() override;

    void beginViewVectorization() override;
    void endViewVectorization() override;
    void prepareDisplay() override;
    void display(bool update) override;
    void onTraitsModified() override;

private:
    /// The rectangle of the view in pixels of the framebuffer, whose row 0 is the bottom of the picture; nothing
    /// when the view lies outside the device.
    std::optional<std::array<int, 4>> scissorBox() const;
    /// From eye space to OpenGL's clip space, with depth left out.
    PvGeMatrix3d eyeToClipMatrix() const;
    void confineToClipRegion();
    void setUpRenderMode();
    void setUpHeadlight();
    PvOpenGLPen penOfTraits();

    PvGsOpenGLGeometry m_geometry;
    bool m_isFrameSetUp = false;
};
