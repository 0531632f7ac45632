/// Working arrays that keep their memory from one primitive to the next.
#pragma once

#include "kernel/runtime/PvArray.h"

#include <memory>

/// Each loan is an array of its own, so a stage stays sound when its consumer calls back into it.
template <class T>
class PvGiScratchPool
{
public:
    /// An empty array, for the length of a scope.
    class [[nodiscard]] Loan
    {
    public:
        explicit Loan(PvGiScratchPool& pool) : m_pool(pool), m_array(pool.next()) {}
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;
        ~Loan() { --m_pool.m_lent; }

        PvArray<T>& operator*() const { return m_array; }
        PvArray<T>* operator->() const { return &m_array; }

    private:
        PvGiScratchPool& m_pool;
        PvArray<T>& m_array;
    };

    Loan borrow() { return Loan(*this); }

private:
    PvArray<T>& next()
    {
        if (m_lent == m_arrays.size())
            m_arrays.push_back(std::make_unique<PvArray<T>>());
        PvArray<T>& array = *m_arrays[m_lent++];
        array.clear();
        return array;
    }

    std::vector<std::unique_ptr<PvArray<T>>> m_arrays;
    std::size_t m_lent = 0;
};
