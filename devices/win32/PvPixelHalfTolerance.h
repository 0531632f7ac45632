/// How the devices that place points on their pixels themselves, in double, GDI and the bitmap device, round a
/// coordinate that lies on the boundary of two pixels.
#pragma once

/// How far short of a half a coordinate may fall and still round as the half does, in pixels. A vertex that lies on
/// the boundary of two pixels, as the middle of a fitted picture of an even size does, comes out of transforms composed
/// in another order some units in the last place apart: a block's recording played turned where the reference draws it
/// at once, the points of a circle seen edge on either side of the line that it shows as. Far less than a picture
/// shows, and far more than doubles lose across the largest canvas.
inline constexpr double kPvPixelHalfTolerance = 1e-6;
