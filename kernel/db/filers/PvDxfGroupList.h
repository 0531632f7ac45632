/// The groups of one record, as a DXF filer indexes them.
#pragma once

#include "kernel/db/filers/PvDxfGroup.h"

#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

/// A vector of groups that grows through `realloc`. A polyline of ten million vertices is one record of twenty
/// million groups: a vector would copy them to each larger block and touch every page of it anew, which costs more
/// than reading them, where the C library moves a large block's pages to its new place without copying a byte.
class PvDxfGroupList
{
public:
    using value_type = PvDxfGroup;
    using iterator = PvDxfGroup*;
    using const_iterator = const PvDxfGroup*;
    using reverse_iterator = std::reverse_iterator<iterator>;

    PvDxfGroupList() = default;
    PvDxfGroupList(const PvDxfGroupList&) = delete;
    PvDxfGroupList& operator=(const PvDxfGroupList&) = delete;
    ~PvDxfGroupList() { std::free(m_groups); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    PvDxfGroup& operator[](std::size_t index) { return m_groups[index]; }
    const PvDxfGroup& operator[](std::size_t index) const { return m_groups[index]; }
    PvDxfGroup& back() { return m_groups[m_size - 1]; }

    iterator begin() { return m_groups; }
    iterator end() { return m_groups + m_size; }
    const_iterator begin() const { return m_groups; }
    const_iterator end() const { return m_groups + m_size; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }

    void push_back(const PvDxfGroup& group)
    {
        if (m_size == m_capacity) [[unlikely]]
            grow();
        std::construct_at(m_groups + m_size, group);
        ++m_size;
    }
    void clear() { m_size = 0; }
    /// The groups of another list, which may not be this one.
    void assign(const_iterator first, const_iterator last)
    {
        clear();
        for (; first != last; ++first)
            push_back(*first);
    }
    void swap(PvDxfGroupList& other) noexcept
    {
        std::swap(m_groups, other.m_groups);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    static_assert(std::is_trivially_copyable_v<PvDxfGroup>, "groups move with the bytes of their block");
    static constexpr std::size_t kFirstCapacity = 64;

    /// Twice the room; throws std::bad_alloc, and then keeps the groups where they are.
    void grow()
    {
        const std::size_t capacity = m_capacity == 0 ? kFirstCapacity : 2 * m_capacity;
        void* const groups = std::realloc(m_groups, capacity * sizeof(PvDxfGroup));
        if (!groups)
            throw std::bad_alloc();
        m_groups = static_cast<PvDxfGroup*>(groups);
        m_capacity = capacity;
    }

    PvDxfGroup* m_groups = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};
