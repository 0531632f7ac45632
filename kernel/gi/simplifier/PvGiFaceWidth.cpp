#include "kernel/gi/simplifier/PvGiFaceWidth.h"

#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"

#include <algorithm>
#include <cmath>

void PvGiFaceWidth::addLoop(std::span<const std::int32_t> corners, std::span<const PvGePoint3d> vertices)
{
    if (corners.empty())
        return;
    // From the first corner, so that a face far from the origin loses no digits.
    const PvGePoint3d& origin = pvGiEntry(vertices, corners.front());
    const auto flat = [&](std::int32_t corner) {
        const PvGeVector3d offset = pvGiEntry(vertices, corner) - origin;
        return PvGeVector2d(offset.x, offset.y);
    };
    double twiceArea = 0.0;
    PvGeVector2d previous = flat(corners.back());
    for (const std::int32_t corner : corners) {
        const PvGeVector2d current = flat(corner);
        twiceArea += previous.crossProduct(current);
        m_perimeter += (current - previous).length();
        previous = current;
    }
    const double area = std::abs(twiceArea) / 2.0;
    m_area += m_hasOuterLoop ? -area : area;
    m_hasOuterLoop = true;
}

double PvGiFaceWidth::width() const
{
    if (m_perimeter == 0.0)
        return 0.0;
    // The sides are the roots of w² - (P / 2) w + A = 0, the shorter one written so that it keeps its digits
    // when it is far shorter than the other.
    const double area = std::max(m_area, 0.0);
    const double halfPerimeter = m_perimeter / 2.0;
    const double discriminant = std::max(halfPerimeter * halfPerimeter - 4.0 * area, 0.0);
    return 2.0 * area / (halfPerimeter + std::sqrt(discriminant));
}
