/// The results of meeting an arc with a line, a plane or another arc.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"

#include <array>
#include <cstddef>

/// None, one or two results, held without allocation.
template <class T>
class PvGeIntersections
{
public:
    PvGeIntersections() = default;
    explicit PvGeIntersections(const T& only) : m_items{only}, m_size(1) {}
    PvGeIntersections(const T& first, const T& second) : m_items{first, second}, m_size(2) {}

    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    const T& operator[](std::size_t index) const { return m_items[index]; }
    const T* begin() const { return m_items.data(); }
    const T* end() const { return m_items.data() + m_size; }

    void push_back(const T& item) { m_items.at(m_size++) = item; }

    /// Those that pass the test, in order.
    template <class Test>
    [[nodiscard]] PvGeIntersections where(Test test) const
    {
        PvGeIntersections kept;
        for (const T& item : *this) {
            if (test(item))
                kept.push_back(item);
        }
        return kept;
    }

private:
    std::array<T, 2> m_items{};
    std::size_t m_size = 0;
};

/// A point of a curve and its counterpart on another entity.
struct PvGePointPair3d {
    PvGePoint3d onThis, onOther;
};
