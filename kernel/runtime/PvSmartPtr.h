/// A counted reference to a PvRxObject.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

class PvRxObject;

/// The part of a reference that does not depend on the class. PvRxObject.h defines retain and drop.
class PvRxReference
{
protected:
    static inline void retain(const PvRxObject* object) noexcept;
    static inline void drop(const PvRxObject* object) noexcept;
};

/// It may be declared, copied and destroyed where T is only forward-declared.
template <class T>
class PvSmartPtr : private PvRxReference
{
public:
    constexpr PvSmartPtr() noexcept = default;
    constexpr PvSmartPtr(std::nullptr_t) noexcept {}
    PvSmartPtr(T* object) noexcept : m_object(object) { retain(m_object); }
    PvSmartPtr(const PvSmartPtr& other) noexcept : m_object(other.m_object) { retain(m_object); }
    PvSmartPtr(PvSmartPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}

    template <class Derived>
    requires std::is_convertible_v<Derived*, T*> PvSmartPtr(PvSmartPtr<Derived> other)
    noexcept : m_object(std::exchange(other.m_object, nullptr)) {}

    ~PvSmartPtr() { drop(m_object); }

    /// Takes the new reference before it lets go of the old one, so `p = p->next` is safe.
    PvSmartPtr& operator=(PvSmartPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    /// Takes over the reference that a new object is born with.
    static PvSmartPtr adopt(T* object) noexcept
    {
        PvSmartPtr pointer;
        pointer.m_object = object;
        return pointer;
    }

    /// Becomes null without giving the reference up, for another pointer to adopt.
    void abandon() noexcept { m_object = nullptr; }

    T* get() const noexcept { return static_cast<T*>(const_cast<PvRxObject*>(m_object)); }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    void reset() noexcept { drop(std::exchange(m_object, nullptr)); }

    bool operator==(const PvRxObject* object) const noexcept { return m_object == object; }

    template <class Other>
    bool operator==(const PvSmartPtr<Other>& other) const noexcept
    {
        return m_object == other.m_object;
    }

private:
    template <class>
    friend class PvSmartPtr;

    const PvRxObject* m_object = nullptr;
};

/// A new object on the heap.
template <class T, class... Arguments>
PvSmartPtr<T> pvCreate(Arguments&&... arguments)
{
    return PvSmartPtr<T>::adopt(new T(std::forward<Arguments>(arguments)...));
}

// Each of the two needs the other, so either header gives both.
#include "kernel/runtime/PvRxObject.h"
