/// The size of picture that an image file's header claims, read before anything is decoded, and the most pixels that
/// the file's bytes can hold: for the formats whose size FreeImage cannot report without decoding them, and for those
/// that it reads a pixel at a time, so that a garbled header neither has it allocate gigabytes nor read millions of
/// pixels that the file does not have.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <optional>

class PvStreamBuf;

struct PvRasterClaim {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    /// Of the largest kind of pixel that FreeImage makes of the format.
    std::uint64_t bitsPerPixel = 32;
    /// The most pixels that the bytes after the header can fill; no bound when the format's coding has none.
    std::uint64_t mostPixels = UINT64_MAX;

    /// Within kLargestImageBytes, and no more pixels than the file can hold.
    bool isBelievable() const;
};

/// Whether pvRasterClaim knows the format's header.
bool pvHasRasterClaim(FREE_IMAGE_FORMAT fif);

/// From the stream's position, which it leaves where it was. Nullopt for a header that ends early, that describes no
/// picture, or that FreeImage's reader of the format cannot take safely.
std::optional<PvRasterClaim> pvRasterClaim(FREE_IMAGE_FORMAT fif, PvStreamBuf& stream);
