/// Rectangles of a device in the pixels of its framebuffer.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gs/PvGsDCRect.h"

#include <optional>

/// Pixels of the framebuffer, counted from the lower left of the picture.
struct PvFramebufferBox {
    int left = 0;
    int bottom = 0;
    int width = 0;
    int height = 0;
};

/// The pixels that an area of the device covers, cut to the framebuffer. The pixels run from the device rectangle's
/// first corner, as the rows of the picture run from its bottom, whichever way the device's axes run. Nothing when
/// the area covers no pixel.
std::optional<PvFramebufferBox> pvFramebufferBox(const PvGsDCRect& device, int width, int height,
                                                 const PvGsDCRectDouble& area);

/// The pixels that both boxes hold; nothing when they hold none in common.
std::optional<PvFramebufferBox> pvIntersectFramebufferBoxes(const PvFramebufferBox& first,
                                                            const PvFramebufferBox& second);

/// Where an area of the device lies on the framebuffer's pixels, as above but not cut to the framebuffer, so that
/// it may reach beyond it. Nothing when the device has no pixels.
std::optional<PvFramebufferBox> pvFramebufferPlace(const PvGsDCRect& device, int width, int height,
                                                   const PvGsDCRectDouble& area);

/// From device units to the framebuffer's pixels, counted from the lower left of the picture as above; z becomes 0.
PvGeMatrix3d pvDeviceToFramebufferMatrix(const PvGsDCRect& device, int width, int height);
