/// An axis-aligned box in the plane that grows by points and boxes.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"

#include <algorithm>
#include <span>

/// The coordinate at which the drawing formats put the corners of an empty box.
inline constexpr double kPvEmptyExtent = 1e20;

/// Starts empty, that is, invalid: with its minimum above its maximum.
class PvGeExtents2d
{
public:
    constexpr PvGeExtents2d() = default;
    /// Takes the corners as they are; see comparingSet.
    constexpr PvGeExtents2d(const PvGePoint2d& min, const PvGePoint2d& max) : m_min(min), m_max(max) {}

    constexpr const PvGePoint2d& minPoint() const { return m_min; }
    constexpr const PvGePoint2d& maxPoint() const { return m_max; }
    constexpr PvGePoint2d center() const { return pvMidpoint(m_min, m_max); }
    constexpr PvGeVector2d diagonal() const { return m_max - m_min; }
    constexpr bool isValidExtents() const { return m_min.x <= m_max.x && m_min.y <= m_max.y; }

    constexpr void set(const PvGePoint2d& min, const PvGePoint2d& max) { *this = {min, max}; }
    /// From two opposite corners in any order.
    constexpr void comparingSet(const PvGePoint2d& a, const PvGePoint2d& b)
    {
        set(a, a);
        addPoint(b);
    }

    constexpr void addPoint(const PvGePoint2d& p)
    {
        if (!isValidExtents())
            return set(p, p);
        m_min = {std::min(m_min.x, p.x), std::min(m_min.y, p.y)};
        m_max = {std::max(m_max.x, p.x), std::max(m_max.y, p.y)};
    }
    void addPoints(std::span<const PvGePoint2d> points);
    /// An invalid box adds nothing.
    void addExt(const PvGeExtents2d& other);
    /// Sweeps a valid box along the vector.
    void expandBy(const PvGeVector2d& v);
    /// Becomes the box of its transformed corners. An invalid box stays so.
    void transformBy(const PvGeMatrix2d& matrix);

    bool contains(const PvGePoint2d& p, const PvGeTolerance& tol = {}) const;
    bool contains(const PvGeExtents2d& other, const PvGeTolerance& tol = {}) const;
    bool isDisjoint(const PvGeExtents2d& other, const PvGeTolerance& tol = {}) const;
    /// The common part; invalid when there is none.
    [[nodiscard]] PvGeExtents2d intersectWith(const PvGeExtents2d& other) const;

    /// Within the default tolerance.
    constexpr bool operator==(const PvGeExtents2d&) const = default;

private:
    PvGePoint2d m_min{kPvEmptyExtent, kPvEmptyExtent};
    PvGePoint2d m_max{-kPvEmptyExtent, -kPvEmptyExtent};
};
