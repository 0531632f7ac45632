#include "kernel/runtime/PvRxObject.h"

#include "kernel/runtime/PvError.h"

constinit const PvRxClass PvRxObject::s_class({.name = u"PvRxObject"}, nullptr);

PvRxObject* PvRxObject::queryInterface(const PvRxClass* protocol) const noexcept
{
    for (const PvRxClass* level = rxClass(); level; level = level->parent()) {
        if (level == protocol)
            return const_cast<PvRxObject*>(this);
        if (PvRxObject* extension = level->getExtension(protocol))
            return extension;
    }
    return nullptr;
}

PvSmartPtr<PvRxObject> PvRxObject::clone() const
{
    PvSmartPtr<PvRxObject> copy = rxClass()->create();
    if (!copy)
        throw PvError(PvResult::NotApplicable);
    copy->copyFrom(*this);
    return copy;
}

void PvRxObject::copyFrom(const PvRxObject&)
{
    throw PvError(PvResult::NotApplicable);
}

void PvRxObject::destroy() const noexcept
{
    // A destructor may hand out a passing reference to its object, which must not delete it a second time.
    m_references.store(1, std::memory_order_relaxed);
    delete this;
}

void pvThrowNotThatKindOfClass(const PvRxObject& object, const PvRxClass* expected)
{
    throw PvError_NotThatKindOfClass(object.rxClass(), expected);
}
