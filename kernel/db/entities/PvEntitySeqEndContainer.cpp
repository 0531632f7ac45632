#include "kernel/db/entities/PvEntitySeqEndContainer.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbSequenceEnd, .name = u"AcDbSequenceEnd", .dxfName = u"SEQEND", .appName = kCoreAppName,
                .dwgType = 6, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

PvSmartPtr<PvDbSequenceEnd> PvEntitySeqEndContainer::openSeqEnd(PvDbOpenMode mode) const
{
    return pvStrictCast<PvDbSequenceEnd>(m_seqEndId.openObject(mode));
}

void PvEntitySeqEndContainer::createSeqEnd()
{
    if (!m_seqEndId.isErased() || owner().objectId().isErased() || !needsSeqEnd())
        return;
    const auto end = pvCreate<PvDbSequenceEnd>();
    end->copyPropertiesFrom(static_cast<const PvDbEntity&>(owner()), false);
    setSeqEnd(*end);
}

void PvEntitySeqEndContainer::ownerClosing()
{
    const PvDbObject& entity = owner();
    if (entity.isModified() && !entity.isUndoing() && !entity.isCloned() && !entity.database()->isDatabaseLoading())
        createSeqEnd();
}

void PvEntitySeqEndContainer::setSeqEnd(PvDbSequenceEnd& end)
{
    if (!owner().isDBRO())
        throw PvError(PvResult::OwnerNotInDatabase);
    m_seqEndId = takeOwnership(end);
}

void PvEntitySeqEndContainer::reset()
{
    clear();
    m_seqEndId = {};
}

PvDbObjectId PvEntitySeqEndContainer::nextEntityId(PvDbObjectId after) const
{
    if (after && after == m_seqEndId)
        return {};
    const PvDbObjectId next = PvEntityContainer::nextEntityId(after);
    return next ? next : m_seqEndId;
}

void PvEntitySeqEndContainer::changeEach(const std::function<void(PvDbEntity&)>& change)
{
    if (m_kind == Kind::Attributes)
        return;
    PvEntityContainer::changeEach(change);
    if (const auto end = openSeqEnd(PvDbOpenMode::Write))
        change(*end);
}

void PvEntitySeqEndContainer::dwgInEntities(PvDbDwgFiler& filer)
{
    PvEntityContainer::dwgInEntities(filer);
    const PvDbObjectId end = filer.readHardOwnershipId();
    if (filer.filerType() != PvDbFiler::kCopyFiler)
        m_seqEndId = end;
}

void PvEntitySeqEndContainer::dwgOutEntities(PvDbDwgFiler& filer) const
{
    PvEntityContainer::dwgOutEntities(filer);
    filer.writeHardOwnershipId(filer.filerType() == PvDbFiler::kCopyFiler ? PvDbObjectId() : m_seqEndId);
}

void PvEntitySeqEndContainer::dxfOutEntities(PvDbDxfFiler& filer) const
{
    if (!filer.isFileFiler() || !needsSeqEnd())
        return;
    PvEntityContainer::dxfOutEntities(filer);
    if (const auto end = openSeqEnd())
        end->dxfOut(filer);
    else
        pvCreate<PvDbSequenceEnd>()->dxfOut(filer);
}

void PvEntitySeqEndContainer::composeForLoad(const PvDbConversion& from)
{
    PvEntityContainer::composeForLoad(from);
    if (const auto end = openSeqEnd(PvDbOpenMode::Write))
        end->composeForLoad(from);
}

void PvEntitySeqEndContainer::decomposeForSave(const PvDbConversion& to)
{
    PvEntityContainer::decomposeForSave(to);
    if (const auto end = openSeqEnd(PvDbOpenMode::Write))
        end->decomposeForSave(to);
}

void PvEntitySeqEndContainer::audit(PvDbAuditInfo& info)
{
    PvEntityContainer::audit(info);
    if (!needsSeqEnd() || openSeqEnd())
        return;
    if (info.report(&owner(), pvFormatMessage(PvMessage::EntryObject, u"SEQEND"), pvMessageText(PvMessage::Invalid),
                    pvMessageText(PvMessage::Created))) {
        owner().upgradeToWrite();
        owner().checkWriteAccess();
        createSeqEnd();
    }
}
