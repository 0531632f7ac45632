#include "kernel/db/objects/groups/PvDbGroup.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <algorithm>

PV_DEFINE_CLASS(PvDbGroup, .name = u"AcDbGroup", .dxfName = u"GROUP", .appName = kCoreAppName, .dwgType = 72,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kAnonymousName = u"*A";

bool isAnonymousName(PvStringView name)
{
    return name.starts_with(u'*');
}

/// The ids that a file keeps: the members that still exist.
PvDbObjectIdArray liveIds(std::span<const PvDbObjectId> ids)
{
    PvDbObjectIdArray live;
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(live), [](PvDbObjectId id) { return !id.isErased(); });
    return live;
}

} // namespace

// Name and properties

PvString PvDbGroup::name() const
{
    checkReadAccess();
    const PvDbObjectPtr owner = ownerId().openObject();
    if (!owner)
        return PvString(kAnonymousName);
    const auto* groups = pvCast<PvDbDictionary>(owner.get());
    if (!groups)
        throw PvError(PvResult::NotThatKindOfClass);
    const PvString key = groups->nameAt(objectId());
    return key.isEmpty() ? PvString(kAnonymousName) : key;
}

void PvDbGroup::setName(const PvString& name)
{
    checkWriteAccess();
    const PvDbObjectPtr owner = ownerId().openObject(PvDbOpenMode::Write);
    if (!owner)
        throw PvError(PvResult::InvalidOwnerObject);
    auto* groups = pvCast<PvDbDictionary>(owner.get());
    if (!groups)
        throw PvError(PvResult::NotThatKindOfClass);
    if (m_isAnonymous && isAnonymousName(name))
        return;
    groups->setName(groups->nameAt(objectId()), name);
    m_isAnonymous = isAnonymousName(name);
}

void PvDbGroup::setDescription(const PvString& text)
{
    checkWriteAccess();
    m_description = text;
}

void PvDbGroup::setSelectable(bool selectable)
{
    checkWriteAccess();
    m_isSelectable = selectable;
}

bool PvDbGroup::has(PvDbObjectId entityId) const
{
    const auto ids = entityIds();
    return std::find(ids.begin(), ids.end(), entityId) != ids.end();
}

void PvDbGroup::append(PvDbObjectId entityId)
{
    checkWriteAccess();
    if (has(entityId))
        throw PvError(PvResult::EntityAlreadyInGroup);
    m_entityIds.push_back(entityId);
    if (isDBRO())
        becomeReactorOf(entityId);
}

void PvDbGroup::becomeReactorOf(PvDbObjectId entityId)
{
    entityId.safeOpenObject(PvDbOpenMode::Write)->addPersistentReactor(objectId());
}

void PvDbGroup::copied(const PvDbObject&, const PvDbObject& copy)
{
    // The notification hands the copy out as it is; a copy that is open for write is there to be changed.
    if (copy.isWriteEnabled())
        const_cast<PvDbObject&>(copy).removePersistentReactor(objectId());
}

// Filing

void PvDbGroup::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_description = filer.readString();
    m_isAnonymous = filer.readInt16() > 0;
    m_isSelectable = filer.readInt16() > 0;
    const std::size_t count = filer.readCount(PvMinBits::Id);
    m_entityIds.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const PvDbObjectId id = filer.readHardPointerId();
        if (id || !filer.isFileFiler())
            m_entityIds.push_back(id);
    }
}

void PvDbGroup::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeString(m_description);
    filer.writeInt16(m_isAnonymous);
    filer.writeInt16(m_isSelectable);
    const PvDbObjectIdArray ids = filer.isFileFiler() ? liveIds(m_entityIds) : m_entityIds;
    filer.writeUInt32(static_cast<std::uint32_t>(ids.size()));
    for (const PvDbObjectId id : ids)
        filer.writeHardPointerId(id);
}

void PvDbGroup::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 70: m_isAnonymous = filer.readInt16() != 0; break;
        case 71: m_isSelectable = filer.readInt16() != 0; break;
        case 300: m_description = filer.readString(); break;
        case 340:
            if (const PvDbObjectId id = filer.readObjectId(); !has(id)) {
                m_entityIds.push_back(id);
                if (filer.filerType() == PvDbFiler::kBagFiler && isDBRO())
                    becomeReactorOf(id);
            }
            break;
        default: break;
        }
    }
}

void PvDbGroup::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeString(300, m_description);
    filer.writeInt16(70, m_isAnonymous);
    filer.writeInt16(71, m_isSelectable);
    for (const PvDbObjectId id : liveIds(m_entityIds))
        filer.writeObjectId(340, id);
}

void PvDbGroup::appendToOwner(PvDbIdMapPair&, PvDbObject& owner, PvDbIdMapping&)
{
    auto* groups = pvCast<PvDbDictionary>(&owner);
    if (!groups)
        throw PvError(PvResult::InvalidOwnerObject);
    checkWriteAccess();
    removePersistentReactor(ownerId());
    m_isAnonymous = true;
    groups->setAt(kAnonymousName, this);
}

// Members

/// Tells the members that the group came or went. Members that cannot be opened have no say.
void PvDbGroup::tellMembers(bool joining)
{
    for (const PvDbObjectId id : m_entityIds) {
        const PvDbObjectPtr member = id.openObject(PvDbOpenMode::Write, true);
        if (!member)
            continue;
        if (joining)
            member->addPersistentReactor(objectId());
        else
            member->removePersistentReactor(objectId());
    }
}

void PvDbGroup::doClose()
{
    const PvDbDatabase* db = database();
    const bool isQuiet = !db || db->isDatabaseLoading() || isUndoing() || isCloned();
    if (!isQuiet && isWriteEnabled()) {
        if (isErased() && isEraseStatusToggled())
            tellMembers(false);
        else if (!isErased() && (isNewObject() || isEraseStatusToggled()))
            tellMembers(true);
    }
    PvDbObject::doClose();
}

void PvDbGroup::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    if (!m_isAnonymous || !m_entityIds.empty())
        return;
    if (const auto groups = pvCast<PvDbDictionary>(ownerId().openObject(PvDbOpenMode::Write)))
        groups->remove(objectId());
}

void PvDbGroup::doAudit(PvDbAuditInfo& info)
{
    PvDbObject::doAudit(info);
    for (PvDbObjectId& id : m_entityIds) {
        if (id.isErased())
            continue;
        const PvDbObjectPtr member = id.openObject();
        if (pvCast<PvDbEntity>(member.get())) {
            if (!member->hasPersistentReactor(objectId()) &&
                info.report(this, pvFormatMessage(PvMessage::GroupNotReactorOfEntity, pvDbObjectIdName(id)),
                            pvFormatMessage(PvMessage::Invalid), pvFormatMessage(PvMessage::AddPersistentReactor))) {
                member->upgradeToWrite();
                member->addPersistentReactor(objectId());
            }
        } else if (info.report(this, pvFormatMessage(PvMessage::EntryObject, pvDbObjectIdName(id)),
                               pvFormatMessage(PvMessage::Invalid), pvFormatMessage(PvMessage::Removed))) {
            checkWriteAccess();
            id = {};
        }
    }
}
