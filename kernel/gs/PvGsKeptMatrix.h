/// A matrix that a camera works out from its own members the first time it is asked for, and keeps until they change:
/// the threads that draw one view ask for it together, and the first to come works it out for all of them.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"

#include <atomic>
#include <cstdint>
#include <thread>

class PvGsKeptMatrix
{
public:
    PvGsKeptMatrix() = default;
    /// A copy is made while no thread asks for either: it takes the matrix if the source had one.
    PvGsKeptMatrix(const PvGsKeptMatrix& other) { *this = other; }
    PvGsKeptMatrix& operator=(const PvGsKeptMatrix& other)
    {
        const bool isKnown = other.m_state.load(std::memory_order_acquire) == State::Known;
        if (isKnown)
            m_matrix = other.m_matrix;
        m_state.store(isKnown ? State::Known : State::Unknown, std::memory_order_release);
        return *this;
    }

    /// Forgets the matrix; only while no thread asks for it.
    void reset() { m_state.store(State::Unknown, std::memory_order_relaxed); }

    /// The kept matrix, or the one that `workOut` gives, kept: a thread that comes while another works it out waits
    /// for that one. Should `workOut` throw, nothing is kept, and the next to ask works it out again.
    template <typename WorkOut>
    const PvGeMatrix3d& get(WorkOut&& workOut) const
    {
        State state = m_state.load(std::memory_order_acquire);
        while (state != State::Known) {
            if (state == State::Unknown &&
                m_state.compare_exchange_weak(state, State::WorkingOut, std::memory_order_acquire)) {
                try {
                    m_matrix = workOut();
                } catch (...) {
                    m_state.store(State::Unknown, std::memory_order_release);
                    throw;
                }
                m_state.store(State::Known, std::memory_order_release);
                break;
            }
            if (state == State::WorkingOut)
                std::this_thread::yield();
            state = m_state.load(std::memory_order_acquire);
        }
        return m_matrix;
    }

private:
    enum class State : std::uint8_t {
        Unknown,
        WorkingOut,
        Known,
    };

    mutable PvGeMatrix3d m_matrix;
    mutable std::atomic<State> m_state = State::Unknown;
};
