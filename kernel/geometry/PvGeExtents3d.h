/// An axis-aligned box in space that grows by points and boxes.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGePoint3d.h"

/// A coordinate of this magnitude or more places nothing that a picture can show: the corners of an empty box lie
/// there, and so do the numbers of damaged files, which readers clamp to 1e100.
inline constexpr double kPvCoordinateLimit = kPvEmptyExtent;

/// Starts empty, that is, invalid: with its minimum above its maximum.
class PvGeExtents3d
{
public:
    constexpr PvGeExtents3d() = default;
    /// Takes the corners as they are; see comparingSet.
    constexpr PvGeExtents3d(const PvGePoint3d& min, const PvGePoint3d& max) : m_min(min), m_max(max) {}

    constexpr const PvGePoint3d& minPoint() const { return m_min; }
    constexpr const PvGePoint3d& maxPoint() const { return m_max; }
    constexpr PvGePoint3d center() const { return pvMidpoint(m_min, m_max); }
    constexpr PvGeVector3d diagonal() const { return m_max - m_min; }
    constexpr bool isValidExtents() const { return m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z; }
    /// Valid, with every coordinate finite and below the coordinate limit: a box that may size a picture. What is
    /// measured beyond it stays out of every extent that sums boxes.
    bool isWithinCoordinateLimit() const;

    constexpr void set(const PvGePoint3d& min, const PvGePoint3d& max) { *this = {min, max}; }
    /// From two opposite corners in any order.
    constexpr void comparingSet(const PvGePoint3d& a, const PvGePoint3d& b)
    {
        set(a, a);
        addPoint(b);
    }

    constexpr void addPoint(const PvGePoint3d& p)
    {
        if (!isValidExtents())
            return set(p, p);
        m_min = {std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z)};
        m_max = {std::max(m_max.x, p.x), std::max(m_max.y, p.y), std::max(m_max.z, p.z)};
    }
    void addPoints(std::span<const PvGePoint3d> points);
    /// An invalid box adds nothing.
    void addExt(const PvGeExtents3d& other);
    /// Sweeps a valid box along the vector.
    void expandBy(const PvGeVector3d& v);
    /// Becomes the box of its transformed corners. An invalid box stays so.
    void transformBy(const PvGeMatrix3d& matrix);

    bool contains(const PvGePoint3d& p, const PvGeTolerance& tol = {}) const;
    bool contains(const PvGeExtents3d& other, const PvGeTolerance& tol = {}) const;
    bool isDisjoint(const PvGeExtents3d& other, const PvGeTolerance& tol = {}) const;
    /// The common part; invalid when there is none.
    [[nodiscard]] PvGeExtents3d intersectWith(const PvGeExtents3d& other) const;
    constexpr PvGeExtents2d convert2d() const { return {m_min.convert2d(), m_max.convert2d()}; }

    /// Within the default tolerance.
    constexpr bool operator==(const PvGeExtents3d&) const = default;

private:
    PvGePoint3d m_min{kPvEmptyExtent, kPvEmptyExtent, kPvEmptyExtent};
    PvGePoint3d m_max{-kPvEmptyExtent, -kPvEmptyExtent, -kPvEmptyExtent};
};
