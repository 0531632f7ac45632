#include "kernel/db/entities/sections/PvDbSectionManager.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/sections/PvDbSection.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbIdBuffer.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbSectionManager, .name = u"AcDbSectionManager", .dxfName = u"SECTION_MANAGER",
                .appName = u"ObjectDBX Classes", .version = DwgVersion::R2007Beta, .proxyFlags = 1024,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbSectionManager";
constexpr PvStringView kManagerKey = u"ACAD_SECTION_MANAGER";

} // namespace

void PvDbSectionManager::rebuild() const
{
    if (!m_needsRebuild)
        return;
    m_needsRebuild = false;
    const PvDbDatabase* drawing = database();
    if (!drawing || !drawing->getBlockTableId())
        return;
    const auto blocks = drawing->getBlockTableId().safeOpenObject<PvDbBlockTable>();
    for (const PvDbObjectId blockId : blocks->recordIds()) {
        const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>();
        for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step()) {
            if (pvCast<PvDbSection>(it.entity()))
                m_ids.push_back(it.objectId());
        }
    }
}

PvDbObjectId PvDbSectionManager::getLiveSection() const
{
    checkReadAccess();
    rebuild();
    for (const PvDbObjectId id : m_ids) {
        PvDbObjectPtr object;
        if (id.openObject(object) != PvResult::Ok)
            continue; // Erased since.
        const auto section = pvCast<PvDbSection>(object);
        if (!section)
            throw PvError_NotThatKindOfClass(object->rxClass(), PvDbSection::classDescriptor());
        if (section->isLive())
            return id;
    }
    return {};
}

void PvDbSectionManager::onSectionChanged(const PvDbSection& section)
{
    const bool isJustErased = section.isEraseStatusToggled() && section.isErased();
    if (!section.isNewObject() && (!section.isModified() || isJustErased)) {
        if (isJustErased) {
            checkWriteAccess();
            if (!m_needsRebuild)
                m_ids.remove(section.objectId());
        }
        return;
    }
    checkWriteAccess();
    rebuild();
    const PvDbObjectId sectionId = section.objectId();
    if (!m_ids.contains(sectionId))
        m_ids.push_back(sectionId);
    if (!section.isLive())
        return;
    for (const PvDbObjectId id : m_ids) {
        if (id == sectionId)
            continue;
        const auto other = id.openObject<PvDbSection>();
        if (other && other->isLive() && other->upgradeToWrite() == PvResult::Ok)
            other->setLive(false);
    }
}

void pvDbNotifySectionManager(const PvDbSection& section)
{
    PvDbDatabase* drawing = section.isDBRO() ? section.database() : nullptr;
    if (!drawing)
        return;
    PvSmartPtr<PvDbSectionManager> manager;
    if (const PvDbObjectId id = drawing->getSectionManagerId()) {
        // A manager that is open already is the one turning this section off, or busy with a change of its own.
        manager = id.openObject<PvDbSectionManager>(PvDbOpenMode::Write);
    } else if (const auto names =
                   drawing->getNamedObjectsDictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Write)) {
        manager = pvCast<PvDbSectionManager>(PvDbSectionManager::classDescriptor()->create());
        names->setAt(kManagerKey, manager);
    }
    if (manager)
        manager->onSectionChanged(section);
}

// Filing

void PvDbSectionManager::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_needsRebuild = filer.readBool();
    m_ids = pvDbDwgReadIds(filer);
}

void PvDbSectionManager::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    rebuild();
    PvDbObject::writeDwgFields(filer);
    filer.writeBool(m_needsRebuild);
    pvDbDwgWriteIds(filer, m_ids);
}

void PvDbSectionManager::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        return;
    m_ids.clear();
    for (const int code : filer.groups()) {
        switch (code) {
        case 70: m_needsRebuild = filer.readInt16() == 1; break;
        case 90: m_ids.reserve(filer.readCount()); break;
        case 330: m_ids.push_back(filer.readObjectId()); break;
        default: break;
        }
    }
}

void PvDbSectionManager::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt16(70, m_needsRebuild ? 1 : 0);
    filer.writeInt32(90, static_cast<std::int32_t>(m_ids.size()));
    for (const PvDbObjectId id : m_ids)
        filer.writeObjectId(330, id);
}
