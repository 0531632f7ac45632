// The part of PvDbBlockTableRecord that checks and repairs it.
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockBegin.h"
#include "kernel/db/blocks/PvDbBlockEnd.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbSortentsTable.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/runtime/PvMessage.h"

namespace {

/// True when the block is to be repaired, for which it is then open.
bool report(PvDbAuditInfo& info, PvDbObject& block, PvStringView value, PvMessage repair,
            PvMessage validation = PvMessage::Invalid)
{
    if (!info.report(&block, value, pvMessageText(validation), pvMessageText(repair)))
        return false;
    block.upgradeToWrite();
    block.checkWriteAccess();
    return true;
}

PvMessage setTo(bool value)
{
    return value ? PvMessage::SetToTrue : PvMessage::SetToFalse;
}

} // namespace

template <class Marker>
void PvDbBlockTableRecord::auditMarker(PvDbObjectId& id, PvDbAuditInfo& info)
{
    using enum PvMessage;
    constexpr bool isBegin = std::is_same_v<Marker, PvDbBlockBegin>;

    const auto marker = id.openObject<Marker>(PvDbOpenMode::Read, true);
    if (marker && marker->isErased() &&
        report(info, *this, pvMessageText(isBegin ? BlockBeginIdIsErased : BlockEndIdIsErased), UnErased)) {
        marker->upgradeToWrite();
        marker->erase(false);
    }

    PvString problem;
    if (!marker) {
        problem = pvMessageText(isBegin ? BlockBeginId : BlockEndId);
    } else if (marker->ownerId() && marker->ownerId() != objectId()) {
        problem = pvFormatMessage(isBegin ? BlockBeginOwnerIdIsInvalid : BlockEndOwnerIdIsInvalid,
                                  pvDbObjectIdName(marker->ownerId()));
    }
    if (!problem.isEmpty() && report(info, *this, problem, Created))
        adoptMarker(*pvCreate<Marker>(), id);
}

void PvDbBlockTableRecord::doAudit(PvDbAuditInfo& info)
{
    PvDbSymbolTableRecord::doAudit(info);
    auditMarker<PvDbBlockBegin>(m_blockBeginId, info);
    auditMarker<PvDbBlockEnd>(m_blockEndId, info);
    m_entities.audit(info);
    auditAttributeFlag(info);
    auditDrawOrder(info);
    auditAnonymousFlag(info);
}

void PvDbBlockTableRecord::auditAttributeFlag(PvDbAuditInfo& info)
{
    using enum PvMessage;
    const bool isSet = hasAttributeDefinitions();
    if (m_layoutId && !isModelSpaceName(m_name)) {
        if (isSet && report(info, *this, pvMessageText(LayoutBlockHasAttributeFlag), SetToFalse, SetToFalse))
            m_flags.clear(kHasAttributeDefinitions);
        return;
    }

    bool isFound = false;
    for (const PvDbEntityPtr& entity : m_entities.entities())
        isFound = isFound || entity->role() == PvDbEntityRole::AttributeDefinition;
    if (isFound != isSet &&
        report(info, *this, pvMessageText(isSet ? AttributeFlagWronglyTrue : AttributeFlagWronglyFalse), setTo(isFound),
               Disparity))
        m_flags.set(kHasAttributeDefinitions, isFound);
}

void PvDbBlockTableRecord::auditDrawOrder(PvDbAuditInfo& info)
{
    const auto dictionary = pvStrictCast<PvDbDictionary>(extensionDictionary().openObject());
    const PvDbObjectId entry = sortentsId();
    if (!entry || entry.openObject<PvDbSortentsTable>())
        return;
    if (report(info, *this, pvFormatMessage(PvMessage::NotSortentsTable, pvDbObjectIdName(entry)),
               PvMessage::Removed)) {
        dictionary->upgradeToWrite();
        dictionary->remove(PvDbSortentsTable::kKey);
    }
}

void PvDbBlockTableRecord::auditAnonymousFlag(PvDbAuditInfo& info)
{
    const PvString& name = getName();
    const bool looksAnonymous =
        name.size() > 1 && name.startsWith(u"*") && !isModelSpaceName(name) && !name.startsWithNoCase(kPaperSpaceName);
    if (looksAnonymous != isAnonymous() &&
        report(info, *this, pvFormatMessage(PvMessage::RecordName, u"<Invalid Anonymous Flag>", name),
               setTo(looksAnonymous)))
        m_flags.set(kAnonymous, looksAnonymous);
}
