/// When a shape lies so far from the origin of its coordinates that they lose digits of the shape itself.
#pragma once

/// A shape farther from the origin than this many times its own size is drawn about a point of its own. Nearer, its
/// coordinates lose at most a 2^-42 share of its size, which shows in no picture.
inline constexpr double kPvGeFarFromOriginSizes = 1 << 10;

/// Whether a shape `size` across whose coordinates reach `reach` from the origin lies that far out.
constexpr bool pvGeIsFarFromOrigin(double reach, double size)
{
    return reach > kPvGeFarFromOriginSizes * size;
}
