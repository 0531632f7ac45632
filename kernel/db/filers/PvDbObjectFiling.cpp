// The part of PvDbObject that files what all objects have, and converts it between file versions.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbObjectExtras.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/loading/PvDbConversionMeter.h"
#include "kernel/db/loading/PvDbFilerController.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvRecursionGuard.h"

namespace {

constexpr PvStringView kReactorsBracket = u"{ACAD_REACTORS";
constexpr PvStringView kDictionaryBracket = u"{ACAD_XDICTIONARY";
constexpr PvStringView kClosingBracket = u"}";

PvDbReferenceType ownerReferenceType(const PvDbFiler& filer)
{
    const bool takesOwnerAlong = filer.filerType() == PvDbFiler::kWblockCloneFiler;
    return takesOwnerAlong ? PvDbReferenceType::HardPointer : PvDbReferenceType::SoftPointer;
}

PvDbObjectIdArray reactorsToWrite(const PvDbObject& object, const PvDbFiler& filer)
{
    PvDbObjectIdArray ids(object.getPersistentReactors());
    if (filer.isFileFiler())
        std::erase_if(ids, [](PvDbObjectId id) { return id.isErased(); });
    return ids;
}

} // namespace

DwgVersion PvDbObject::objectSaveVersion(DwgVersion filerVersion) const
{
    return hasState(State::SavesWithClassVersion) ? std::max(filerVersion, rxClass()->version()) : filerVersion;
}

// DWG

void PvDbObject::dwgIn(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    readDwgFields(filer);
    dwgInXData(filer);
}

void PvDbObject::dwgInXData(PvDbDwgFiler& filer)
{
    PvDbXData data;
    data.dwgIn(filer, m_stub);
    setXDataStorage(std::move(data));
}

void PvDbObject::dwgOut(PvDbDwgFiler& filer) const
{
    writeDwgFields(filer);
    if (hasXData())
        findXData()->dwgOut(filer);
    else
        PvDbXData().dwgOut(filer);
}

void PvDbObject::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    readDwgEraseState(filer);
    readDwgOwner(filer);
    readDwgReactorsAndDictionary(filer);
}

void PvDbObject::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    writeDwgEraseState(filer);
    writeDwgOwner(filer);
    writeDwgReactorsAndDictionary(filer);
}

void PvDbObject::readDwgEraseState(PvDbDwgFiler& filer)
{
    if (filer.filerType() != PvDbFiler::kUndoFiler)
        return;
    erase(filer.readBool());
    if (filer.readBool())
        setState(State::ErasureIsAppendChange);
}

void PvDbObject::writeDwgEraseState(PvDbDwgFiler& filer) const
{
    if (filer.filerType() != PvDbFiler::kUndoFiler)
        return;
    filer.writeBool(isErased());
    filer.writeBool(hasState(State::ErasureIsAppendChange));
}

void PvDbObject::readDwgOwner(PvDbDwgFiler& filer)
{
    if (filer.filerType() == PvDbFiler::kCopyFiler)
        return;
    const PvDbObjectId owner = filer.readId(ownerReferenceType(filer));
    if (!m_stub)
        return;
    if (owner || !filer.isFileFiler())
        return m_stub->setOwner(owner.stub());
    // A file may leave it to the owner to claim the object: one read before its owner has the owner read now, but
    // not in a recovery, nor while threads load the objects.
    PvDbFilerController* controller = filer.controller();
    if (controller && !controller->auditInfo() && !m_stub->database()->file().isLoadingInThreads)
        controller->loadPendingOwners(objectId());
}

void PvDbObject::writeDwgOwner(PvDbDwgFiler& filer) const
{
    if (filer.filerType() != PvDbFiler::kCopyFiler)
        filer.writeId(ownerReferenceType(filer), ownerId());
}

void PvDbObject::readDwgReactorsAndDictionary(PvDbDwgFiler& filer)
{
    if (m_extras)
        m_extras->persistentReactors.clear();
    for (std::size_t count = filer.readCount(PvMinBits::Id); count > 0; --count) {
        const PvDbObjectId id = filer.readSoftPointerId();
        if (id || !filer.isFileFiler())
            extras().persistentReactors.append(id);
    }

    const bool lacksDictionary = filer.version() >= DwgVersion::R2004Beta && filer.readBool();
    const PvDbObjectId dictionary = lacksDictionary ? PvDbObjectId() : filer.readHardOwnershipId();
    setExtensionDictionaryLink(m_stub ? dictionary : PvDbObjectId());

    if (filer.version() >= DwgVersion::R2013Beta)
        setState(State::HasDataStoreData, filer.readBool());
}

void PvDbObject::writeDwgReactorsAndDictionary(PvDbDwgFiler& filer) const
{
    const PvDbObjectIdArray reactors = reactorsToWrite(*this, filer);
    filer.writeCount(reactors.size());
    for (const PvDbObjectId id : reactors)
        filer.writeSoftPointerId(id);

    // Undo may have erased the dictionary just before; a redo needs the link to it back.
    const bool keepsErased = filer.filerType() == PvDbFiler::kUndoFiler;
    const PvDbObjectId dictionary = keepsErased ? extensionDictionaryLink() : extensionDictionary();
    if (filer.version() >= DwgVersion::R2004Beta)
        filer.writeBool(dictionary.isNull());
    if (dictionary || filer.version() < DwgVersion::R2004Beta)
        filer.writeHardOwnershipId(dictionary);

    if (filer.version() >= DwgVersion::R2013Beta)
        filer.writeBool(hasState(State::HasDataStoreData));
}

// DXF

void PvDbObject::dxfIn(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    setXDataStorage({});
    if (filer.version() <= DwgVersion::R12)
        readDxfFieldsR12(filer);
    else
        readDxfFields(filer);

    PvDbXData data;
    data.dxfIn(filer, m_stub);
    if (!data.empty()) {
        setXDataStorage(std::move(data));
        setState(State::XDataModified);
    }
}

bool PvDbObject::claimForDxfFile() const
{
    if (isModified())
        throw PvError_WithId(PvResult::WasOpenForWrite, m_stub, rxClass()->name());
    if (m_stub->has(PvDbStub::Flag::Visited)) {
        m_database->warning(pvFormatMessage(PvMessage::DuplicateOwnershipOfReference, handle().toString()));
        return false;
    }
    m_stub->set(PvDbStub::Flag::Visited);
    return true;
}

void PvDbObject::dxfOut(PvDbDxfFiler& filer) const
{
    if (isDBRO() && filer.isFileFiler() && !claimForDxfFile())
        return;

    filer.writeString(0, saveAsClass(rxClass())->dxfName());
    if (filer.version() <= DwgVersion::R12)
        writeDxfFieldsR12(filer);
    else
        writeDxfFields(filer);

    if (hasXData() && filer.version() > DwgVersion::R10) {
        filer.writeXDataStart();
        findXData()->dxfOut(filer, m_stub);
    }
}

void PvDbObject::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    if (m_extras)
        m_extras->persistentReactors.clear();
    for (const int code : filer.groups()) {
        if (code == 102)
            readDxfBracket(filer);
        else if (code == 330 && m_stub)
            setOwnerId(filer.readObjectId());
    }
}

void PvDbObject::readDxfBracket(PvDbDxfFiler& filer)
{
    const PvString name = filer.readString();
    const bool listsReactors = name == kReactorsBracket;
    if (!listsReactors && name != kDictionaryBracket)
        return;

    for (int level = 1; level > 0 && !filer.atEndOfSubclass();) {
        const int code = filer.nextItem();
        if (code == 102) {
            const PvString text = filer.readString();
            level += text.startsWith(u"{") - text.startsWith(kClosingBracket);
        } else if (code == 330 && listsReactors) {
            if (const PvDbObjectId id = filer.readObjectId(); id || !filer.isFileFiler())
                extras().persistentReactors.append(id);
        } else if (code == 360 && !listsReactors) {
            const PvDbObjectId id = filer.readObjectId();
            setExtensionDictionaryLink(m_stub ? id : PvDbObjectId());
        }
    }
}

void PvDbObject::writeDxfFields(PvDbDxfFiler& filer) const
{
    if (!isDBRO())
        return;

    filer.writeHandle(dxfHandleCode(), handle());
    if (!getPersistentReactors().empty()) {
        filer.writeString(102, kReactorsBracket);
        for (const PvDbObjectId id : reactorsToWrite(*this, filer))
            filer.writeObjectId(330, id);
        filer.writeString(102, kClosingBracket);
    }
    if (const PvDbObjectId dictionary = extensionDictionary()) {
        filer.writeString(102, kDictionaryBracket);
        filer.writeObjectId(360, dictionary);
        filer.writeString(102, kClosingBracket);
    }
    filer.writeObjectId(330, ownerId());
}

// Conversion

void PvDbObject::composeForLoad(const PvDbConversion& from)
{
    if (!isDBRO() || m_stub->has(PvDbStub::Flag::Composed))
        return;
    const PvRecursionGuard guard("compose object");
    if (!guard) {
        m_database->warning(pvDbObjectName(this) + u": " + pvMessageText(PvResult::InvalidOwnerObject));
        return;
    }
    m_stub->set(PvDbStub::Flag::Composed);
    doComposeForLoad(from);
}

void PvDbObject::doComposeForLoad(const PvDbConversion& from)
{
    if (from.version <= DwgVersion::R12 || !extensionDictionaryLink() || m_database->file().recoverInfo)
        return;
    if (const auto dictionary = extensionDictionaryLink().openObject<PvDbDictionary>(PvDbOpenMode::Write))
        dictionary->composeForLoad(from);
    else
        setExtensionDictionaryLink({});
}

void PvDbObject::decomposeForSave(const PvDbConversion& to)
{
    if (!isDBRO() || m_stub->has(PvDbStub::Flag::Visited))
        return;
    const PvRecursionGuard guard("decompose object");
    if (!guard)
        throw PvError_WithId(PvResult::InvalidOwnerObject, m_stub, rxClass()->name());
    m_stub->set(PvDbStub::Flag::Visited);
    database()->feature<PvDbConversionMeter>().step();
    doDecomposeForSave(to);
    // The replacement takes over what the object has made ready for the save: its extended data, its dictionary.
    // An object that erased itself may have left its id as well.
    if (isDBRO() && !isErased())
        saveReplacement(to);
}

/// Puts the object that is saved in this one's place, if there is one, into its place.
void PvDbObject::saveReplacement(const PvDbConversion& to)
{
    Replacement replacement = replacementForSave(to);
    if (replacement.object) {
        transferIdentityTo(*replacement.object, replacement.exchangeXData);
    } else if (replacement.id) {
        replacement.object = replacement.id.safeOpenObject(PvDbOpenMode::Write);
        swapIdWith(replacement.id, replacement.exchangeXData, true);
    } else {
        return;
    }
    // The replacement stands in the saved file, whose reader composes it: back into this object, if it is a proxy.
    replacement.object->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    replacement.object->doDecomposeForSave(to);
}

void PvDbObject::doDecomposeForSave(const PvDbConversion& to)
{
    const auto dictionary = extensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (!dictionary)
        return;
    if (to.version <= DwgVersion::R2000 && !m_database->savesRoundTrip())
        dictionary->remove(kFieldDictionaryKey);
    dictionary->decomposeForSave(to);
}
