/// The classes that can be found by name. Casts and pvCreate need no registration; names in files do.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"
#include "kernel/runtime/threads/PvMutexAux.h"

#include <unordered_map>

/// Each folder offers its classes as a PvRxClassList, which its module adds as it starts and removes as it stops.
class PvRxClassDictionary
{
public:
    /// ExtendedError when a name is taken. A list is added whole or not at all.
    void add(const PvRxClass* descriptor);
    void add(PvRxClassList descriptors);
    /// NotInitializedYet for a class that is not registered.
    void remove(const PvRxClass* descriptor);
    void remove(PvRxClassList descriptors);

    /// By exact name; null when there is none.
    const PvRxClass* getAt(PvStringView name) const;
    bool has(PvStringView name) const { return getAt(name) != nullptr; }
    /// In the order of registration.
    PvArray<const PvRxClass*> classes() const;

private:
    PvArray<const PvRxClass*> m_classes;
    std::unordered_map<PvStringView, const PvRxClass*> m_byName;
    mutable PvMutexAux m_mutex;
};

PvRxClassDictionary& pvClassDictionary();

[[noreturn]] void pvThrowNotRegistered();
[[noreturn]] void pvThrowNotThatKind(const PvRxClass* actual, const PvRxClass* expected);

/// Null when no class has that name, or when the class cannot be created.
PvSmartPtr<PvRxObject> pvCreateObjectByName(PvStringView className);

/// An object of the class registered under the name, which must be a T: NotInitializedYet when no class has the
/// name, NotThatKindOfClass when the class makes something else.
template <class T>
PvSmartPtr<T> pvCreateRegistered(PvStringView className)
{
    const PvRxClass* const registered = pvClassDictionary().getAt(className);
    if (!registered)
        pvThrowNotRegistered();
    const PvSmartPtr<PvRxObject> made = registered->create();
    T* const object = pvCast<T>(made.get());
    if (!object)
        pvThrowNotThatKind(made ? made->rxClass() : registered, T::classDescriptor());
    return PvSmartPtr<T>(object);
}
