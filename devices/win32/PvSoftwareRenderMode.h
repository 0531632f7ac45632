/// The render modes that the devices which draw in software, GDI and the bitmap device, can draw.
#pragma once

#include "kernel/gi/PvGiFlags.h"

/// Hidden lines are removed only by the remover, when the device has it on; without it, hidden-line and the shaded
/// modes are drawn as wireframe.
constexpr PvGiRenderMode pvSoftwareRenderMode(PvGiRenderMode mode, bool removesHiddenLines)
{
    if (mode == PvGiRenderMode::HiddenLine && removesHiddenLines)
        return mode;
    return mode >= PvGiRenderMode::HiddenLine ? PvGiRenderMode::Wireframe : mode;
}
