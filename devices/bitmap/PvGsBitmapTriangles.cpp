// The triangle converters of the software surface: flat, colour-interpolated and textured, each in a fixed-point form
// (the default, which splits a triangle at the clip rectangle before stepping so that 16.16 values keep their range and
// precision) and a floating-point form, which relies on clipping its runs.
#include "devices/bitmap/PvGsBitmapSurface.h"
#include "devices/opengl/PvOpenGLTexels.h"
#include "kernel/geometry/PvGeVector2d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

constexpr int kFixedShift = 16;
constexpr std::int64_t kFixedOne = std::int64_t(1) << kFixedShift;
/// Each split takes one side of the rectangle away; more than this only comes of a crossing that lies on a corner.
constexpr int kDeepestSplit = 8;

/// A pixel's centre lies half a pixel in from its corner.
constexpr double kHalfPixel = 0.5;

/// The opacity of a colour that covers what lies beneath.
constexpr std::uint32_t kOpaque = 0xFF;

enum OutCode : unsigned { Left = 1, Top = 2, Right = 4, Bottom = 8 };

enum class Fill { Flat, Shaded, Textured };

/// A corner in the triangle's axes (y down), with its colour channels or its place in the texture, in texels, when
/// the triangle interpolates them.
struct Corner {
    int x = 0;
    int y = 0;
    std::array<int, 3> rgb{};
    double u = 0.0;
    double v = 0.0;
};

/// The texel whose square holds a place in the texture: texel k spans [k, k + 1), as OpenGL samples the nearest.
int texelOf(double place)
{
    return pvPixelOf(place - kHalfPixel);
}

/// How many samples a pixel takes of a texture along the picture's x and y.
struct PixelSamples {
    int across = 1;
    int up = 1;
    int count() const { return across * up; }
};

/// The weight of a sample of an opaque texture, as that of an opaque texel of a transparent one.
constexpr std::uint32_t kOpaqueSample = 255;

/// A texel's column or row, beyond the texture.
using WrapFunction = int (*)(int index, int size);

int clampToTexture(int index, int size)
{
    return std::clamp(index, 0, size - 1);
}

int repeatTexture(int index, int size)
{
    if (index < 0)
        index += (1 - index / size) * size;
    return index % size;
}

unsigned outCode(const Corner& corner, const PvGsBitmapSurface::TriangleBounds& bounds)
{
    unsigned code = 0;
    if (corner.x < bounds.xMin)
        code |= Left;
    // Corners on the right or bottom end of the rectangle lie inside: a face fills the pixels left of and above them.
    if (corner.x > bounds.xEnd)
        code |= Right;
    if (corner.y < bounds.yMin)
        code |= Top;
    if (corner.y > bounds.yEnd)
        code |= Bottom;
    return code;
}

template <class Value>
Value halfOf(Value step)
{
    if constexpr (std::is_integral_v<Value>)
        return step / 2;
    else
        return step * kHalfPixel;
}

/// An edge's x and channels, in 16.16 or as doubles, stepping one row at a time.
template <class Value>
struct Edge {
    Value x{};
    Value step{};
    std::array<Value, 3> rgb{};
    std::array<Value, 3> rgbStep{};
    double u = 0.0;
    double v = 0.0;
    double uStep = 0.0;
    double vStep = 0.0;
    int firstRow = 0;
    int endRow = 0;

    void advance(int rows)
    {
        x += step * rows;
        for (std::size_t i = 0; i < 3; ++i)
            rgb[i] += rgbStep[i] * rows;
        u += uStep * rows;
        v += vStep * rows;
    }
    void advance() { advance(1); }
    /// From a corner's row to the middle of that row.
    void advanceHalf()
    {
        x += halfOf(step);
        for (std::size_t i = 0; i < 3; ++i)
            rgb[i] += halfOf(rgbStep[i]);
        u += uStep * kHalfPixel;
        v += vStep * kHalfPixel;
    }
    int rows() const { return std::max(endRow - firstRow, 0); }
};

template <class Value>
Value stepOf(int from, int to, int rows)
{
    if (rows == 0)
        return Value{};
    // The product first: an edge must meet the middles of rows where it passes through pixel centres, not a few
    // sixty-thousandths of a pixel to one side of them.
    if constexpr (std::is_integral_v<Value>)
        return kFixedOne * (to - from) / rows;
    else
        return (1.0 / rows) * (to - from);
}

template <class Value>
Value startOf(int value)
{
    if constexpr (std::is_integral_v<Value>)
        return std::int64_t(value) * kFixedOne;
    else
        return double(value);
}

template <class Value>
Edge<Value> edgeOf(const Corner& from, const Corner& to, const PvGsBitmapSurface::TriangleBounds& bounds)
{
    const int rows = to.y - from.y;
    Edge<Value> edge;
    edge.x = startOf<Value>(from.x);
    edge.step = stepOf<Value>(from.x, to.x, rows);
    for (std::size_t i = 0; i < 3; ++i) {
        edge.rgb[i] = startOf<Value>(from.rgb[i]);
        edge.rgbStep[i] = stepOf<Value>(from.rgb[i], to.rgb[i], rows);
    }
    edge.u = from.u;
    edge.v = from.v;
    if (rows != 0) {
        edge.uStep = (to.u - from.u) / rows;
        edge.vStep = (to.v - from.v) / rows;
    }
    edge.firstRow = std::max(from.y, bounds.yMin);
    edge.endRow = std::min(to.y, bounds.yEnd);
    // The edge is taken at the middle of each row, where the row's pixel centres lie.
    edge.advanceHalf();
    if (from.y < bounds.yMin)
        edge.advance(bounds.yMin - from.y);
    return edge;
}

/// The first pixel whose centre lies at or right of an edge at x: a face holds the centres on its left edge.
template <class Value>
int firstCentreFrom(Value x)
{
    if constexpr (std::is_integral_v<Value>)
        return static_cast<int>((x + kFixedOne / 2 - 1) >> kFixedShift);
    else
        return static_cast<int>(std::ceil(x - kHalfPixel));
}

/// The last pixel whose centre lies left of an edge at x: a face leaves the centres on its right edge to the next.
template <class Value>
int lastCentreBefore(Value x)
{
    return firstCentreFrom(x) - 1;
}

template <class Value>
int channelByte(Value value)
{
    if constexpr (std::is_integral_v<Value>)
        return std::clamp(static_cast<int>(value >> kFixedShift), 0, 255);
    else
        return std::clamp(static_cast<int>(value), 0, 255);
}

/// Scan-converts one triangle into the surface. `Value` is std::int64_t for 16.16 fixed point, double otherwise.
template <class Value, Fill Kind>
class TriangleScan
{
public:
    /// `placeOfPixel`, if given, takes the centres of pixels to the texture, in place of interpolating between the
    /// corners.
    TriangleScan(PvGsBitmapSurface& surface, PvGsBitmapColor color, WrapFunction wrap = clampToTexture,
                 const PvGeMatrix3d* placeOfPixel = nullptr)
        : m_surface(surface), m_bounds(surface.triangleBounds()), m_color(color), m_wrap(wrap),
          m_placeOfPixel(placeOfPixel),
          m_blendsOnce(color >> 24 != kOpaque || (Textured && surface.texture().isTransparent))
    {}

    void convert(const Corner& a, const Corner& b, const Corner& c, int depth = 0)
    {
        const unsigned codes[3] = {outCode(a, m_bounds), outCode(b, m_bounds), outCode(c, m_bounds)};
        if (codes[0] & codes[1] & codes[2])
            return;
        if constexpr (std::is_integral_v<Value>) {
            if ((codes[0] | codes[1] | codes[2]) && depth < kDeepestSplit && split(a, b, c, codes, depth))
                return;
        }
        scan(a, b, c);
    }

private:
    static constexpr bool kFixed = std::is_integral_v<Value>;
    static constexpr bool Shaded = Kind == Fill::Shaded;
    static constexpr bool Textured = Kind == Fill::Textured;

    void scan(Corner top, Corner middle, Corner bottom)
    {
        // Sorted by y, corners of equal y in their given order.
        if (middle.y < top.y)
            std::swap(top, middle);
        if (bottom.y < middle.y) {
            std::swap(middle, bottom);
            if (middle.y < top.y)
                std::swap(top, middle);
        }
        // A triangle whose corners share a row covers no pixel's middle: it fills nothing, as on GDI and OpenGL.
        Edge<Value> along = edgeOf<Value>(top, bottom, m_bounds);
        if (along.rows() == 0)
            return;
        const int y = std::max(top.y, m_bounds.yMin);

        // A triangle of some height covers the rows whose middles lie between its top and bottom: a flat top or
        // bottom adds no row of its own, so that a face whose edge lies on the boundary of two rows fills the rows
        // on its side alone.
        Edge<Value> upper = edgeOf<Value>(top, middle, m_bounds);
        if (upper.rows() > 0) {
            // The edge that leans further left is the left one; the long edge when they lean alike.
            const bool upperIsLeft = upper.step < along.step;
            fillRows(y, upper.rows(), upperIsLeft ? upper : along, upperIsLeft ? along : upper);
        }

        Edge<Value> lower = edgeOf<Value>(middle, bottom, m_bounds);
        if (lower.rows() > 0) {
            // The long edge has come down the upper half's rows; the lower edge starts at the middle of its first.
            const bool lowerIsLeft = lower.x < along.x;
            fillRows(lower.firstRow, lower.rows(), lowerIsLeft ? lower : along, lowerIsLeft ? along : lower);
        }
    }

    void fillRows(int y, int rows, Edge<Value>& left, Edge<Value>& right)
    {
        for (int i = 0; i < rows; ++i, ++y) {
            // The pixels whose centres lie within the row's span: triangles that meet along an edge share none of
            // them.
            const int first = firstCentreFrom(left.x);
            const int last = lastCentreBefore(right.x);
            if (first <= last)
                run(y, first, last, left, right, PvGsBitmapBlendedRuns::Part::Core);
            left.advance();
            right.advance();
        }
    }

    /// Pixels first to last of row y, those within the clip rectangle that the face blends where it blends: those
    /// that it has not blended yet, and those that it blended for another triangle that lies over this one.
    void run(int y, int first, int last, const Edge<Value>& left, const Edge<Value>& right,
             PvGsBitmapBlendedRuns::Part part)
    {
        const int row = m_surface.height() - 1 - y;
        const int from = std::max(first, m_bounds.xMin);
        const int to = std::min(last, m_bounds.xEnd - 1);
        if (from > to)
            return;
        if (!m_blendsOnce)
            return fillRun(row, first, last, from, to, left, right);
        m_surface.blendedRuns().forEachNewPiece(row, from, to, part, [&](int pieceFrom, int pieceTo) {
            fillRun(row, first, last, pieceFrom, pieceTo, left, right);
        });
    }

    /// Pixels from to `to` of the run from first to last.
    void fillRun(int row, int first, int last, int from, int to, const Edge<Value>& left, const Edge<Value>& right)
    {
        if constexpr (Textured) {
            texturedRun(row, first, last, from, to, left, right);
        } else if constexpr (!Shaded) {
            m_surface.writeRun(row, from, to, m_color);
        } else {
            if (m_color >> 24 == 0)
                return;
            const int length = last - first + 1;
            std::array<Value, 3> rgb = left.rgb;
            std::array<Value, 3> step{};
            for (std::size_t i = 0; i < 3; ++i) {
                if constexpr (kFixed) {
                    const std::int64_t perPixel = length < 1 ? 0 : kFixedOne / length;
                    step[i] = ((right.rgb[i] - left.rgb[i]) * perPixel) >> kFixedShift;
                } else {
                    step[i] = (right.rgb[i] - left.rgb[i]) / length;
                }
                rgb[i] += step[i] * (from - first);
            }
            const PvGsBitmapColor opacity = m_color & 0xFF000000;
            for (int x = from; x <= to; ++x) {
                const PvGsBitmapColor color =
                    pvBitmapColor(channelByte(rgb[0]), channelByte(rgb[1]), channelByte(rgb[2]), 0) | opacity;
                m_surface.writePixel(x, row, color);
                for (std::size_t i = 0; i < 3; ++i)
                    rgb[i] += step[i];
            }
        }
    }

    /// Each pixel takes the texel nearest its place in the texture, at the triangle's opacity; a transparent texel
    /// leaves it. Where the texture is drawn smaller than its texels, a pixel takes the mean of samples spread over
    /// its square instead, so that detail finer than a pixel shows as its mean shade, not as the texels that happen
    /// to lie at pixel centres; the clear share of a transparent texture's samples leaves that share of the pixel.
    void texturedRun(int row, int first, int last, int from, int to, const Edge<Value>& left, const Edge<Value>& right)
    {
        if (m_color >> 24 == 0)
            return;
        const PvGsBitmapTexture& texture = m_surface.texture();
        const int length = last - first + 1;
        const double uStep = (right.u - left.u) / length;
        const double vStep = (right.v - left.v) / length;
        double u = left.u + uStep * (from - first);
        double v = left.v + vStep * (from - first);
        // Texels a pixel spans along the picture's x and y.
        PvGeVector2d alongX(uStep, vStep);
        PvGeVector2d alongY;
        if (m_placeOfPixel) {
            const PvGeMatrix3d& place = *m_placeOfPixel;
            alongX = {place(0, 0) * texture.width, place(1, 0) * texture.height};
            alongY = {place(0, 1) * texture.width, place(1, 1) * texture.height};
        }
        const PixelSamples samples{pvTexelSamplesFor(alongX.length()), pvTexelSamplesFor(alongY.length())};
        // A pixel whose square lies along the texture's rows and columns takes the texels under it in the share that
        // each covers: samples would meet a texel twice or miss it where they fall on the texels' edges. One that
        // spans more texels than a few samples need takes the samples.
        constexpr double kMostTexelsAlongSquare = 16;
        constexpr double kSkewTolerance = 1e-9;
        const bool isAlongTexels = m_placeOfPixel && std::abs(alongX.y) <= kSkewTolerance * std::abs(alongX.x) &&
                                   std::abs(alongY.x) <= kSkewTolerance * std::abs(alongY.y) &&
                                   std::abs(alongX.x) <= kMostTexelsAlongSquare &&
                                   std::abs(alongY.y) <= kMostTexelsAlongSquare;
        // So does one askew of them that spans few, where a few samples meet some texels twice and others not at all.
        constexpr int kMostTexelsAcrossAskew = 8;
        const bool isAskewOfFewTexels =
            m_placeOfPixel && !isAlongTexels && std::max(samples.across, samples.up) < kMostTexelsAcrossAskew;
        for (int x = from; x <= to; ++x, u += uStep, v += vStep) {
            if (m_placeOfPixel) {
                const PvGePoint3d place = *m_placeOfPixel * PvGePoint3d(x + kHalfPixel, row + kHalfPixel, 0.0);
                u = place.x * texture.width;
                v = place.y * texture.height;
            }
            if (samples.count() == 1) {
                const std::uint8_t* texel = texelAt(texture, u, v);
                if (texture.isTransparent && texel[3] == 0)
                    continue;
                m_surface.writePixel(x, row, pvBitmapColor(texel[0], texel[1], texel[2], 0) | (m_color & 0xFF000000));
                continue;
            }
            const std::optional<PvGsBitmapColor> color =
                isAlongTexels        ? meanOfCoveredTexels(texture, u, v, alongX.x, alongY.y)
                : isAskewOfFewTexels ? meanOfTexelsUnderSquare(texture, u, v, alongX, alongY)
                                     : meanOfSamples(texture, u, v, alongX, alongY, samples);
            if (color)
                m_surface.writePixel(x, row, *color);
        }
    }

    const std::uint8_t* texelAt(const PvGsBitmapTexture& texture, double u, double v) const
    {
        return texelAt(texture, texelOf(u), texelOf(v));
    }

    /// The texel of that column and row, or the one that stands for it beyond the texture.
    const std::uint8_t* texelAt(const PvGsBitmapTexture& texture, int column, int row) const
    {
        constexpr std::size_t kTexelBytes = 4;
        const auto wrappedColumn = static_cast<std::size_t>(m_wrap(column, texture.width));
        const auto wrappedRow = static_cast<std::size_t>(m_wrap(row, texture.height));
        return texture.rgba.data() + (wrappedRow * std::size_t(texture.width) + wrappedColumn) * kTexelBytes;
    }

    /// The texels under the square of the pixel whose centre lies at (u, v) of the texture, `across` by `up` texels,
    /// each weighed by the share of the square that it covers and by its opacity where the texture is transparent;
    /// nothing where every texel is clear.
    std::optional<PvGsBitmapColor> meanOfCoveredTexels(const PvGsBitmapTexture& texture, double u, double v,
                                                       double across, double up) const
    {
        const double left = u - std::abs(across) / 2, right = u + std::abs(across) / 2;
        const double bottom = v - std::abs(up) / 2, top = v + std::abs(up) / 2;
        const auto overlap = [](double from, double to, int texel) {
            return std::max(0.0, std::min(to, texel + 1.0) - std::max(from, double(texel)));
        };
        return meanOfTexelsWithin(texture, {left, bottom}, {right, top}, [&](int column, int row) {
            return overlap(bottom, top, row) * overlap(left, right, column);
        });
    }

    /// The texels under the square of the pixel whose centre lies at (u, v) of the texture, its sides `alongX` and
    /// `alongY` in texels, each weighed by the share of the square that it covers and by its opacity where the texture
    /// is transparent; nothing where every texel is clear.
    std::optional<PvGsBitmapColor> meanOfTexelsUnderSquare(const PvGsBitmapTexture& texture, double u, double v,
                                                           const PvGeVector2d& alongX, const PvGeVector2d& alongY) const
    {
        const PvGePoint2d middle(u, v);
        const PvGeVector2d halfX = alongX * kHalfPixel, halfY = alongY * kHalfPixel;
        const std::array<PvGePoint2d, 4> square{middle - halfX - halfY, middle + halfX - halfY, middle + halfX + halfY,
                                                middle - halfX + halfY};
        const double left = std::min({square[0].x, square[1].x, square[2].x, square[3].x});
        const double right = std::max({square[0].x, square[1].x, square[2].x, square[3].x});
        const double bottom = std::min({square[0].y, square[1].y, square[2].y, square[3].y});
        const double top = std::max({square[0].y, square[1].y, square[2].y, square[3].y});
        return meanOfTexelsWithin(texture, {left, bottom}, {right, top},
                                  [&](int column, int row) { return pvAreaInTexel(square, column, row); });
    }

    /// The texels of the box from `lowest` to `highest` of the texture, each weighed by `shareOf` its column and row,
    /// the share of the pixel's square that it covers, and by its opacity where the texture is transparent; nothing
    /// where every texel is clear.
    template <class ShareOf>
    std::optional<PvGsBitmapColor> meanOfTexelsWithin(const PvGsBitmapTexture& texture, const PvGePoint2d& lowest,
                                                      const PvGePoint2d& highest, ShareOf shareOf) const
    {
        std::array<double, 3> sums{};
        double weights = 0;
        double area = 0;
        for (int row = static_cast<int>(std::floor(lowest.y)); row < highest.y; ++row) {
            for (int column = static_cast<int>(std::floor(lowest.x)); column < highest.x; ++column) {
                const double share = shareOf(column, row);
                const std::uint8_t* texel = texelAt(texture, column, row);
                const double weight = share * (texture.isTransparent ? texel[3] : kOpaqueSample);
                for (std::size_t c = 0; c < 3; ++c)
                    sums[c] += texel[c] * weight;
                weights += weight;
                area += share;
            }
        }
        if (!(weights > 0))
            return std::nullopt;
        const auto mean = [&](std::size_t c) { return static_cast<std::uint8_t>(std::lround(sums[c] / weights)); };
        const double opacity = (m_color >> 24) * weights / (kOpaqueSample * area);
        return pvBitmapColor(mean(0), mean(1), mean(2), static_cast<std::uint8_t>(std::lround(opacity)));
    }

    /// The samples of the pixel whose centre lies at (u, v) of the texture, on a grid over its square, weighed by
    /// their opacity where the texture is transparent; nothing where every sample is clear.
    std::optional<PvGsBitmapColor> meanOfSamples(const PvGsBitmapTexture& texture, double u, double v,
                                                 const PvGeVector2d& alongX, const PvGeVector2d& alongY,
                                                 const PixelSamples& samples) const
    {
        std::array<std::uint32_t, 3> sums{};
        std::uint32_t weights = 0;
        for (int j = 0; j < samples.up; ++j) {
            const double dy = (j + kHalfPixel) / samples.up - kHalfPixel;
            for (int i = 0; i < samples.across; ++i) {
                const double dx = (i + kHalfPixel) / samples.across - kHalfPixel;
                const std::uint8_t* texel =
                    texelAt(texture, u + alongX.x * dx + alongY.x * dy, v + alongX.y * dx + alongY.y * dy);
                const std::uint32_t weight = texture.isTransparent ? texel[3] : kOpaqueSample;
                for (std::size_t c = 0; c < 3; ++c)
                    sums[c] += texel[c] * weight;
                weights += weight;
            }
        }
        if (weights == 0)
            return std::nullopt;
        const auto mean = [&](std::size_t c) { return static_cast<std::uint8_t>((sums[c] + weights / 2) / weights); };
        const std::uint32_t full = kOpaqueSample * static_cast<std::uint32_t>(samples.count());
        const std::uint32_t opacity = ((m_color >> 24) * weights + full / 2) / full;
        return pvBitmapColor(mean(0), mean(1), mean(2), static_cast<std::uint8_t>(opacity));
    }

    struct Crossing {
        Corner point;
        int edge;
    };

    /// Where the edge from `a` to `b` meets the clip line; nothing when it does not, and the edge itself when it
    /// lies on the line (which rejects the line).
    std::optional<Corner> crossing(const Corner& a, const Corner& b, unsigned line, bool& liesOnLine) const
    {
        const bool vertical = line == Left || line == Right;
        const int at = lineAt(line);
        const auto along = [vertical](const Corner& c) { return vertical ? c.x : c.y; };
        const auto across = [vertical](const Corner& c) { return vertical ? c.y : c.x; };
        const Corner& low = along(a) <= along(b) ? a : b;
        const Corner& high = along(a) <= along(b) ? b : a;
        if (at < along(low) || at > along(high))
            return std::nullopt;
        if (along(low) == along(high)) {
            liesOnLine = along(low) == at;
            return std::nullopt;
        }
        const double share = double(at - along(low)) / double(along(high) - along(low));
        Corner point;
        const int otherCoordinate = across(low) + static_cast<int>(share * (across(high) - across(low)));
        point.x = vertical ? at : otherCoordinate;
        point.y = vertical ? otherCoordinate : at;
        if constexpr (Kind != Fill::Flat)
            interpolate(a, b, point);
        return point;
    }

    /// Colours are truncated, places in the texture are not.
    static void interpolate(const Corner& a, const Corner& b, Corner& point)
    {
        const double whole = std::hypot(double(b.x - a.x), double(b.y - a.y));
        constexpr double kShortest = 1e-10;
        const double share =
            whole <= kShortest ? 0.0 : std::hypot(double(point.x - a.x), double(point.y - a.y)) / whole;
        for (std::size_t i = 0; i < 3; ++i)
            point.rgb[i] = a.rgb[i] + static_cast<int>(share * (b.rgb[i] - a.rgb[i]));
        point.u = a.u + share * (b.u - a.u);
        point.v = a.v + share * (b.v - a.v);
    }

    /// Cuts the triangle at the first side of the rectangle that two of its edges cross, and converts the pieces
    /// inside. Those outside lie wholly beyond the side, and would be rejected.
    bool split(const Corner& a, const Corner& b, const Corner& c, const unsigned (&codes)[3], int depth)
    {
        const unsigned present = codes[0] | codes[1] | codes[2];
        const Corner corners[3] = {a, b, c};
        for (const unsigned line : {Left, Top, Right, Bottom}) {
            if (!(present & line))
                continue;
            if (splitThroughCorner(corners, codes, line, depth))
                return true;
            std::array<Crossing, 3> found;
            int count = 0;
            bool rejected = false;
            for (int edge = 0; edge < 3 && !rejected; ++edge) {
                if (std::optional<Corner> point = crossing(corners[edge], corners[(edge + 1) % 3], line, rejected))
                    found[count++] = {*point, edge};
            }
            if (rejected || count != 2)
                continue;
            // The lone corner is the one that both crossed edges share.
            const int lone = found[0].edge == 0 && found[1].edge == 1 ? 1 : found[0].edge == 0 ? 0 : 2;
            const Corner& first = found[0].point;
            const Corner& second = found[1].point;
            if (!(codes[lone] & line)) {
                convert(first, corners[lone], second, depth + 1);
                return true;
            }
            const Corner& next = corners[(lone + 1) % 3];
            const Corner& after = corners[(lone + 2) % 3];
            // The quadrilateral of the other two corners and the crossings, in two triangles.
            const Corner& nearNext = found[0].edge == lone ? first : second;
            const Corner& nearAfter = found[0].edge == lone ? second : first;
            convert(next, after, nearAfter, depth + 1);
            convert(next, nearAfter, nearNext, depth + 1);
            return true;
        }
        return false;
    }

    /// A corner that lies on the line, with the other two on either side of it, is where both its edges cross the
    /// line: the triangle is cut from it to the crossing of the opposite edge, and the piece inside is converted.
    bool splitThroughCorner(const Corner (&corners)[3], const unsigned (&codes)[3], unsigned line, int depth)
    {
        const bool vertical = line == Left || line == Right;
        const int at = lineAt(line);
        const auto side = [&](const Corner& c) {
            const int along = vertical ? c.x : c.y;
            return (along > at) - (along < at);
        };
        for (int on = 0; on < 3; ++on) {
            const Corner& next = corners[(on + 1) % 3];
            const Corner& after = corners[(on + 2) % 3];
            if (side(corners[on]) != 0 || side(next) * side(after) >= 0)
                continue;
            bool liesOnLine = false;
            const std::optional<Corner> cut = crossing(next, after, line, liesOnLine);
            if (!cut)
                return false;
            const bool nextIsInside = !(codes[(on + 1) % 3] & line);
            convert(corners[on], nextIsInside ? next : after, *cut, depth + 1);
            return true;
        }
        return false;
    }

    int lineAt(unsigned line) const
    {
        return line == Left    ? m_bounds.xMin
               : line == Top   ? m_bounds.yMin
               : line == Right ? m_bounds.xEnd
                               : m_bounds.yEnd;
    }

    PvGsBitmapSurface& m_surface;
    const PvGsBitmapSurface::TriangleBounds m_bounds;
    const PvGsBitmapColor m_color;
    const WrapFunction m_wrap;
    const PvGeMatrix3d* m_placeOfPixel;
    /// Whether a pixel written twice would change again: a colour that is not opaque, or texels that may be clear in
    /// part.
    const bool m_blendsOnce;
};

Corner cornerOf(int x, int y, PvGsBitmapColor color = 0)
{
    return {x, y, {int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)}};
}

template <Fill Kind>
void convertTriangle(PvGsBitmapSurface& surface, const Corner& a, const Corner& b, const Corner& c,
                     PvGsBitmapColor color, WrapFunction wrap = clampToTexture,
                     const PvGeMatrix3d* placeOfPixel = nullptr)
{
    // Corners on one row cover no pixel's middle, as those of each triangle of a glyph smaller than a pixel do: such
    // a triangle needs neither a face nor a converter.
    if (a.y == b.y && b.y == c.y)
        return;
    const PvGsBitmapSurface::Face face(surface);
    if (surface.isPrecisionMode())
        TriangleScan<double, Kind>(surface, color, wrap, placeOfPixel).convert(a, b, c);
    else
        TriangleScan<std::int64_t, Kind>(surface, color, wrap, placeOfPixel).convert(a, b, c);
}

/// A corner whose place in the texture is given in texture coordinates.
Corner texturedCorner(int x, int y, const PvGePoint3d& coordinates, const PvGsBitmapTexture& texture)
{
    return {.x = x, .y = y, .u = coordinates.x * texture.width, .v = coordinates.y * texture.height};
}

} // namespace

void PvGsBitmapSurface::fillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, PvGsBitmapColor color)
{
    if (color >> 24 == 0)
        return;
    convertTriangle<Fill::Flat>(*this, cornerOf(x1, y1), cornerOf(x2, y2), cornerOf(x3, y3), color);
}

void PvGsBitmapSurface::fillTriangleGouraud(int x1, int y1, PvGsBitmapColor c1, int x2, int y2, PvGsBitmapColor c2,
                                            int x3, int y3, PvGsBitmapColor c3, std::uint8_t opacity)
{
    if (opacity == 0)
        return;
    convertTriangle<Fill::Shaded>(*this, cornerOf(x1, y1, c1), cornerOf(x2, y2, c2), cornerOf(x3, y3, c3),
                                  PvGsBitmapColor(opacity) << 24);
}

void PvGsBitmapSurface::setTexture(const PvGsBitmapTexture& texture)
{
    const bool fits = texture.width > 0 && texture.height > 0 &&
                      texture.rgba.size() >= std::size_t(texture.width) * std::size_t(texture.height) * 4;
    m_texture = fits ? texture : PvGsBitmapTexture{};
}

void PvGsBitmapSurface::fillTriangleTextured(int x1, int y1, const PvGePoint3d& p1, int x2, int y2,
                                             const PvGePoint3d& p2, int x3, int y3, const PvGePoint3d& p3,
                                             std::uint8_t opacity)
{
    fillTriangleWithTexCoords(x1, y1, p1, x2, y2, p2, x3, y3, p3, false, false, opacity);
}

void PvGsBitmapSurface::fillTriangleWithTexCoords(int x1, int y1, const PvGePoint3d& t1, int x2, int y2,
                                                  const PvGePoint3d& t2, int x3, int y3, const PvGePoint3d& t3,
                                                  bool repeat, bool coordsGiven, std::uint8_t opacity)
{
    if (opacity == 0 || !hasTexture())
        return;
    const auto corner = [&](int x, int y, const PvGePoint3d& t) {
        return texturedCorner(x, y, coordsGiven ? t : m_texture.mapping * t, m_texture);
    };
    // Points of the picture go to the texture by the mapping at each pixel, which is exact however far the corners
    // lie outside the surface.
    convertTriangle<Fill::Textured>(*this, corner(x1, y1, t1), corner(x2, y2, t2), corner(x3, y3, t3),
                                    PvGsBitmapColor(opacity) << 24, repeat ? repeatTexture : clampToTexture,
                                    coordsGiven ? nullptr : &m_texture.mapping);
}
