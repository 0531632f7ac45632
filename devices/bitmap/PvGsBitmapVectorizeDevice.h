/// The software bitmap device: it draws its views itself, without OpenGL, into a 24-bit picture in memory.
#pragma once

#include "devices/bitmap/PvGsBitmapSurface.h"
#include "devices/win32/ExGsWin32Device.h"
#include "devices/win32/GsDIBSection.h"
#include "kernel/gs/PvGsDevice.h"

/// Properties, after those of ExGsWin32Device: "EnableSoftwareHLR" (bool: the hidden-line mode is kept; without it
/// a view in that mode draws as wireframe) and "PrecisionMode" (bool: triangles are scan-converted in floating point
/// in place of 16.16 fixed point).
///
/// The picture is a GsDIBSection of 24 bits: rows bottom-up, blue, green, red in each pixel. Each update that finds
/// anything invalid clears it to the background colour and draws every view again.
class PvGsBitmapVectorizeDevice : public PvGsDevice, public ExGsWin32Device
{
    PV_DECLARE_CLASS(PvGsBitmapVectorizeDevice, PvGsDevice);

    PvGsBitmapVectorizeDevice();
    ~PvGsBitmapVectorizeDevice() override;

    PvSmartPtr<PvRxDictionary> properties() override { return propertyDictionary(); }
    const PvDevicePropertyList& descriptorDictionary() const override;

    /// An empty device rectangle leaves an empty picture. Throws OutOfMemory when the picture does not fit.
    std::optional<PvGsDCRect> update() override;
    /// From the picture after bringing it up to date.
    PvSmartPtr<PvGiRasterImage> snapshotWithin(const PvGsDCRect& area, const PvGsDCRect& within) override;

    bool drawsToWindow() const override { return false; }
    void createDeviceContext() override;
    std::int32_t surfaceColorDepth() const override { return kSurfaceDepth; }

    PvGsBitmapSurface& surface() { return m_surface; }
    /// The picture of the last update, at 24 bits.
    const PvSmartPtr<GsDIBSection>& picture() const { return m_picture; }

    bool enableSoftwareHLR = false;
    bool precisionMode = false;

    static constexpr std::int32_t kSurfaceDepth = 24;

protected:
    PvSmartPtr<PvGsView> createViewObject() override;

private:
    void resetSurface();

    PvSmartPtr<GsDIBSection> m_picture;
    PvGsBitmapSurface m_surface;
    bool m_hasFrame = false;
};
