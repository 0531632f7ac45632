/// Why the raster services give no image for a file: the errors that they throw, each of whose messages ends the
/// sentence "The image file ... cannot be read: ".
#pragma once

#include "kernel/runtime/PvError.h"

#include <cstdint>

/// No format that the services read, or a file too short to tell.
PvError pvRasterUnknownFormat();
/// Another format than the option "FMT " asks for.
PvError pvRasterNotOfTheFormatAskedFor();
/// A picture beyond kLargestImageBytes, of the size that the file claims.
PvError pvRasterTooLarge(std::uint64_t width, std::uint64_t height);
/// A header that claims more pixels than the bytes after it can hold: a file cut short or garbled.
PvError pvRasterClaimsMoreThanItHolds();
/// A header that gives no picture, or pixels that the format's decoder refuses.
PvError pvRasterUndecodable();
