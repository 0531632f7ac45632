/// The raster services' own reader of BMP files.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"

class PvStreamBuf;

/// Reads the file from just after its signature "BM". Null for a header, size, depth or compression that makes no
/// picture; a size beyond kLargestImageBytes throws pvRasterTooLarge. A file that ends early gives the rows that it
/// holds.
PvSmartPtr<PvGiRasterImage> pvReadBmp(PvStreamBuf& stream);
