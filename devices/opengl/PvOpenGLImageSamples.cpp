#include "devices/opengl/PvOpenGLImageSamples.h"

#include "devices/opengl/PvOpenGL.h"
#include "kernel/geometry/PvGeVector3d.h"

#include <algorithm>
#include <cmath>

namespace {

/// The units that take the samples, and the one after them that gives the mean the primary colour's alpha.
constexpr int kSampleUnits = 4;
constexpr int kUnits = kSampleUnits + 1;
/// Which way each sample lies from a pixel's middle, across and up.
constexpr std::array<std::array<double, 2>, kSampleUnits> kSampleSides = {{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
/// The texels of the level that the samples take are at least this large, in pixels: half a pixel.
constexpr double kLeastSampledTexel = 0.5;
/// The samples lie half as far apart as the pixels: each takes the level of the texture whose texels are half as
/// large as it would take alone, two to a side of the pixel.
constexpr float kLevelBias = -1.0F;
/// A texture with no more texels than this across a pixel of the picture, either way, is not reduced.
constexpr double kMostTexelsOfUnreduced = 1.0;
/// A determinant this small or smaller squeezes the image into a line on the picture.
constexpr double kLeastDeterminant = 1e-300;

/// How far a sample lies from a pixel's middle along one side of the picture, in pixels, for texels `texel` pixels
/// long that way. The mean of two blends between their nearest texels, at that distance either side, weighs a texel
/// that lies wholly within the pixel at the share of the pixel that it covers, and one that the pixel's edge cuts
/// near it: exactly for texels of half a pixel, whose samples lie a quarter of a pixel from its middle, and for
/// texels of a pixel, whose one blend at the middle weighs each as it covers the pixel.
double sampleOffset(double texel)
{
    const double sampled = std::clamp(texel, kLeastSampledTexel, 1.0);
    return sampled * (1 - sampled);
}

/// An OpenGL matrix, by columns, as rows of entries.
struct ColumnMajor {
    GLdouble entries[16];
    double operator()(int row, int column) const { return entries[column * 4 + row]; }
};

ColumnMajor matrixOf(GLenum which)
{
    ColumnMajor matrix{};
    glGetDoublev(which, matrix.entries);
    return matrix;
}

/// The sides of the image's frame in the coordinates that its planes take: along the first, S alone grows by one, and
/// along the second, T; both lie in the plane of the image, across which neither changes.
std::optional<std::array<PvGeVector3d, 2>> sidesOfPlanes(const double* s, const double* t)
{
    const PvGeVector3d alongS(s[0], s[1], s[2]);
    const PvGeVector3d alongT(t[0], t[1], t[2]);
    const PvGeVector3d normal = alongS.crossProduct(alongT);
    const PvGeVector3d across = alongT.crossProduct(normal);
    const PvGeVector3d up = normal.crossProduct(alongS);
    const double acrossGrowth = alongS.dotProduct(across);
    const double upGrowth = alongT.dotProduct(up);
    if (!(std::abs(acrossGrowth) > kLeastDeterminant) || !(std::abs(upGrowth) > kLeastDeterminant))
        return std::nullopt;
    return std::array{across / acrossGrowth, up / upGrowth};
}

void combineOnUnit(GLenum rgb, GLenum alpha)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, rgb);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, alpha);
}

void setSource(int argument, GLenum source)
{
    glTexEnvi(GL_TEXTURE_ENV, GLenum(GL_SOURCE0_RGB + argument), source);
    glTexEnvi(GL_TEXTURE_ENV, GLenum(GL_OPERAND0_RGB + argument), GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GLenum(GL_SOURCE0_ALPHA + argument), source);
    glTexEnvi(GL_TEXTURE_ENV, GLenum(GL_OPERAND0_ALPHA + argument), GL_SRC_ALPHA);
}

/// The sample of the unit, its mean with those of the units before it taken in turn: each weighed by its share.
void takeSample(int unit)
{
    if (unit == 0) {
        combineOnUnit(GL_REPLACE, GL_REPLACE);
        setSource(0, GL_TEXTURE);
        return;
    }
    combineOnUnit(GL_INTERPOLATE, GL_INTERPOLATE);
    setSource(0, GL_TEXTURE);
    setSource(1, GL_PREVIOUS);
    setSource(2, GL_CONSTANT);
    // Interpolate weighs its first argument by the constant's alpha: 1 / (unit + 1) makes the mean of all so far.
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
    const GLfloat share[4] = {0, 0, 0, 1.0F / static_cast<float>(unit + 1)};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, share);
}

} // namespace

std::optional<std::array<std::array<double, 2>, 4>> pvImageSampleOffsets(const PvOpenGLRasterHeader& header)
{
    // A transparent two-colour image keeps its nearest texel, and the texels of a window resample an enlarged one.
    if ((header.isBitonal != 0 && header.hasAlpha != 0) || header.reducesAsEnlarged != 0 || header.width <= 0 ||
        header.height <= 0)
        return std::nullopt;
    const ColumnMajor modelView = matrixOf(GL_MODELVIEW_MATRIX);
    const ColumnMajor projection = matrixOf(GL_PROJECTION_MATRIX);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A perspective changes the pixel's share of the image across it.
    if (projection(3, 0) != 0 || projection(3, 1) != 0 || projection(3, 2) != 0 || !(projection(3, 3) != 0))
        return std::nullopt;
    const std::optional<std::array<PvGeVector3d, 2>> sides = sidesOfPlanes(header.sPlane, header.tPlane);
    if (!sides)
        return std::nullopt;
    // How far each side of the frame moves on the picture, in pixels across and up: through the model-view's linear
    // part, the projection's and the viewport's.
    double moves[2][2] = {};
    for (int row = 0; row < 2; ++row) {
        const double pixelsPerUnit = viewport[2 + row] / 2.0 / projection(3, 3);
        for (int side = 0; side < 2; ++side) {
            const PvGeVector3d& along = (*sides)[std::size_t(side)];
            double moved = 0;
            for (int k = 0; k < 3; ++k) {
                const double eye = modelView(k, 0) * along.x + modelView(k, 1) * along.y + modelView(k, 2) * along.z;
                moved += projection(row, k) * eye;
            }
            moves[row][side] = moved * pixelsPerUnit;
        }
    }
    const double determinant = moves[0][0] * moves[1][1] - moves[0][1] * moves[1][0];
    if (!std::isfinite(determinant) || !(std::abs(determinant) > kLeastDeterminant))
        return std::nullopt;
    // S and T per pixel across and up: the inverse.
    const double perPixel[2][2] = {{moves[1][1] / determinant, -moves[0][1] / determinant},
                                   {-moves[1][0] / determinant, moves[0][0] / determinant}};
    const auto texelsAlong = [&](int axis) {
        return std::hypot(perPixel[0][axis] * header.width, perPixel[1][axis] * header.height);
    };
    if (!(std::max(texelsAlong(0), texelsAlong(1)) > kMostTexelsOfUnreduced))
        return std::nullopt;
    const double acrossBy = sampleOffset(1 / texelsAlong(0));
    const double upBy = sampleOffset(1 / texelsAlong(1));
    std::array<std::array<double, 2>, 4> offsets{};
    for (std::size_t sample = 0; sample < kSampleSides.size(); ++sample) {
        const double across = kSampleSides[sample][0] * acrossBy, up = kSampleSides[sample][1] * upBy;
        offsets[sample] = {perPixel[0][0] * across + perPixel[0][1] * up,
                           perPixel[1][0] * across + perPixel[1][1] * up};
    }
    return offsets;
}

bool pvBeginImageSamples(std::uint32_t texture, const PvOpenGLRasterHeader& header,
                         const std::array<std::array<double, 2>, 4>& offsets)
{
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    if (units < kUnits)
        return false;
    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    for (int unit = 0; unit < kSampleUnits; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        if (unit > 0) {
            glBindTexture(GL_TEXTURE_2D, texture);
            pvTextureImageByItsPlanes(header);
        }
        takeSample(unit);
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, kLevelBias);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glTranslated(offsets[std::size_t(unit)][0], offsets[std::size_t(unit)][1], 0.0);
    }
    // The mean takes the alpha of the primary colour, the entity's transparency, as one sample would.
    glActiveTexture(GLenum(GL_TEXTURE0 + kSampleUnits));
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    combineOnUnit(GL_REPLACE, GL_MODULATE);
    setSource(0, GL_PREVIOUS);
    setSource(1, GL_PRIMARY_COLOR);
    glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GLenum(matrixMode));
    return true;
}

void pvEndImageSamples()
{
    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    for (int unit = kSampleUnits; unit >= 0; --unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0.0F);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        if (unit == 0)
            continue;
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glMatrixMode(GLenum(matrixMode));
}

void pvTextureImageByItsPlanes(const PvOpenGLRasterHeader& header)
{
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGendv(GL_S, GL_OBJECT_PLANE, header.sPlane);
    glTexGendv(GL_T, GL_OBJECT_PLANE, header.tPlane);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_2D);
}
