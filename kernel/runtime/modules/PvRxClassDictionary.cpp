#include "kernel/runtime/modules/PvRxClassDictionary.h"

#include "kernel/runtime/PvError.h"

void PvRxClassDictionary::add(const PvRxClass* descriptor)
{
    add(PvRxClassList(&descriptor, 1));
}

void PvRxClassDictionary::add(PvRxClassList descriptors)
{
    const PvMutexAuxLock lock(m_mutex);
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        if (!m_byName.emplace(descriptors[i]->name(), descriptors[i]).second) {
            remove(descriptors.first(i));
            throw PvError(pvFormat(u"Class %ls is already registered", descriptors[i]->name()));
        }
        m_classes.push_back(descriptors[i]);
    }
}

void PvRxClassDictionary::remove(const PvRxClass* descriptor)
{
    const PvMutexAuxLock lock(m_mutex);
    if (!m_classes.remove(descriptor))
        throw PvError(PvResult::NotInitializedYet);
    m_byName.erase(descriptor->name());
}

void PvRxClassDictionary::remove(PvRxClassList descriptors)
{
    for (const PvRxClass* descriptor : descriptors)
        remove(descriptor);
}

const PvRxClass* PvRxClassDictionary::getAt(PvStringView name) const
{
    const PvMutexAuxLock lock(m_mutex);
    const auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : found->second;
}

PvArray<const PvRxClass*> PvRxClassDictionary::classes() const
{
    const PvMutexAuxLock lock(m_mutex);
    return m_classes;
}

PvRxClassDictionary& pvClassDictionary()
{
    static PvRxClassDictionary dictionary;
    return dictionary;
}

PvSmartPtr<PvRxObject> pvCreateObjectByName(PvStringView className)
{
    const PvRxClass* descriptor = pvClassDictionary().getAt(className);
    return descriptor ? descriptor->create() : nullptr;
}

void pvThrowNotRegistered()
{
    throw PvError(PvResult::NotInitializedYet);
}

void pvThrowNotThatKind(const PvRxClass* actual, const PvRxClass* expected)
{
    throw PvError_NotThatKindOfClass(actual, expected);
}
