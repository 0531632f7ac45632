/// Samples the texture of a reduced image at four points of each pixel of the picture, a quarter of a pixel each way
/// from its middle, in a parallel view and in perspective, and gives the pixel their mean. The texels of a reduced
/// image are the means of the image's pixels under them, about two across a picture pixel: the four blends of their
/// nearest four make the mean of the texels under the pixel's square, each in the share of it that it covers, wherever
/// the square lies on them, as GDI and the software device take it. One blend at the middle would take a part of them
/// alone, and a smaller level of the texture, whose texels are about a pixel, would blend the pixel's with its
/// neighbours'.
#pragma once

#include "devices/opengl/metafile/PvOpenGLMetafileRecords.h"

#include <array>
#include <cstdint>
#include <optional>

/// Has the active texture unit take the coordinates of the bound texture from the image's S and T planes, and show it.
void pvTextureImageByItsPlanes(const PvOpenGLRasterHeader& header);

/// Where a face of the image drawn through the current model-view, projection and viewport takes its four samples: for
/// each, the texture matrix that takes the coordinates S, T and Q of a pixel's middle to those of the sample, a
/// fraction of a pixel across and up from it. In a parallel view that moves S and T alike over the picture; in a
/// perspective view it is the picture's move seen through the image's plane, which the coordinates follow, Q with them.
struct PvImageSamples {
    /// OpenGL's matrices, by columns.
    std::array<std::array<double, 16>, 4> textureMatrices;
    bool isInPerspective = false;
};

/// The samples of a face of the image, where the texture is reduced where the face shows; none where it is not, or
/// where the image lies edge on.
std::optional<PvImageSamples> pvImageSamplesOf(const PvOpenGLRasterHeader& header);

/// Binds the texture, which unit 0 holds already with its planes, to the units that take the samples, and averages
/// them there; the image's alpha then takes that of the primary colour. Answers false, and changes nothing, where
/// there are too few units.
bool pvBeginImageSamples(std::uint32_t texture, const PvOpenGLRasterHeader& header, const PvImageSamples& samples);
/// Puts back one unit, with no offset, after pvBeginImageSamples.
void pvEndImageSamples();
