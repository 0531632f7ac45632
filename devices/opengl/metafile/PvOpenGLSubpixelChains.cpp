#include "devices/opengl/metafile/PvOpenGLSubpixelChains.h"

#include "devices/opengl/metafile/PvOpenGLPointsOnPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

/// The distance from a pixel's corner to its middle, in pixels.
constexpr double kHalfPixel = 0.5;
/// How far thin lines are moved across and up the picture, in pixels: far less than a picture shows, and more than
/// floats lose across the largest framebuffer. A point halfway between two pixels then lies in the one to the right, or
/// the one below, as the other devices round it; and as the move runs along no side of the diamond inscribed in a
/// pixel, a vertex that lies on such a side is moved off it, to one side of it or the other, for OpenGL to light or
/// not.
constexpr double kLineNudgeAcross = 1.0 / 256;
constexpr double kLineNudgeUp = -2.0 / 256;
/// How far within the diamond inscribed in its pixel a point must lie, or a segment pass, for OpenGL to light that
/// pixel for certain, in pixels: more than OpenGL moves a vertex as it places it at 256ths of a pixel, and floats do.
constexpr double kDiamondClearance = 4.0 / 256;
/// A map of pixels whose determinant is this small or smaller squeezes the picture into a line.
constexpr double kLeastDeterminant = 1e-300;
/// How far past the edge of its pixel the end of a line is moved, in pixels: far less than a picture shows, and more
/// than floats lose across the largest framebuffer.
constexpr double kPastPixelEdge = 1.0 / 32;
/// A segment that spans less than this on the picture, in pixels, shows no direction to move its end along.
constexpr double kLeastSpan = 1e-9;

PvGePoint3d pointAt(const float* vertex)
{
    return {vertex[0], vertex[1], vertex[2]};
}

PvOpenGLSubpixelChains::Pixel pixelHolding(const PvGePoint3d& onPicture)
{
    const auto [column, row] = pvOpenGLPixelHolding(onPicture.x, onPicture.y);
    return {column, row};
}

/// Whether a point of the picture lies within the diamond inscribed in the pixel, clear of its edges by more than
/// OpenGL and floats may move it.
bool liesWithinDiamond(const PvGePoint3d& onPicture, const PvOpenGLSubpixelChains::Pixel& pixel)
{
    return std::abs(onPicture.x - pixel.middleX()) + std::abs(onPicture.y - pixel.middleY()) <
           kHalfPixel - kDiamondClearance;
}

/// Whether OpenGL lights the pixel of a vertex of a thin line, where drawn, for certain as a segment leaves it: where
/// it lies within the diamond inscribed in the pixel, and off the lines through the pixel's middle. OpenGL may take
/// the pixels where a segment starts and ends from where the vertex lies before it places it at 256ths of a pixel,
/// and the pixel that it covers from where it places it: on a line through the middle, along the axis that the
/// segment runs most along, a segment may then start short of the middle of its first pixel and light the pixel
/// before. Which axis a segment runs most along is a tie at 45 degrees, which the floats of the placement decide.
bool isLitLeaving(const PvGePoint3d& drawn, const PvOpenGLSubpixelChains::Pixel& pixel)
{
    constexpr double kOffMiddle = 1.0 / 256;
    return liesWithinDiamond(drawn, pixel) && !(std::abs(drawn.x - pixel.middleX()) < kOffMiddle) &&
           !(std::abs(drawn.y - pixel.middleY()) < kOffMiddle);
}

/// Whether a line that runs through three points of the picture turns at the middle one as at a corner: by more than
/// the segments of a curve turn that is sampled to half a pixel and is 20 pixels or more in radius. The pixels of
/// those vertices that the segments pass by leave no gap in the curve, and lit they would thicken it.
bool turnsAtCorner(const PvGePoint3d& before, const PvGePoint3d& corner, const PvGePoint3d& after)
{
    constexpr double kMostCosineOfTurn = 0.9;
    const double inX = corner.x - before.x, inY = corner.y - before.y;
    const double outX = after.x - corner.x, outY = after.y - corner.y;
    // The cosine below the most, squared so as to take no roots.
    const double along = inX * outX + inY * outY;
    return along < 0 || along * along < kMostCosineOfTurn * kMostCosineOfTurn * (inX * inX + inY * inY) *
                                            (outX * outX + outY * outY);
}

/// Whether the segment between two points of the picture passes through the diamond inscribed in the pixel, clear of
/// its edges as `liesWithinDiamond` asks. Along the diagonals of the picture the diamond is a square, which the segment
/// is clipped to.
bool crossesDiamond(const PvGePoint3d& from, const PvGePoint3d& to, const PvOpenGLSubpixelChains::Pixel& pixel)
{
    constexpr double kHalfDiagonal = kHalfPixel - kDiamondClearance;
    const double x = from.x - pixel.middleX(), y = from.y - pixel.middleY();
    const double dx = to.x - from.x, dy = to.y - from.y;
    double enters = 0, leaves = 1;
    for (const auto& [start, step] : {std::pair(x + y, dx + dy), std::pair(x - y, dx - dy)}) {
        if (step == 0) {
            if (!(std::abs(start) < kHalfDiagonal))
                return false;
            continue;
        }
        const double low = (-kHalfDiagonal - start) / step, high = (kHalfDiagonal - start) / step;
        enters = std::max(enters, std::min(low, high));
        leaves = std::min(leaves, std::max(low, high));
    }
    return enters < leaves;
}

/// The float vertices of a segment and its colour, where they are finite.
std::optional<PvOpenGLSubpixelChains::Segment> segmentOf(const PvGePoint3d& from, const PvGePoint3d& to,
                                                         std::uint32_t color)
{
    PvOpenGLSubpixelChains::Segment segment{{static_cast<float>(from.x), static_cast<float>(from.y),
                                             static_cast<float>(from.z), static_cast<float>(to.x),
                                             static_cast<float>(to.y), static_cast<float>(to.z)},
                                            color};
    if (!std::ranges::all_of(segment.vertices, [](float value) { return std::isfinite(value); }))
        return std::nullopt;
    return segment;
}

} // namespace

void PvOpenGLSubpixelChains::setEyeToPixels(const std::optional<PvGeMatrix3d>& eyeToPixels)
{
    m_eyeToPixels = eyeToPixels;
    updateToPixels();
}

void PvOpenGLSubpixelChains::setPlacement(const PvGeMatrix3d& streamToEye)
{
    m_streamToEye = streamToEye;
    updateToPixels();
}

void PvOpenGLSubpixelChains::updateToPixels()
{
    m_chain.reset();
    m_toPixels.reset();
    m_inPerspective.reset();
    m_lastPlaced.reset();
    if (!m_eyeToPixels)
        return;
    const PvGeMatrix3d& e = *m_eyeToPixels;
    const bool isFlat = e(3, 0) == 0 && e(3, 1) == 0 && e(3, 2) == 0 && e(3, 3) == 1 && e(0, 2) == 0 && e(1, 2) == 0;
    if (!isFlat) {
        if (const std::optional<PvGeMatrix3d> eyeToStream = m_streamToEye.tryInverse())
            m_inPerspective = InPerspective{e, m_streamToEye, *eyeToStream};
        return;
    }
    const double determinant = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
    if (!(std::abs(determinant) > kLeastDeterminant))
        return;
    const std::optional<PvGeMatrix3d> eyeToStream = m_streamToEye.tryInverse();
    if (!eyeToStream)
        return;
    ToPixels& map = m_toPixels.emplace();
    map.eyeToStream = *eyeToStream;
    map.eyeToPixels = {{{e(0, 0), e(0, 1), e(0, 3)}, {e(1, 0), e(1, 1), e(1, 3)}}};
    map.pixelsToEye = {
        {{e(1, 1) / determinant, -e(0, 1) / determinant}, {-e(1, 0) / determinant, e(0, 0) / determinant}}};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column)
            map.streamToPixels[row][column] =
                e(row, 0) * m_streamToEye(0, column) + e(row, 1) * m_streamToEye(1, column);
    }
    for (int row = 0; row < 2; ++row)
        map.streamToPixelsOffset[row] = e(row, 0) * m_streamToEye(0, 3) + e(row, 1) * m_streamToEye(1, 3) + e(row, 3);
    const auto& [backX, backY] = map.pixelsToEye;
    map.streamPerPixelX = PvGeVector3d(backX[0], backY[0], 0.0).transformBy(map.eyeToStream);
    map.streamPerPixelY = PvGeVector3d(backX[1], backY[1], 0.0).transformBy(map.eyeToStream);
    map.lineNudge = kLineNudgeAcross * map.streamPerPixelX + kLineNudgeUp * map.streamPerPixelY;
}

std::optional<PvGePoint3d> PvOpenGLSubpixelChains::InPerspective::onPicture(const PvGePoint3d& point) const
{
    const PvGePoint3d eye = streamToEye * point;
    const PvGeMatrix3d& e = eyeToPixels;
    const double divisor = e(3, 0) * eye.x + e(3, 1) * eye.y + e(3, 2) * eye.z + e(3, 3);
    if (divisor == 0)
        return std::nullopt;
    return PvGePoint3d((e(0, 0) * eye.x + e(0, 1) * eye.y + e(0, 2) * eye.z + e(0, 3)) / divisor,
                       (e(1, 0) * eye.x + e(1, 1) * eye.y + e(1, 2) * eye.z + e(1, 3)) / divisor, eye.z);
}

std::optional<PvGePoint3d> PvOpenGLSubpixelChains::InPerspective::atPixel(double x, double y, double depth) const
{
    const std::optional<PvGePoint3d> eye = pvOpenGLEyePointAtPixel(eyeToPixels, x, y, depth);
    return eye ? std::optional(eyeToStream * *eye) : std::nullopt;
}

bool PvOpenGLSubpixelChains::InPerspective::liesWithinAPixel(const Chain& chain) const
{
    // The corners of the box on the picture hold its lines, which a perspective keeps straight.
    std::array<double, 2> least{HUGE_VAL, HUGE_VAL};
    std::array<double, 2> most{-HUGE_VAL, -HUGE_VAL};
    constexpr int kCorners = 8;
    for (int corner = 0; corner < kCorners; ++corner) {
        const PvGePoint3d boxCorner(corner & 1 ? chain.high[0] : chain.low[0],
                                    corner & 2 ? chain.high[1] : chain.low[1],
                                    corner & 4 ? chain.high[2] : chain.low[2]);
        const std::optional<PvGePoint3d> at = onPicture(boxCorner);
        if (!at)
            return false;
        for (int axis = 0; axis < 2; ++axis) {
            least[std::size_t(axis)] = std::min(least[std::size_t(axis)], (*at)[axis]);
            most[std::size_t(axis)] = std::max(most[std::size_t(axis)], (*at)[axis]);
        }
    }
    return most[0] - least[0] < 1 && most[1] - least[1] < 1;
}

std::optional<PvGePoint3d> PvOpenGLSubpixelChains::onPicture(const PvGePoint3d& point) const
{
    if (m_inPerspective)
        return m_inPerspective->onPicture(point);
    const ToPixels& map = *m_toPixels;
    const auto& [toX, toY] = map.streamToPixels;
    return PvGePoint3d(toX[0] * point.x + toX[1] * point.y + toX[2] * point.z + map.streamToPixelsOffset[0],
                       toY[0] * point.x + toY[1] * point.y + toY[2] * point.z + map.streamToPixelsOffset[1], 0.0);
}

bool PvOpenGLSubpixelChains::isWithinAPixel(const Chain& chain) const
{
    if (m_inPerspective)
        return m_inPerspective->liesWithinAPixel(chain);
    // The box's extent on the picture each way, which holds the chain's, however the box is turned.
    for (const auto& row : m_toPixels->streamToPixels) {
        double extent = 0;
        for (int axis = 0; axis < 3; ++axis)
            extent += std::abs(row[axis]) * (double{chain.high[axis]} - chain.low[axis]);
        if (!(extent < 1))
            return false;
    }
    return true;
}

PvGePoint3d PvOpenGLSubpixelChains::asDrawn(const PvGePoint3d& onPicture) const
{
    if (m_inPerspective)
        return onPicture;
    return {onPicture.x + kLineNudgeAcross, onPicture.y + kLineNudgeUp, onPicture.z};
}

std::optional<PvOpenGLSubpixelChains::Segment>
PvOpenGLSubpixelChains::lighting(const PvGePoint3d& point, const PvGePoint3d& onPicture, std::uint32_t color) const
{
    const Pixel pixel = pixelHolding(onPicture);
    const double middleX = pixel.middleX();
    const double middleY = pixel.middleY();
    if (!m_inPerspective) {
        // The run moves it a little across and down, as it moves every line.
        const ToPixels& map = *m_toPixels;
        const PvGePoint3d from =
            point + map.streamPerPixelX * (middleX - onPicture.x) + map.streamPerPixelY * (middleY - onPicture.y);
        return segmentOf(from, from + map.streamPerPixelX, color);
    }
    // A perspective view moves no line: from as near the pixel's middle as a parallel view moves it to as far from the
    // next one's, at the depth of the point.
    const double x = middleX + kLineNudgeAcross;
    const double y = middleY + kLineNudgeUp;
    const std::optional<PvGePoint3d> from = m_inPerspective->atPixel(x, y, onPicture.z);
    const std::optional<PvGePoint3d> to = m_inPerspective->atPixel(x + 1, y, onPicture.z);
    if (!from || !to)
        return std::nullopt;
    return segmentOf(*from, *to, color);
}

void PvOpenGLSubpixelChains::light(std::vector<LitPixel>& lit, const PvGePoint3d& point, std::uint32_t color) const
{
    const std::optional<PvGePoint3d> at = onPicture(point);
    if (!at)
        return;
    const Pixel pixel = pixelHolding(*at);
    if (std::ranges::any_of(lit, [&](const LitPixel& other) { return other.pixel == pixel; }))
        return;
    if (const std::optional<Segment> segment = lighting(point, *at, color))
        lit.push_back({pixel, *segment});
}

void PvOpenGLSubpixelChains::noteCorner(const float* before, const float* corner, const float* end)
{
    if (!isOn())
        return;
    const PvGePoint3d cornerPoint = pointAt(corner);
    const std::optional<PvGePoint3d> at = onPicture(cornerPoint);
    if (!at)
        return;
    // A segment that leaves a vertex within the diamond inscribed in its pixel lights that pixel; one that ends there
    // does not, nor one that passes the diamond by. Where OpenGL may light it or not, it is lit here as it should be.
    const Pixel pixel = pixelHolding(*at);
    const PvGePoint3d drawn = asDrawn(*at);
    if (isLitLeaving(drawn, pixel))
        return;
    if (!liesWithinDiamond(drawn, pixel)) {
        const std::optional<PvGePoint3d> beforeAt = onPicture(pointAt(before));
        const std::optional<PvGePoint3d> afterAt = onPicture(pointAt(end));
        if (!beforeAt || !afterAt || !turnsAtCorner(*beforeAt, *at, *afterAt))
            return;
        if (crossesDiamond(drawn, asDrawn(*beforeAt), pixel) || crossesDiamond(drawn, asDrawn(*afterAt), pixel))
            return;
    }
    // Corners in one pixel one after another light it once.
    if (!m_corners.empty() && m_corners.back().pixel == pixel)
        return;
    if (const std::optional<Segment> segment = lighting(cornerPoint, *at, m_chain->color))
        m_corners.push_back({pixel, *segment});
}

void PvOpenGLSubpixelChains::keepPending(const float* vertex)
{
    m_pending.push_back({vertex[0], vertex[1], vertex[2]});
    const std::size_t count = m_pending.size();
    // A power of two: the chain is measured as often as the count of its vertices doubles.
    if ((count & (count - 1)) == 0 && isOn() && !isWithinAPixel(*m_chain))
        noteCornersOfPending();
}

void PvOpenGLSubpixelChains::noteCornersOfPending()
{
    for (std::size_t at = 2; at < m_pending.size(); ++at)
        noteCorner(m_pending[at - 2].data(), m_pending[at - 1].data(), m_pending[at].data());
    m_pending.clear();
    m_chain->areCornersNoted = true;
}

std::span<const PvOpenGLSubpixelChains::Segment> PvOpenGLSubpixelChains::close()
{
    m_lit.clear();
    if (!m_chain || !isOn()) {
        forget();
        return {};
    }
    // Each pixel once: that of its middle where it lies within a pixel each way, else those of its corners and ends.
    const bool isWithin = isWithinAPixel(*m_chain);
    if (!isWithin && !m_chain->areCornersNoted)
        noteCornersOfPending();
    const Chain chain = *std::exchange(m_chain, std::nullopt);
    m_pending.clear();
    std::vector<LitPixel>& lit = m_corners;
    if (isWithin) {
        lit.clear();
        light(lit, pointAt(chain.low.data()) + (pointAt(chain.high.data()) - pointAt(chain.low.data())) / 2,
              chain.color);
    } else {
        light(lit, pointAt(chain.last.data()), chain.color);
        // A chain that leaves the pixel where it starts from within the diamond inscribed in it lights that pixel.
        const PvGePoint3d first = pointAt(chain.first.data());
        if (const std::optional<PvGePoint3d> at = onPicture(first);
            !at || !isLitLeaving(asDrawn(*at), pixelHolding(*at)))
            light(lit, first, chain.color);
    }
    for (const LitPixel& pixel : lit)
        m_lit.push_back(pixel.segment);
    lit.clear();
    return m_lit;
}

std::optional<std::array<float, 3>> PvOpenGLSubpixelChains::middleOfPixelAt(const float* point) const
{
    if (!isOn())
        return std::nullopt;
    const PvGePoint3d at = pointAt(point);
    const std::optional<PvGePoint3d> onPicture = this->onPicture(at);
    if (!onPicture)
        return std::nullopt;
    // Where the segment that lights that pixel starts.
    const std::optional<Segment> lit = lighting(at, *onPicture, 0);
    if (!lit)
        return std::nullopt;
    return std::array{lit->vertices[0], lit->vertices[1], lit->vertices[2]};
}

void PvOpenGLSubpixelChains::reachPastPixel(const float* from, float* end) const
{
    if (!isOn())
        return;
    const PvGePoint3d last = pointAt(end);
    const PvGeVector3d back = pointAt(from) - last;
    const std::optional<PvGePoint3d> lastOnPicture = onPicture(last);
    const std::optional<PvGePoint3d> startOnPicture = onPicture(last + back);
    if (!lastOnPicture || !startOnPicture)
        return;
    // How the end moves on the picture as it moves along the segment, measured over its last pixel or so: a
    // perspective changes that along the segment.
    const double pixels = std::hypot(lastOnPicture->x - startOnPicture->x, lastOnPicture->y - startOnPicture->y);
    const double share = std::min(1.0, 1.0 / std::max(pixels, kLeastSpan));
    const std::optional<PvGePoint3d> nearOnPicture = onPicture(last + back * share);
    if (!nearOnPicture)
        return;
    const PvGeVector3d perShare = (*lastOnPicture - *nearOnPicture) / share;
    // Along the axis that the segment runs most along, as OpenGL steps it, to the edge of the pixel ahead.
    const int axis = std::abs(perShare.x) >= std::abs(perShare.y) ? 0 : 1;
    const double along = perShare[axis];
    if (!(std::abs(along) > kLeastSpan))
        return;
    const double inPixel = (*lastOnPicture)[axis] - std::floor((*lastOnPicture)[axis]);
    const double toEdge = (along > 0 ? 1 - inPixel : inPixel) + kPastPixelEdge;
    const PvGePoint3d moved = last - back * (toEdge / std::abs(along));
    if (!std::isfinite(moved.x) || !std::isfinite(moved.y) || !std::isfinite(moved.z))
        return;
    end[0] = static_cast<float>(moved.x);
    end[1] = static_cast<float>(moved.y);
    end[2] = static_cast<float>(moved.z);
}

void PvOpenGLSubpixelChains::placeOnSubpixels(std::span<float> vertices)
{
    if (!m_toPixels)
        return;
    constexpr double kSubpixels = 256;
    const ToPixels& map = *m_toPixels;
    for (std::size_t at = 0; at + 3 <= vertices.size(); at += 3) {
        float* const vertex = vertices.data() + at;
        const std::array<float, 3> given{vertex[0], vertex[1], vertex[2]};
        // Bit for bit, as the place is a function of the bits.
        if (m_lastPlaced && std::memcmp(given.data(), m_lastPlaced->given.data(), sizeof given) == 0) {
            std::ranges::copy(m_lastPlaced->placed, vertex);
            continue;
        }
        const PvGePoint3d point = pointAt(vertex);
        const PvGePoint3d onPicture = *this->onPicture(point);
        const double acrossBy = std::round(onPicture.x * kSubpixels) / kSubpixels - onPicture.x;
        const double upBy = std::round(onPicture.y * kSubpixels) / kSubpixels - onPicture.y;
        const PvGePoint3d placed = point + map.streamPerPixelX * acrossBy + map.streamPerPixelY * upBy;
        if (std::isfinite(placed.x) && std::isfinite(placed.y) && std::isfinite(placed.z)) {
            vertex[0] = static_cast<float>(placed.x);
            vertex[1] = static_cast<float>(placed.y);
            vertex[2] = static_cast<float>(placed.z);
        }
        m_lastPlaced = PlacedVertex{given, {vertex[0], vertex[1], vertex[2]}};
    }
}
