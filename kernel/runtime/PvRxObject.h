/// The counted base of whatever is shared or looked up by class at run time, and the casts between such classes.
#pragma once

#include "kernel/runtime/PvRxClass.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <atomic>

/// Opens the body of a class derived from PvRxObject, and leaves the access public. A class without it counts as its
/// parent and cannot be the target of a cast.
#define PV_DECLARE_CLASS(Class, Parent) \
public: \
    using DescribedClass = Class; \
    using ParentClass = Parent; \
    static const PvRxClass s_class; \
    static constexpr const PvRxClass* classDescriptor() noexcept \
    { \
        return &s_class; \
    } \
    const PvRxClass* rxClass() const override \
    { \
        return &s_class; \
    } \
    static_assert(true)

/// Defines the descriptor, in the class's source file. What follows the class are members of PvRxClassInfo, in order:
///
///     PV_DEFINE_CLASS(PvGiXform);
///     PV_DEFINE_CLASS(PvDbLine, .name = u"AcDbLine", .dxfName = u"LINE", .appName = kCoreAppName, .dwgType = 19,
///                     .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
#define PV_DEFINE_CLASS(Class, ...) \
    constinit const PvRxClass Class::s_class = pvDescribeClass<Class>(u"" #Class, PvRxClassInfo{__VA_ARGS__})

/// An object is born with one reference. pvCreate hands that to a PvSmartPtr; a local, member or static object keeps
/// it, so pointers to it never delete it (and must not outlive it). A class derives from PvRxObject once only.
class PvRxObject
{
public:
    using DescribedClass = PvRxObject;
    static const PvRxClass s_class;
    static constexpr const PvRxClass* classDescriptor() noexcept { return &s_class; }

    virtual ~PvRxObject() = default;

    virtual const PvRxClass* rxClass() const { return &s_class; }

    /// Whether the object is of the class or of one derived from it.
    bool isKindOf(const PvRxClass* base) const noexcept { return rxClass()->isDerivedFrom(base); }

    template <class T>
    bool isKindOf() const noexcept
    {
        static_assert(std::is_same_v<typename T::DescribedClass, std::remove_const_t<T>>, "T lacks PV_DECLARE_CLASS");
        return isKindOf(T::classDescriptor());
    }

    /// The object itself if it is of that class, else the nearest protocol extension of that class, else null.
    PvRxObject* queryInterface(const PvRxClass* protocol) const noexcept;

    /// A new object of the same class, filled by copyFrom. NotApplicable if the class cannot be created.
    virtual PvSmartPtr<PvRxObject> clone() const;
    /// NotApplicable unless a class overrides it.
    virtual void copyFrom(const PvRxObject& source);

    int numRefs() const noexcept { return m_references.load(std::memory_order_acquire); }

protected:
    PvRxObject() = default;
    /// References belong to an object, not to its value.
    PvRxObject(const PvRxObject&) noexcept {}
    PvRxObject& operator=(const PvRxObject&) noexcept { return *this; }

    /// Asks for willRelease, which costs other classes nothing.
    void watchReleases() noexcept { m_watchesReleases = true; }
    /// Called before the last reference or the last but one goes: `references` is 1 or 2, and includes it.
    virtual void willRelease(int /*references*/) noexcept {}

private:
    friend class PvRxReference;
    void destroy() const noexcept;

    mutable std::atomic<int> m_references = 1;
    bool m_watchesReleases = false;
};

inline void PvRxReference::retain(const PvRxObject* object) noexcept
{
    if (object)
        object->m_references.fetch_add(1, std::memory_order_relaxed);
}

inline void PvRxReference::drop(const PvRxObject* object) noexcept
{
    if (!object)
        return;
    if (object->m_watchesReleases) {
        if (const int references = object->numRefs(); references <= 2)
            const_cast<PvRxObject*>(object)->willRelease(references);
    }
    if (object->m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        object->destroy();
}

template <class T>
constexpr PvRxClass pvDescribeClass(std::u16string_view cppName, PvRxClassInfo info)
{
    static_assert(std::is_base_of_v<typename T::ParentClass, T>);
    if (info.name.empty())
        info.name = cppName;
    PvRxClass::Constructor constructor = nullptr;
    if constexpr (std::is_default_constructible_v<T>)
        constructor = []() -> PvSmartPtr<PvRxObject> { return pvCreate<T>(); };
    return PvRxClass(info, T::ParentClass::classDescriptor(), constructor);
}

/// The object as a T, or null if it is null or not a T.
template <class T>
T* pvCast(PvRxObject* object) noexcept
{
    return object && object->isKindOf<T>() ? static_cast<T*>(object) : nullptr;
}

template <class T>
const T* pvCast(const PvRxObject* object) noexcept
{
    return object && object->isKindOf<T>() ? static_cast<const T*>(object) : nullptr;
}

template <class T, class From>
auto pvCast(const PvSmartPtr<From>& object) noexcept
{
    return PvSmartPtr(pvCast<T>(object.get()));
}

/// Moves the reference into the result if the cast succeeds.
template <class T, class From>
auto pvCast(PvSmartPtr<From>&& object) noexcept
{
    auto* result = pvCast<T>(object.get());
    if (result)
        object.abandon();
    return decltype(PvSmartPtr(result))::adopt(result);
}

[[noreturn]] void pvThrowNotThatKindOfClass(const PvRxObject& object, const PvRxClass* expected);

/// Like pvCast, but throws NotThatKindOfClass for an object that is not a T. Null stays null.
template <class T, class Pointer>
auto pvStrictCast(const Pointer& object)
{
    auto result = pvCast<T>(object);
    if (object && !result)
        pvThrowNotThatKindOfClass(*object, T::classDescriptor());
    return result;
}

/// The protocol extension of the object's class or of its nearest parent that has one; the object if it is a Protocol
/// itself; else null. The class keeps the extension alive.
template <class Protocol>
Protocol* pvQuery(const PvRxObject* object) noexcept
{
    static_assert(std::is_same_v<typename Protocol::DescribedClass, Protocol>, "Protocol lacks PV_DECLARE_CLASS");
    return object ? static_cast<Protocol*>(object->queryInterface(Protocol::classDescriptor())) : nullptr;
}
