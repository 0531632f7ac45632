/// The colours of a gradient fill: which colour each point of the hatch's plane takes.
#pragma once

#include "kernel/db/entities/hatch/PvHatchCache.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/polygons/PvGeRing.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvString.h"

#include <array>
#include <optional>

class PvCmColor;
struct PvGeTriangulation;

class PvDbHatchGradient
{
public:
    /// The values are those that the gradient names stand for.
    enum class Kind { kNone = 0, kSpherical = 1, kHemispherical = 2, kCurved = 3, kLinear = 4, kCylinder = 5 };

    struct Rgb {
        std::uint8_t red = 0, green = 0, blue = 0;
    };

    /// Nothing for a name that no gradient has, or with fewer than two colours.
    static std::optional<PvDbHatchGradient> fromHatch(PvStringView name, double angle, double shift,
                                                      std::span<const PvCmColor> colors);
    /// The kind named, after a prefix "INV" that inverts it; names are compared exactly.
    static Kind kindOf(PvStringView name, bool* inverted = nullptr);

    /// From 0 at the first colour to 1 at the second, for a point of the box that the fill covers.
    double valueAt(const PvGeExtents2d& box, const PvGePoint2d& point) const;
    PvCmEntityColor colorAt(const PvGeExtents2d& box, const PvGePoint2d& point) const;
    PvCmEntityColor firstColor() const { return interpolate(0.0); }

    /// The triangles coloured at their corners, cut smaller where the colour across an edge is not the mean of its
    /// ends, until edges are no longer than `deviation`, or than the least multiple of it by a power of two, or of a
    /// length that it cut, that keeps the shell within `limit` entries. Nothing when five entries for each entry of the
    /// triangles' own face list would take more than the limit, or the triangles uncut do.
    std::optional<PvHatchShell> shade(const PvGeTriangulation& triangles, double deviation, std::size_t limit) const
    {
        return shade(triangles, triangles.triangles.size(), deviation, limit);
    }
    /// The same for the fill of the rings, whose triangles are `fill`. Where they are many, they reach across the fill,
    /// as slivers do from corner to corner of a star, and the shading would cut every one of them where the colour
    /// bends: the rings are cut into cells first, so that the cuts grow with the cells and not with the corners, unless
    /// a cell is too tangled to cut. The limit counts the fill's own face list either way.
    std::optional<PvHatchShell> shade(std::span<const PvGeRing> rings, const PvGeTriangulation& fill, double deviation,
                                      std::size_t limit) const;

private:
    std::optional<PvHatchShell> shade(const PvGeTriangulation& triangles, std::size_t fillTriangles, double deviation,
                                      std::size_t limit) const;
    /// The shading cut down to `deviation`; nothing once it takes more than `limit` entries, and then the length of
    /// the shortest edge that it cut so far.
    std::optional<PvHatchShell> shadeWithin(const PvGeTriangulation& triangles, const PvGeExtents2d& box,
                                            double deviation, std::size_t limit, double& shortestCut) const;
    PvDbHatchGradient(Kind kind, bool inverted, double angle, double shift, Rgb first, Rgb second)
        : m_kind(kind), m_inverted(inverted), m_angle(angle), m_shift(shift), m_first(first), m_second(second)
    {}

    PvCmEntityColor interpolate(double t) const;
    /// The box in which a gradient turned by the angle is measured.
    PvGeExtents2d measuringBox(const PvGeExtents2d& box) const;

    Kind m_kind;
    bool m_inverted;
    double m_angle;
    double m_shift;
    Rgb m_first;
    Rgb m_second;
};
