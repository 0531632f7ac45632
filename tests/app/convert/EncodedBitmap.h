/// The images that test drawings show, as the bytes of their files.
#pragma once

#include <FreeImage.h>

#include <string>

/// The bitmap as a file of the format, with the flags of its writer; the bitmap is let go.
std::string encodedBitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags = 0);
