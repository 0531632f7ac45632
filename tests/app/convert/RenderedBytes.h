/// A layout's picture as the batch draws it, byte for byte, with the threads that drew it.
#pragma once

#include "app/convert/ConversionOptions.h"
#include "kernel/db/PvDbObjectId.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class PvDbDatabase;

struct RenderedBytes {
    /// Rows of pixels, blue, green and red first in each, each row `scanLineBytes` long.
    std::vector<std::uint8_t> bytes;
    int width = 0, height = 0;
    std::size_t scanLineBytes = 0, bytesPerPixel = 0;
    /// The most threads that regenerated the picture at once.
    std::size_t threadsSeen = 0;
};

/// Prepares the layout for export as the options ask and draws it, its bytes as they left the device.
RenderedBytes renderLayoutBytes(PvDbDatabase& drawing, PvDbObjectId layoutId, const ConversionOptions& options);
