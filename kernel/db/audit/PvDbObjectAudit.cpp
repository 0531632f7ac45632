// The part of PvDbObject that audits what all objects have.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbObjectExtras.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/runtime/PvMessage.h"

void PvDbObject::audit(PvDbAuditInfo& info)
{
    checkReadAccess();
    const bool wasModified = hasState(State::Modified);
    const bool wasGraphicsModified = isModifiedGraphics();
    const int errorsBefore = info.numErrors();
    if (info.fixErrors())
        checkWriteAccess();
    doAudit(info);
    // An audit that finds nothing changes nothing, the graphics included.
    if (info.numErrors() == errorsBefore) {
        setState(State::Modified, wasModified);
        setGraphicsModified(wasGraphicsModified);
    }
}

void PvDbObject::doAudit(PvDbAuditInfo& info)
{
    const auto reportInvalid = [&](PvMessage what, const PvString& name, PvMessage repair) {
        return info.report(this, pvFormatMessage(what, name), pvMessageText(PvMessage::Invalid), pvMessageText(repair));
    };

    if (const PvDbObjectId id = extensionDictionary()) {
        const PvDbObjectPtr linked = id.openObject();
        const bool isSound = pvCast<PvDbDictionary>(linked) && id != m_database->getNamedObjectsDictionaryId();
        const PvString name = linked ? pvDbObjectName(linked.get()) : pvDbObjectIdName(id);
        if (!isSound && reportInvalid(PvMessage::ExtensionDictionaryId, name, PvMessage::SetToNull))
            setExtensionDictionaryLink({});
    }

    for (const PvDbObjectId id : PvDbObjectIdArray(getPersistentReactors())) {
        const bool isSound = !id || id.openObject(PvDbOpenMode::Read, true);
        if (!isSound && reportInvalid(PvMessage::ReactorId, pvDbObjectIdName(id), PvMessage::Removed))
            m_extras->persistentReactors.remove(id);
    }

    if (m_extras && !m_extras->xData.empty())
        m_extras->xData.audit(info, *this);
}
