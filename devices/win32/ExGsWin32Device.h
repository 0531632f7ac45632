/// The frame of the raster devices that draw into a surface of the host: its handles, resolution, colour depth and
/// palette, and the hooks through which a device form makes and drops its drawing context.
#pragma once

#include "devices/win32/PvCommonDeviceProps.h"
#include "kernel/runtime/PvCmEntityColor.h"

/// The host's window and drawing surface are opaque handles here: this system draws offscreen, and keeps them only
/// for callers that hand them over. "DPI" is the one that devices read.
class ExGsWin32Device : public PvCommonDeviceProps
{
public:
    /// Bits per pixel at which a surface needs a palette.
    static constexpr std::int32_t kLeastTrueColorDepth = 16;

    ExGsWin32Device() = default;
    ~ExGsWin32Device() override;

    const PvDevicePropertyList& descriptorDictionary() const override;

    /// What the "DPI" property answers: the one set, or else 1, since there is no screen to ask.
    std::int32_t effectiveDpi() const;

    /// Called after "WindowHDC" is stored.
    virtual void onWindowDcChanged() {}
    virtual std::int32_t surfaceColorDepth() const { return colorDepth; }
    /// Offscreen forms answer false.
    virtual bool drawsToWindow() const { return true; }
    virtual void createDeviceContext() = 0;
    /// Drops the palette that the device made.
    virtual void releaseDeviceContext();
    /// For a depth below 16 bits: the palette of 2^depth entries, each the logical colour of its index (black
    /// beyond the logical palette). Nothing otherwise.
    virtual void createWindowsPalette(std::span<const PvColorRef> logicalPalette);

    std::int64_t windowDc = 0;
    std::int64_t window = 0;
    /// The palette that the device made; empty when it needs none.
    PvArray<PvColorRef> devicePalette;
    std::int32_t colorDepth = 24;
    bool needsPalette = false;
    /// 0 when not set.
    std::int32_t explicitDpi = 0;
};
