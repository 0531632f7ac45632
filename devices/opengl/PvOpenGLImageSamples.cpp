#include "devices/opengl/PvOpenGLImageSamples.h"

#include "devices/opengl/PvOpenGL.h"
#include "kernel/geometry/PvGeVector3d.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;

std::optional<Matrix3> inverseOf(const Matrix3& m)
{
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(determinant) || !(std::abs(determinant) > kLeastDeterminant))
        return std::nullopt;
    Matrix3 inverse{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The cofactor of the transposed entry.
            const int r0 = (column + 1) % 3, r1 = (column + 2) % 3, c0 = (row + 1) % 3, c1 = (row + 2) % 3;
            inverse[std::size_t(row)][std::size_t(column)] =
                (m[std::size_t(r0)][std::size_t(c0)] * m[std::size_t(r1)][std::size_t(c1)] -
                 m[std::size_t(r0)][std::size_t(c1)] * m[std::size_t(r1)][std::size_t(c0)]) /
                determinant;
        }
    }
    return inverse;
}

Matrix3 productOf(const Matrix3& a, const Matrix3& b)
{
    Matrix3 product{};
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            for (std::size_t k = 0; k < 3; ++k)
                product[row][column] += a[row][k] * b[k][column];
        }
    }
    return product;
}

/// The texture matrix that moves S and T by the offset.
std::array<double, 16> movingBy(const std::array<double, 2>& offset)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, offset[0], offset[1], 0, 1};
}

/// The texture matrix that takes S, T and Q, whose Q is 1, through the map of the picture's plane.
std::array<double, 16> mappingBy(const Matrix3& g)
{
    return {g[0][0], g[1][0], 0, g[2][0], g[0][1], g[1][1], 0, g[2][1], 0, 0, 1, 0, g[0][2], g[1][2], 0, g[2][2]};
}

/// How far each sample lies from a pixel's middle, across and up, in pixels, for texels that many per pixel each way.
std::array<std::array<double, 2>, 4> sampleMoves(double texelsAcross, double texelsUp)
{
    const double acrossBy = sampleOffset(1 / texelsAcross);
    const double upBy = sampleOffset(1 / texelsUp);
    std::array<std::array<double, 2>, 4> moves{};
    for (std::size_t sample = 0; sample < kSampleSides.size(); ++sample)
        moves[sample] = {kSampleSides[sample][0] * acrossBy, kSampleSides[sample][1] * upBy};
    return moves;
}

std::optional<PvImageSamples> inParallel(const PvOpenGLRasterHeader& header, const ColumnMajor& modelView,
                                         const ColumnMajor& projection, const GLint* viewport)
{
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
    PvImageSamples samples;
    const std::array<std::array<double, 2>, 4> pixelMoves = sampleMoves(texelsAlong(0), texelsAlong(1));
    for (std::size_t sample = 0; sample < pixelMoves.size(); ++sample) {
        const auto [across, up] = pixelMoves[sample];
        samples.textureMatrices[sample] =
            movingBy({perPixel[0][0] * across + perPixel[0][1] * up, perPixel[1][0] * across + perPixel[1][1] * up});
    }
    return samples;
}

/// In perspective the image's plane falls on the picture by a map of its own, which takes S and T, and 1, to the
/// picture's x and y times a divisor, and that divisor; a sample's move on the picture is then a map of S, T and Q
/// alike. The texels per pixel change over the picture: the samples lie as far from the middle as the texels where
/// the image is least reduced ask, and are taken only where it is reduced wherever it shows.
std::optional<PvImageSamples> inPerspective(const PvOpenGLRasterHeader& header, const ColumnMajor& modelView,
                                            const ColumnMajor& projection, const GLint* viewport)
{
    // The point of the image at (S, T): its planes of S, T and of itself, inverted.
    const Matrix3 planes{{{header.sPlane[0], header.sPlane[1], header.sPlane[2]},
                          {header.tPlane[0], header.tPlane[1], header.tPlane[2]},
                          {header.imagePlane[0], header.imagePlane[1], header.imagePlane[2]}}};
    const std::optional<Matrix3> toPoint = inverseOf(planes);
    if (!toPoint)
        return std::nullopt;
    const std::array<double, 3> constants{header.sPlane[3], header.tPlane[3], header.imagePlane[3]};
    // Along S, along T, and the point where both are 0, with their fourth coordinates.
    std::array<std::array<double, 4>, 3> frame{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        frame[0][axis] = (*toPoint)[axis][0];
        frame[1][axis] = (*toPoint)[axis][1];
        frame[2][axis] = -((*toPoint)[axis][0] * constants[0] + (*toPoint)[axis][1] * constants[1] +
                           (*toPoint)[axis][2] * constants[2]);
    }
    frame[2][3] = 1;
    // The rows of x and y on the picture times the divisor, and of the divisor, through projection and model-view.
    const auto clipRow = [&](int row) {
        std::array<double, 4> entries{};
        for (int column = 0; column < 4; ++column) {
            for (int k = 0; k < 4; ++k)
                entries[std::size_t(column)] += projection(row, k) * modelView(k, column);
        }
        return entries;
    };
    const std::array<double, 4> clipX = clipRow(0), clipY = clipRow(1), clipW = clipRow(3);
    const double halfWidth = viewport[2] / 2.0, halfHeight = viewport[3] / 2.0;
    std::array<std::array<double, 4>, 3> toPicture{};
    for (std::size_t k = 0; k < 4; ++k) {
        toPicture[0][k] = (viewport[0] + halfWidth) * clipW[k] + halfWidth * clipX[k];
        toPicture[1][k] = (viewport[1] + halfHeight) * clipW[k] + halfHeight * clipY[k];
        toPicture[2][k] = clipW[k];
    }
    Matrix3 imageToPicture{};
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            for (std::size_t k = 0; k < 4; ++k)
                imageToPicture[row][column] += toPicture[row][k] * frame[column][k];
        }
    }
    const std::optional<Matrix3> pictureToImage = inverseOf(imageToPicture);
    if (!pictureToImage)
        return std::nullopt;

    // The texels per pixel across and up where (S, T) lies in front of the eye, on the picture.
    const auto texelsAt = [&](double s, double t) -> std::optional<std::array<double, 2>> {
        const Matrix3& m = imageToPicture;
        const double divisor = m[2][0] * s + m[2][1] * t + m[2][2];
        if (!(divisor > 0))
            return std::nullopt;
        const double x = (m[0][0] * s + m[0][1] * t + m[0][2]) / divisor;
        const double y = (m[1][0] * s + m[1][1] * t + m[1][2]) / divisor;
        if (x < viewport[0] || x > viewport[0] + viewport[2] || y < viewport[1] || y > viewport[1] + viewport[3])
            return std::nullopt;
        // How x and y change with S and T there, and its inverse.
        const double xs = (m[0][0] - x * m[2][0]) / divisor, xt = (m[0][1] - x * m[2][1]) / divisor;
        const double ys = (m[1][0] - y * m[2][0]) / divisor, yt = (m[1][1] - y * m[2][1]) / divisor;
        const double determinant = xs * yt - xt * ys;
        if (!std::isfinite(determinant) || !(std::abs(determinant) > kLeastDeterminant))
            return std::nullopt;
        const double perPixel[2][2] = {{yt / determinant, -xt / determinant}, {-ys / determinant, xs / determinant}};
        return std::array{std::hypot(perPixel[0][0] * header.width, perPixel[1][0] * header.height),
                          std::hypot(perPixel[0][1] * header.width, perPixel[1][1] * header.height)};
    };
    // The corners and the middle of the image, and the points of a grid over the picture that show it.
    constexpr int kGrid = 8;
    std::vector<std::array<double, 2>> points{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.5}};
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
            const double x = viewport[0] + viewport[2] * (i + 0.5) / kGrid;
            const double y = viewport[1] + viewport[3] * (j + 0.5) / kGrid;
            const Matrix3& m = *pictureToImage;
            const double q = m[2][0] * x + m[2][1] * y + m[2][2];
            const double s = (m[0][0] * x + m[0][1] * y + m[0][2]) / q;
            const double t = (m[1][0] * x + m[1][1] * y + m[1][2]) / q;
            if (s >= 0 && s <= 1 && t >= 0 && t <= 1)
                points.push_back({s, t});
        }
    }
    std::optional<std::array<double, 2>> least;
    for (const auto& [s, t] : points) {
        const std::optional<std::array<double, 2>> texels = texelsAt(s, t);
        if (!texels)
            continue;
        if (!(std::max((*texels)[0], (*texels)[1]) > kMostTexelsOfUnreduced))
            return std::nullopt;
        least = least ? std::array{std::min((*least)[0], (*texels)[0]), std::min((*least)[1], (*texels)[1])} : *texels;
    }
    if (!least)
        return std::nullopt;
    PvImageSamples samples{.isInPerspective = true};
    const std::array<std::array<double, 2>, 4> pixelMoves = sampleMoves((*least)[0], (*least)[1]);
    for (std::size_t sample = 0; sample < pixelMoves.size(); ++sample) {
        const Matrix3 move{{{1, 0, pixelMoves[sample][0]}, {0, 1, pixelMoves[sample][1]}, {0, 0, 1}}};
        samples.textureMatrices[sample] = mappingBy(productOf(*pictureToImage, productOf(move, imageToPicture)));
    }
    return samples;
}

} // namespace

std::optional<PvImageSamples> pvImageSamplesOf(const PvOpenGLRasterHeader& header)
{
    // The texels of a window resample an enlarged image.
    if (header.reducesAsEnlarged != 0 || header.width <= 0 || header.height <= 0)
        return std::nullopt;
    const ColumnMajor modelView = matrixOf(GL_MODELVIEW_MATRIX);
    const ColumnMajor projection = matrixOf(GL_PROJECTION_MATRIX);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const bool isParallel =
        projection(3, 0) == 0 && projection(3, 1) == 0 && projection(3, 2) == 0 && projection(3, 3) != 0;
    return isParallel ? inParallel(header, modelView, projection, viewport)
                      : inPerspective(header, modelView, projection, viewport);
}

bool pvBeginImageSamples(std::uint32_t texture, const PvOpenGLRasterHeader& header, const PvImageSamples& samples)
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
        if (samples.isInPerspective) {
            // Q is 1 for the map of the picture's plane to divide.
            static constexpr GLdouble kOne[4] = {0, 0, 0, 1};
            glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
            glTexGendv(GL_Q, GL_OBJECT_PLANE, kOne);
            glEnable(GL_TEXTURE_GEN_Q);
        }
        takeSample(unit);
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, kLevelBias);
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixd(samples.textureMatrices[std::size_t(unit)].data());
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
        glDisable(GL_TEXTURE_GEN_Q);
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
