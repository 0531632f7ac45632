/// A few boxes that together cover what was measured, each of what lies close together.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/runtime/PvArray.h"

#include <cstddef>
#include <span>

/// At most `most` boxes, each the box of those added that lie close to one another, so that what lies far from the
/// rest, such as a stray line a billion units off, keeps a box of its own: of the ways to keep them as few, each box
/// added takes the one whose boxes are the smallest in all. None are kept while `most` is 0.
class PvGiPartBoxes
{
public:
    explicit PvGiPartBoxes(std::size_t most = 0) : m_most(most) {}

    /// Forgets the boxes.
    void keepAtMost(std::size_t most)
    {
        m_most = most;
        m_boxes.clear();
    }
    std::size_t most() const { return m_most; }
    /// A box that is not valid adds nothing.
    void add(const PvGeExtents3d& box);
    void add(std::span<const PvGeExtents3d> boxes);
    void clear() { m_boxes.clear(); }
    const PvArray<PvGeExtents3d>& boxes() const { return m_boxes; }
    bool empty() const { return m_boxes.empty(); }

private:
    std::size_t m_most;
    PvArray<PvGeExtents3d> m_boxes;
};
