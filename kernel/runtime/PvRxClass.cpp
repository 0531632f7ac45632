#include "kernel/runtime/PvRxClass.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxObject.h"

#include <memory>

struct PvRxClass::Extension {
    const PvRxClass* protocol;
    PvSmartPtr<PvRxObject> object;
    Extension* next;
};

PvSmartPtr<PvRxObject> PvRxClass::create() const
{
    return m_constructor ? m_constructor() : nullptr;
}

PvSmartPtr<PvRxObject> PvRxClass::addExtension(const PvRxClass* protocol, PvSmartPtr<PvRxObject> extension) const
{
    if (!extension)
        throw PvError(PvResult::NullObjectPointer);
    if (!extension->isKindOf(protocol))
        pvThrowNotThatKindOfClass(*extension, protocol);

    auto added = std::make_unique<Extension>(Extension{protocol, std::move(extension), nullptr});
    PvSmartPtr<PvRxObject> replaced = removeExtension(protocol);
    added->next = m_extensions;
    m_extensions = added.release();
    return replaced;
}

PvSmartPtr<PvRxObject> PvRxClass::removeExtension(const PvRxClass* protocol) const
{
    for (Extension** link = &m_extensions; *link; link = &(*link)->next) {
        if ((*link)->protocol == protocol) {
            const std::unique_ptr<Extension> removed(*link);
            *link = removed->next;
            return removed->object;
        }
    }
    return nullptr;
}

PvRxObject* PvRxClass::getExtension(const PvRxClass* protocol) const noexcept
{
    for (const Extension* extension = m_extensions; extension; extension = extension->next) {
        if (extension->protocol == protocol)
            return extension->object.get();
    }
    return nullptr;
}
