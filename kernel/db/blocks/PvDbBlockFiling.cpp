// The part of PvDbBlockTableRecord that reads and writes its fields.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/blocks/PvDbBlockBegin.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbDeepCloneFiler.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvMessage.h"

namespace {

/// What precedes each id in the list of references.
enum class ReferenceTag : std::uint8_t { End, BlockReference, NestedXref };

/// A clone gets its number from its new table, and a file from the begin marker.
bool carriesStoredName(const PvDbFiler& filer)
{
    const PvDbFiler::FilerType type = filer.filerType();
    return type != PvDbFiler::kFileFiler && type != PvDbFiler::kIdXlateFiler && type != PvDbFiler::kDeepCloneFiler &&
           type != PvDbFiler::kWblockCloneFiler;
}

bool keepsXrefBinding(const PvDbFiler& filer)
{
    return filer.filerType() == PvDbFiler::kCopyFiler || filer.filerType() == PvDbFiler::kPageFiler;
}

} // namespace

void PvDbBlockTableRecord::readDwgFields(PvDbDwgFiler& filer)
{
    const PvString formerStoredName = m_storedName;
    PvDbSymbolTableRecord::readDwgFields(filer);
    if (carriesStoredName(filer))
        setNames(m_name, filer.readString());
    else
        setNames(m_name, filer.filerType() == PvDbFiler::kIdXlateFiler ? formerStoredName : m_name);
    if (filer.isFileFiler()) {
        markXrefUnresolved();
        m_needsNumber = false;
    }

    for (const Flag flag : {kAnonymous, kHasAttributeDefinitions, kXref, kOverlay})
        m_flags.set(flag, filer.readBool());
    if (filer.version() >= DwgVersion::R2000Beta)
        m_xrefState.set(XrefState::Unloaded, filer.readBool());

    const PvDbObjectId begin = filer.readHardOwnershipId();
    readDwgEntities(filer);
    const PvDbObjectId end = filer.readHardOwnershipId();
    // A marker has one owner: a copy keeps its own.
    if (filer.filerType() != PvDbFiler::kCopyFiler) {
        m_blockBeginId = begin;
        m_blockEndId = end;
    }
    m_basePoint = filer.readPoint3d();
    m_xrefPath = filer.readString();

    if (filer.version() >= DwgVersion::R2000Beta) {
        readDwgReferences(filer);
        m_layoutId = filer.readHardPointerId();
        m_description = filer.readString();
        m_previewBitmap = filer.readBinary(filer.readInt32());
    }
    if (filer.version() >= DwgVersion::R2007Beta) {
        m_insertUnits = filer.readInt16();
        m_isExplodable = filer.readBool();
        m_scaleMode = PvDbBlockScaling{filer.readUInt8()};
    }

    if (filer.isFileFiler()) {
        settleNameFromFile(filer.version());
        if (isDBRO() && !database()->file().isLoadingInThreads)
            claimBlockBegin(filer);
    }
}

void PvDbBlockTableRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbSymbolTableRecord::writeDwgFields(filer);
    if (carriesStoredName(filer))
        filer.writeString(m_storedName);
    for (const Flag flag : {kAnonymous, kHasAttributeDefinitions, kXref, kOverlay})
        filer.writeBool(m_flags.has(flag));
    if (filer.version() >= DwgVersion::R2000Beta)
        filer.writeBool(isXrefUnloaded());

    filer.writeHardOwnershipId(m_blockBeginId);
    writeDwgEntities(filer);
    filer.writeHardOwnershipId(m_blockEndId);
    filer.writePoint3d(m_basePoint);
    filer.writeString(m_xrefPath);

    if (filer.version() >= DwgVersion::R2000Beta) {
        writeDwgReferences(filer);
        filer.writeHardPointerId(m_layoutId);
        filer.writeString(m_description);
        filer.writeCount(m_previewBitmap.size());
        filer.writeBytes(m_previewBitmap);
    }
    if (filer.version() >= DwgVersion::R2007Beta) {
        filer.writeInt16(m_insertUnits);
        filer.writeBool(m_isExplodable);
        filer.writeUInt8(static_cast<std::uint8_t>(m_scaleMode));
    }
}

void PvDbBlockTableRecord::readDwgEntities(PvDbDwgFiler& filer)
{
    if (!isXrefOrOverlay())
        return m_entities.dwgInEntities(filer);

    if (filer.filerType() != PvDbFiler::kUndoFiler || !m_xrefDatabase)
        markXrefUnresolved();
    if (filer.isFileFiler())
        m_flags.clear(Flag::Referenced);
    if (keepsXrefBinding(filer)) {
        m_xrefState = PvFlags<XrefState>::fromBits(filer.readUInt16());
        m_xrefDatabase = filer.readSoftPointerId().homeDatabase();
    } else {
        m_entities.clear();
    }
}

void PvDbBlockTableRecord::writeDwgEntities(PvDbDwgFiler& filer) const
{
    const PvDbFiler::FilerType type = filer.filerType();
    if (!isXrefOrOverlay()) {
        const auto* cloner = type == PvDbFiler::kWblockCloneFiler ? dynamic_cast<PvDbDeepCloneFiler*>(&filer) : nullptr;
        if (m_layoutId && cloner && cloner->idMapping().cloneContext() != PvDbCloneContext::WblockObjects)
            filer.writeCount(0);
        else
            m_entities.dwgOutEntities(filer);
    } else if (keepsXrefBinding(filer)) {
        filer.writeUInt16(m_xrefState.bits());
        filer.writeSoftPointerId(isResolved() && m_xrefDatabase ? m_xrefDatabase->objectId() : PvDbObjectId());
    } else if (type == PvDbFiler::kIdFiler || type == PvDbFiler::kPurgeFiler) {
        if (const PvDbBlockTableRecordPtr modelSpace = xrefModelSpace())
            modelSpace->m_entities.dwgOutEntities(filer);
    }
}

void PvDbBlockTableRecord::readDwgReferences(PvDbDwgFiler& filer)
{
    m_references.clear();
    m_nestedXrefIds.clear();
    for (ReferenceTag tag; (tag = ReferenceTag{filer.readUInt8()}) != ReferenceTag::End;) {
        const PvDbObjectId id = filer.readSoftPointerId();
        if (tag == ReferenceTag::NestedXref)
            m_nestedXrefIds.push_back(id);
        else if (tag == ReferenceTag::BlockReference && (filer.filerType() == PvDbFiler::kUndoFiler || !id.isErased()))
            m_references.append(id);
    }
}

void PvDbBlockTableRecord::writeDwgReferences(PvDbDwgFiler& filer) const
{
    const auto write = [&filer](ReferenceTag tag, PvDbObjectId id) {
        filer.writeUInt8(static_cast<std::uint8_t>(tag));
        filer.writeSoftPointerId(id);
    };
    for (const PvDbObjectId id : m_references.ids()) {
        if (filer.filerType() == PvDbFiler::kUndoFiler || !id.isErased())
            write(ReferenceTag::BlockReference, id);
    }
    for (const PvDbObjectId id : m_nestedXrefIds) {
        if (!id.isErased()) {
            write(ReferenceTag::NestedXref, id);
            filer.addReference(id, PvDbReferenceType::HardPointer);
        }
    }
    filer.writeUInt8(static_cast<std::uint8_t>(ReferenceTag::End));
}

void PvDbBlockTableRecord::claimBlockBegin(const PvDbFiler& filer)
{
    const auto begin = m_blockBeginId.openObject<PvDbBlockBegin>(PvDbOpenMode::Read, true);
    if (!begin)
        return;
    if (begin->ownerId() && begin->ownerId() != objectId()) {
        filer.reportRepair(pvFormatMessage(PvMessage::BlockBeginOwnerIdIsInvalid, pvDbObjectIdName(begin->ownerId())),
                           pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Repaired));
    }
    fixBlockBeginAfterLoad(filer.version());
}

void PvDbBlockTableRecord::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbSymbolTableRecord::readDxfFields(filer);
    if (filer.isFileFiler()) {
        settleNameFromFile(filer.version());
        // The file's references know the block by this very name.
        m_needsNumber = false;
    }
    m_previewBitmap.clear();
    m_references.clear();
    m_nestedXrefIds.clear();

    // References (331) enter themselves as they load.
    for (const int code : filer.groups(u"AcDbBlockTableRecord")) {
        switch (code) {
        case 70: m_insertUnits = filer.readInt16(); break;
        case 280: m_isExplodable = filer.readBool(); break;
        case 281: m_scaleMode = PvDbBlockScaling{filer.readUInt8()}; break;
        case 310: m_previewBitmap.append(filer.readBinaryChunk()); break;
        case 332: m_nestedXrefIds.push_back(filer.readObjectId()); break;
        case 340: m_layoutId = filer.readObjectId(); break;
        }
    }
}

void PvDbBlockTableRecord::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFields(filer);
    if (filer.version() < DwgVersion::R2000Beta)
        return;

    filer.writeObjectId(340, m_layoutId);
    if (!m_previewBitmap.empty())
        filer.writeBinaryChunk(310, m_previewBitmap);
    if (hasBlockReferences()) {
        filer.writeString(102, u"{BLKREFS");
        for (const PvDbObjectId id : m_references.ids())
            filer.writeObjectId(331, id);
        for (const PvDbObjectId id : m_nestedXrefIds)
            filer.writeObjectId(332, id);
        filer.writeString(102, u"}");
    }
    if (filer.version() >= DwgVersion::R2007Beta) {
        filer.writeInt16(70, m_insertUnits);
        filer.writeBool(280, m_isExplodable);
        filer.writeUInt8(281, static_cast<std::uint8_t>(m_scaleMode));
    }
}
