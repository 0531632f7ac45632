/// The GDI device: it draws its views through a pen and a brush onto a canvas in memory, whole pixels without
/// smoothing, as the windows of a desktop draw.
#pragma once

#include "devices/gdi/ExGiGDIGeometry.h"
#include "devices/win32/ExGsCompositeClientDeviceIface.h"
#include "devices/win32/ExGsWin32Device.h"
#include "kernel/gs/PvGsDevice.h"
#include "platform/PvPlatformCanvas.h"

/// Properties, after those of ExGsWin32Device: "ClearScreen" (bool: each frame starts from the background colour),
/// "EnableSoftwareHLR" (bool: the hidden-line mode removes hidden lines; off, it draws as wireframe) and
/// "UseTextOut" (bool: the TrueType text that a view records is drawn from its font's file with the canvas's own text
/// output, where it lies wholly within the view; off, and otherwise, as the outlines of its glyphs).
///
/// A frame is drawn whole into the canvas, which is the double buffer, and then presented into the device's
/// picture by the form of the device; a frame whose drawing was aborted is not presented.
class ExGsGDIVectorizeDevice : public PvGsDevice, public ExGsWin32Device, public ExGsCompositeClientDeviceIface
{
    PV_DECLARE_CLASS(ExGsGDIVectorizeDevice, PvGsDevice);

    ExGsGDIVectorizeDevice();
    ~ExGsGDIVectorizeDevice() override;

    PvSmartPtr<PvRxDictionary> properties() override { return propertyDictionary(); }
    const PvDevicePropertyList& descriptorDictionary() const override;

    /// Only the colour's red, green and blue are kept.
    void setBackgroundColor(PvColorRef color) override;
    /// Only the red, green and blue of each entry are kept.
    void setLogicalPalette(std::span<const PvColorRef> palette) override;
    /// Throws InvalidInput for an empty device rectangle, and OutOfMemory when the canvas does not fit.
    std::optional<PvGsDCRect> update() override;

    /// It copies nothing for a composing host.
    bool canCopyToDC() const override { return false; }
    void copyToDC(const CopyRequest&) override {}
    void onWindowDcChanged() override;
    void createDeviceContext() override;

    /// What the views draw through, between the start and the end of a frame.
    ExGiGDIGeometry& geometry() { return m_geometry; }
    PvPlatformCanvas& canvas() { return m_canvas; }
    bool isInFrame() const { return m_canvas.isInFrame(); }

    bool clearScreen = true;
    bool enableSoftwareHLR = false;
    bool useTextOut = false;

protected:
    PvSmartPtr<PvGsView> createViewObject() override;
    /// Gives the canvas the device's size before a frame is drawn; false when it does not fit in memory. `keepsFrame`
    /// tells that the last whole frame is to be kept, should this one be aborted.
    virtual bool prepareCanvas(bool /*keepsFrame*/) { return m_canvas.resize(width(), height()); }
    /// Whether a frame starts from the background colour, rather than from what the canvas holds.
    virtual bool startsFromBackground() const { return clearScreen; }
    /// Called with the frame drawn, to take it from the canvas.
    virtual void presentFrame() {}
    /// Called when the drawing of a frame was aborted: what it drew is not presented.
    virtual void abandonFrame() {}

private:
    void beginFrame();
    void endFrame();

    PvPlatformCanvas m_canvas;
    ExGiGDIGeometry m_geometry;
    bool m_isContextReady = false;
    /// Whether the last update drew a whole frame.
    bool m_hasFrame = false;
};
