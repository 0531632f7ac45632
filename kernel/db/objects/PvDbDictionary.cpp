#include "kernel/db/objects/PvDbDictionary.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/cloning/PvDbDeepCloneFiler.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbDictionary, .name = u"AcDbDictionary", .dxfName = u"DICTIONARY", .appName = kCoreAppName,
                .dwgType = 42, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbDictionary";

/// Named after what their replay does.
enum class UndoCode : std::int16_t { Remove, Restore };

bool hasOwnershipFlag(DwgVersion version, const PvDbFiler& filer)
{
    constexpr int kFirstBetaWithFlag = 5;
    return version > DwgVersion::R14Beta ||
           (version == DwgVersion::R14Beta && filer.maintenanceRelease() >= kFirstBetaWithFlag);
}

bool isAlwaysOwnedHard(PvStringView name)
{
    return name == u"ACAD_SORTENTS" || name == u"SPATIAL" || name == u"ACAD_FILTER";
}

/// A block write leaves softly owned entries behind, unless it copies the whole drawing.
bool takesSoftEntriesAlong(PvDbDwgFiler& filer)
{
    const auto* cloneFiler = dynamic_cast<PvDbDeepCloneFiler*>(&filer);
    if (!cloneFiler)
        throw PvError(PvResult::NotThatKindOfClass);
    const PvDbCloneContext context = cloneFiler->idMapping().cloneContext();
    return context == PvDbCloneContext::MoveToDatabase || context == PvDbCloneContext::CopyToDatabase;
}

PvDbReferenceType ownership(bool isHard)
{
    return isHard ? PvDbReferenceType::HardOwnership : PvDbReferenceType::SoftOwnership;
}

} // namespace

// Queries

PvDbObjectId PvDbDictionary::getAt(PvStringView name) const
{
    const auto position = checked(m_entries).find(name);
    return position ? m_entries[*position].id : PvDbObjectId();
}

bool PvDbDictionary::has(PvStringView name) const
{
    return checked(m_entries).find(name).has_value();
}

bool PvDbDictionary::has(PvDbObjectId id) const
{
    return checked(m_entries).find(id).has_value();
}

PvString PvDbDictionary::nameAt(PvDbObjectId id) const
{
    const auto position = checked(m_entries).find(id);
    return position ? m_entries[*position].name : PvString();
}

std::size_t PvDbDictionary::numEntries() const
{
    return checked(m_entries).count();
}

PvArray<PvDbDictionary::Entry> PvDbDictionary::entries(Order order) const
{
    PvArray<Entry> result(checked(m_entries).all());
    std::erase_if(result, [](const Entry& entry) { return entry.id.isErased(); });
    if (order == Order::ByName)
        std::stable_sort(result.begin(), result.end(), [](auto& a, auto& b) { return a.name.iCompare(b.name) < 0; });
    return result;
}

// Changes

/// Renumbers an anonymous name, and leaves any other as it is.
PvString PvDbDictionary::keyFor(PvStringView name)
{
    if (!name.starts_with(u'*'))
        return name;
    PvString key;
    do
        key = pvFormat(u"*A%d", ++m_anonymousCounter);
    while (m_entries.find(key));
    return key;
}

PvDbObjectId PvDbDictionary::setAt(PvStringView name, PvDbObject* object)
{
    if (!object)
        throw PvError(PvResult::NullEntityPointer);
    checkWriteAccess(false, false);
    if (object->isDBRO())
        object->setOwnerId(objectId());
    else if (database())
        database()->addPvDbObject(object, objectId());
    else
        throw PvError(PvResult::ObjectNotInDatabase);

    store(keyFor(name.empty() ? u"*" : name), object->objectId());
    if (isDBRO())
        object->addPersistentReactor(objectId());
    return object->objectId();
}

void PvDbDictionary::store(PvString key, PvDbObjectId id)
{
    checkWriteAccess(false);
    const auto position = m_entries.find(key);
    if (!position) {
        if (PvDbDwgFiler* undo = beginPartialUndo(classDescriptor(), UndoCode::Remove))
            undo->writeUInt32(static_cast<Position>(m_entries.all().size()));
        m_entries.append({std::move(key), id});
        return;
    }

    const PvDbObjectId displaced = m_entries[*position].id;
    if (displaced == id)
        return;
    replace(*position, {m_entries[*position].name, id});
    if (const PvDbObjectPtr object = displaced.openObject(PvDbOpenMode::Write))
        object->erase();
}

/// Every change but an addition: a hole removes the entry.
void PvDbDictionary::replace(Position position, Entry entry)
{
    checkWriteAccess(false);
    if (PvDbDwgFiler* undo = beginPartialUndo(classDescriptor(), UndoCode::Restore)) {
        undo->writeUInt32(position);
        undo->writeString(m_entries[position].name);
        undo->writeHardPointerId(m_entries[position].id);
    }
    m_entries.replace(position, std::move(entry));
}

void PvDbDictionary::applyPartialUndo(PvDbDwgFiler& filer, const PvRxClass* recorder)
{
    if (recorder != classDescriptor())
        return PvDbObject::applyPartialUndo(filer, recorder);

    const UndoCode code{filer.readInt16()};
    const Position position = filer.readUInt32();
    // A redo can meet a dictionary whose whole state was restored from before the entry was made.
    while (m_entries.all().size() <= position)
        m_entries.append({});
    replace(position, code == UndoCode::Remove ? Entry() : Entry{filer.readString(), filer.readHardPointerId()});
}

PvDbObjectId PvDbDictionary::remove(PvStringView name)
{
    checkWriteAccess(false, false);
    const PvDbObjectId id = getAt(name);
    if (id)
        replace(*m_entries.find(name), {});
    return id;
}

void PvDbDictionary::remove(PvDbObjectId id)
{
    checkWriteAccess(false, false);
    if (const auto position = m_entries.find(id))
        replace(*position, {});
}

void PvDbDictionary::clear()
{
    checkWriteAccess();
    m_entries.clear();
}

bool PvDbDictionary::setName(PvStringView oldName, PvStringView newName)
{
    if (newName.empty())
        return false;
    checkWriteAccess(false, false);
    const auto position = m_entries.find(oldName);
    if (!position)
        return false;

    PvString key = keyFor(newName);
    if (m_entries.find(key).value_or(*position) != *position)
        return false;
    replace(*position, {std::move(key), m_entries[*position].id});
    return true;
}

void PvDbDictionary::setTreatElementsAsHard(bool hard)
{
    checkWriteAccess();
    m_ownsHard = hard;
}

void PvDbDictionary::erased(const PvDbObject& entry, bool erasing)
{
    if (!erasing || entry.isUndoing())
        return;
    checkNotifyAccess();
    remove(entry.objectId());
}

/// Entries that were stored before the dictionary had an id get their reactor now.
void PvDbDictionary::doClose()
{
    PvDbObject::doClose();
    if (!isNewObject() || isUndoing() || isCloned() || database()->isDatabaseLoading())
        return;

    for (const Entry& entry : PvArray<Entry>(m_entries.all())) {
        if (entry.id.isErased())
            remove(entry.id);
        else if (const PvDbObjectPtr object = entry.id.openObject(PvDbOpenMode::Write))
            object->addPersistentReactor(objectId());
    }
}

// Filing

void PvDbDictionary::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    const DwgVersion version = objectSaveVersion(filer.version());
    const std::size_t count = filer.readCount(PvMinBits::String + PvMinBits::Id);
    if (version > DwgVersion::R14)
        m_mergeStyle = PvDbMergeStyle{filer.readInt16()};
    if (hasOwnershipFlag(version, filer))
        m_ownsHard = filer.readUInt8() != 0;

    const bool isFile = filer.isFileFiler();
    const bool keepsErased = filer.filerType() == PvDbFiler::kUndoFiler || (isFile && !filer.controller());
    m_anonymousCounter = isFile ? 0 : filer.readUInt32();
    m_entries.clear();
    for (std::size_t i = 0; i < count; ++i) {
        PvString name = isFile ? keyFor(filer.readString()) : filer.readString();
        const PvDbObjectId id = filer.readId(ownership(m_ownsHard && !isFile));
        if (id && (keepsErased || !id.isErased()))
            m_entries.append({std::move(name), id});
        else if (!isFile)
            m_entries.append({});
    }
}

void PvDbDictionary::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    std::span<const Entry> written = m_entries.all();
    bool isHard = m_ownsHard && !filer.isFileFiler();
    if (!isHard && filer.filerType() == PvDbFiler::kWblockCloneFiler) {
        isHard = takesSoftEntriesAlong(filer);
        written = isHard ? written : written.first(0);
    }

    const DwgVersion version = objectSaveVersion(filer.version());
    filer.writeCount(written.size());
    if (version > DwgVersion::R14)
        filer.writeInt16(static_cast<std::int16_t>(m_mergeStyle));
    if (hasOwnershipFlag(version, filer))
        filer.writeUInt8(m_ownsHard);
    if (!filer.isFileFiler())
        filer.writeUInt32(m_anonymousCounter);

    for (const Entry& entry : written) {
        const bool isKept = !entry.id.isErased() || filer.filerType() == PvDbFiler::kUndoFiler;
        filer.writeString(isKept ? entry.name.view() : PvStringView());
        filer.writeId(ownership(isHard), isKept ? entry.id : PvDbObjectId());
    }
}

void PvDbDictionary::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    m_anonymousCounter = 0;
    PvString name;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 3: name = keyFor(filer.readString()); break;
        case 280: m_ownsHard = filer.readBool(); break;
        case 281: m_mergeStyle = PvDbMergeStyle{filer.readUInt8()}; break;
        case 350:
        case 360:
            if (const PvDbObjectId id = filer.readObjectId())
                m_entries.append({name, id});
            break;
        }
    }
}

void PvDbDictionary::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    const DwgVersion version = objectSaveVersion(filer.version());
    if (version > DwgVersion::R13 && m_ownsHard)
        filer.writeInt8(280, 1);
    if (version > DwgVersion::R14)
        filer.writeUInt8Opt(281, static_cast<std::uint8_t>(m_mergeStyle));
    for (const Entry& entry : entries()) {
        filer.writeString(3, entry.name);
        filer.writeObjectId(m_ownsHard || isAlwaysOwnedHard(entry.name) ? 360 : 350, entry.id);
    }
}

// Audit

void PvDbDictionary::doAudit(PvDbAuditInfo& info)
{
    PvDbObject::doAudit(info);
    auditMergeStyle(info);
    auditEntries(info);
}

void PvDbDictionary::auditMergeStyle(PvDbAuditInfo& info)
{
    constexpr PvDbMergeStyle kFirst = PvDbMergeStyle::NotApplicable;
    constexpr PvDbMergeStyle kLast = PvDbMergeStyle::UnmangleName;
    if (m_mergeStyle >= kFirst && m_mergeStyle <= kLast)
        return;
    if (info.report(this, pvFormatMessage(PvMessage::DuplicateRecordCloningMergeFlag, m_mergeStyle),
                    pvFormatMessage(PvMessage::NotInIntegerRange, kFirst, kLast),
                    pvFormatMessage(PvMessage::SetToInteger, PvDbMergeStyle::Ignore)))
        m_mergeStyle = PvDbMergeStyle::Ignore;
}

void PvDbDictionary::auditEntries(PvDbAuditInfo& info)
{
    const auto reject = [&](Position position, PvMessage what, const PvString& name) {
        if (info.report(this, pvFormatMessage(what, name), pvMessageText(PvMessage::Invalid),
                        pvMessageText(PvMessage::Removed)))
            m_entries.replace(position, {});
    };

    for (Position position = 0; position < m_entries.all().size(); ++position) {
        const PvDbObjectId id = m_entries[position].id;
        if (!id.isErased() && m_entries.find(id) != position)
            reject(position, PvMessage::MultipleEntriesOfReference, pvDbObjectIdName(id));
    }
    for (Position position = 0; position < m_entries.all().size(); ++position) {
        const PvDbObjectId id = m_entries[position].id;
        if (!id || id.openObject())
            continue;
        const PvDbObjectPtr erased = id.openObject(PvDbOpenMode::Read, true);
        reject(position, PvMessage::EntryObject, erased ? pvDbObjectName(erased.get()) : pvDbObjectIdName(id));
    }
}
