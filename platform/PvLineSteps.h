/// The pixels of a one-pixel line, as every raster device steps it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

/// A line from one pixel to another, walked as the Bresenham walk steps: along the major axis at every step, and
/// across it where the error term is above 0, so that a line half way between two pixels keeps to the side of its
/// start. Step 0 is the start's pixel and step `major` the end's. Counted in 64 bits: the devices put positions within
/// 2^30 of their pictures, and the differences and the products below reach past 32 bits.
class PvLineSteps
{
public:
    PvLineSteps(std::int64_t fromX, std::int64_t fromY, std::int64_t toX, std::int64_t toY)
        : m_fromX(fromX), m_fromY(fromY), m_stepX(toX >= fromX ? 1 : -1), m_stepY(toY >= fromY ? 1 : -1)
    {
        const std::int64_t dx = std::abs(toX - fromX);
        const std::int64_t dy = std::abs(toY - fromY);
        m_alongX = dx >= dy;
        m_major = m_alongX ? dx : dy;
        m_minor = m_alongX ? dy : dx;
    }

    bool alongX() const { return m_alongX; }
    /// How many steps lead from the start's pixel to the end's.
    std::int64_t major() const { return m_major; }
    /// Whether the walk goes up its major axis.
    bool forward() const { return (m_alongX ? m_stepX : m_stepY) > 0; }
    /// The start's place on the major axis.
    std::int64_t start() const { return m_alongX ? m_fromX : m_fromY; }

    /// Calls `visit(x, y)` for the pixels of steps `first` up to `end`, not included. The steps before `first` are
    /// skipped, not walked: a line that runs far beyond what is drawn costs only the pixels that it may light.
    template <class Visit>
    void visit(std::int64_t first, std::int64_t end, Visit&& visit) const
    {
        first = std::max<std::int64_t>(first, 0);
        end = std::min(end, m_major + 1);
        if (first >= end)
            return;
        if (m_major == 0)
            return visit(m_fromX, m_fromY);
        // Before step k the walk has stepped across (2 k minor + major - 1) / (2 major) times, rounded down, and its
        // error term, 2 (k + 1) minor - major less 2 major for each of those steps, follows from the remainder.
        const auto walked = static_cast<std::uint64_t>(first) * static_cast<std::uint64_t>(2 * m_minor) +
                            static_cast<std::uint64_t>(m_major - 1);
        const auto twiceMajor = static_cast<std::uint64_t>(2 * m_major);
        const auto across = static_cast<std::int64_t>(walked / twiceMajor);
        std::int64_t error = static_cast<std::int64_t>(walked % twiceMajor) + 2 * m_minor - 2 * m_major + 1;
        std::int64_t x = m_fromX + m_stepX * (m_alongX ? first : across);
        std::int64_t y = m_fromY + m_stepY * (m_alongX ? across : first);
        for (std::int64_t step = first; step < end; ++step) {
            visit(x, y);
            if (error > 0) {
                x += m_stepX;
                y += m_stepY;
                error += 2 * (m_minor - m_major);
            } else {
                if (m_alongX)
                    x += m_stepX;
                else
                    y += m_stepY;
                error += 2 * m_minor;
            }
        }
    }

private:
    std::int64_t m_fromX;
    std::int64_t m_fromY;
    int m_stepX;
    int m_stepY;
    bool m_alongX = true;
    std::int64_t m_major = 0;
    std::int64_t m_minor = 0;
};
