/// The picture that the wide-line tests draw: lines of a white pen as wide as the case asks, with its ends and joins,
/// placed straight or as a mirroring and turning reference places them, in the whole picture or in a viewport, and cut
/// by a clip of the drawing's own or not.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "tests/devices/OffscreenPicture.h"
#include "tests/devices/WideLineStyles.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

/// The side of the picture, in pixels.
inline constexpr int kWideLinePictureSide = 160;

/// A clip of the drawing's own, in pixels of the picture; none where it has no points.
struct WideLineClip {
    /// For a failure's trace.
    const char* name;
    std::vector<PvGePoint2d> points;
};

struct WideLineScene {
    /// In pixels.
    double width = 2.0;
    WideLineStyle style;
    const WideLineClip* clip = nullptr;
    /// As a reference mirrored across its Y axis and turned by 30 degrees about the picture's middle places what it
    /// holds, and its clip.
    bool mirrored = false;
    /// In a viewport of part of the picture.
    bool inViewport = false;
};

/// What `draw` draws into the geometry, as the scene places and cuts it.
using WideLineDraw = std::function<void(PvGiWorldGeometry& geometry, const OffscreenPicture& picture)>;

/// 0xRRGGBB of every pixel of the picture on the device, row by row from the lower left corner.
std::vector<std::uint32_t> wideLinePixels(OffscreenPicture::Device device, const WideLineScene& scene,
                                          const WideLineDraw& draw);
