#include "kernel/gi/conveyor/PvGiPartBoxes.h"

#include <limits>

namespace {

double sizeOf(const PvGeExtents3d& box)
{
    return box.diagonal().length();
}

PvGeExtents3d joined(PvGeExtents3d one, const PvGeExtents3d& other)
{
    one.addExt(other);
    return one;
}

} // namespace

/// The box joins the box that grows least by it, or stands apart while the two boxes that grow least by one another
/// join.
void PvGiPartBoxes::add(const PvGeExtents3d& box)
{
    if (m_most == 0 || !box.isValidExtents())
        return;
    if (m_boxes.size() < m_most) {
        m_boxes.push_back(box);
        return;
    }
    std::size_t into = 0;
    double intoGrowth = std::numeric_limits<double>::infinity();
    for (std::size_t part = 0; part < m_boxes.size(); ++part) {
        const double growth = sizeOf(joined(m_boxes[part], box)) - sizeOf(m_boxes[part]);
        if (growth < intoGrowth) {
            intoGrowth = growth;
            into = part;
        }
    }
    std::size_t first = 0;
    std::size_t second = 0;
    double pairGrowth = std::numeric_limits<double>::infinity();
    for (std::size_t one = 0; one < m_boxes.size(); ++one) {
        for (std::size_t other = one + 1; other < m_boxes.size(); ++other) {
            const double growth = sizeOf(joined(m_boxes[one], m_boxes[other])) - sizeOf(m_boxes[one]) -
                                  sizeOf(m_boxes[other]) + sizeOf(box);
            if (growth < pairGrowth) {
                pairGrowth = growth;
                first = one;
                second = other;
            }
        }
    }
    if (pairGrowth < intoGrowth) {
        m_boxes[first].addExt(m_boxes[second]);
        m_boxes[second] = box;
    } else {
        m_boxes[into].addExt(box);
    }
}

void PvGiPartBoxes::add(std::span<const PvGeExtents3d> boxes)
{
    for (const PvGeExtents3d& box : boxes)
        add(box);
}
