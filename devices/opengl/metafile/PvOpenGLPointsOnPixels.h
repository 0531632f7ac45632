/// Places thin points where the other devices light them. OpenGL lights the pixel whose square holds a point, its
/// rows counted up: a point on the edge between two rows lights the one above, where GDI and the software device,
/// whose rows run down, light the one below. Each point is drawn at the middle of the pixel that holds it as they
/// round it, in the eye space of the view, so that it lights that pixel however the stream was placed, recorded of its
/// own or in a block's recording placed turned, mirrored or flattened.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvArray.h"

#include <array>
#include <cmath>
#include <optional>
#include <span>

/// The lower left corner of the pixel that holds a point of the picture, in pixels from the picture's lower left, as
/// the other devices round it: a point on the edge between two pixels lies in the one to the right, or the one below.
/// The floats of a stream place a point within a thousandth of a pixel of where it lies, on the largest framebuffer, so
/// that a point recorded on an edge lies on it as well however the stream is placed.
inline std::array<double, 2> pvOpenGLPixelHolding(double x, double y)
{
    constexpr double kOnEdge = 1.0 / 1024;
    return {std::floor(x + kOnEdge), std::ceil(y - kOnEdge) - 1};
}

/// The point of the eye at `depth` that falls on (x, y) of the picture, through the map from the eye to the pixels of
/// a parallel or a perspective view; none where the eye's x and y fall on one line at that depth.
std::optional<PvGePoint3d> pvOpenGLEyePointAtPixel(const PvGeMatrix3d& eyeToPixels, double x, double y, double depth);

class PvOpenGLPointsOnPixels
{
public:
    /// From the eye space of the view to the pixels of its framebuffer, which cover a unit square each from the lower
    /// left, as a parallel or a perspective view places them; none leaves points where they lie.
    void setEyeToPixels(const std::optional<PvGeMatrix3d>& eyeToPixels) { m_eyeToPixels = eyeToPixels; }
    /// What takes the points that follow to the eye space of the view, as OpenGL's model-view matrix does.
    void setPlacement(const PvGeMatrix3d& streamToEye) { m_streamToEye = streamToEye; }
    bool isOn() const { return m_eyeToPixels.has_value(); }

    /// The points of the stream, three floats each, in the eye space, each at the middle of the pixel that holds it at
    /// its depth there; one that no pixel shows, or that is no number, as it lies in the eye. Valid until the next.
    std::span<const float> inEye(std::span<const float> points);

private:
    std::optional<PvGeMatrix3d> m_eyeToPixels;
    PvGeMatrix3d m_streamToEye;
    PvArray<float> m_inEye;
};
