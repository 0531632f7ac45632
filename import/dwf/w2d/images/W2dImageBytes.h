/// The bytes that an image definition keeps of a W2D image: those of the stream for the compressed formats, a BMP
/// made from the pixels for the others.
#pragma once

#include "import/dwf/w2d/reader/W2dObjects.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <string_view>

class EmbeddedImageDef;
class PvStreamBuf;

/// A stream at its start; null when the image's data holds fewer bytes than its rows and columns need.
PvSmartPtr<PvStreamBuf> imageToBmpStream(const W2dImage& image);

/// Such as ".png"; empty for a format without one.
std::u16string_view imageFileExtension(std::uint8_t format);

/// Gives the definition the extension of its bytes' format.
void setImageDefExtension(EmbeddedImageDef& definition, std::uint8_t format);

/// Whether the format carries transparency that the image shows.
bool imageShowsTransparent(std::uint8_t format);
