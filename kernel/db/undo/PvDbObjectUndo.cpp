// The part of PvDbObject that exchanges identities and replays the object's own undo records.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbObjectExtras.h"
#include "kernel/db/filers/OwnerIdUpdateFiler.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/db/undo/PvDbUndoState.h"

#include <map>

using Code = PvDbObjectUndoCode;

namespace {

constexpr int kSwapsXData = 1;
constexpr int kSwapsDictionary = 2;

/// Reads back what was written, but with some ids exchanged for others. It takes back a translation, so it files what
/// a translation does: the owner and the lists of owned entities too.
class PvDbUndoXlateFiler : public PvDbDwgCopyFiler
{
public:
    using IdMap = std::map<PvDbObjectId, PvDbObjectId>;

    PvDbUndoXlateFiler(PvDbDatabase* database, const IdMap& map) : PvDbDwgCopyFiler(database, kIdXlateFiler), m_map(map)
    {}

    PvDbObjectId readId(PvDbReferenceType type) override
    {
        const PvDbObjectId id = PvDbDwgCopyFiler::readId(type);
        const auto found = m_map.find(id);
        return found == m_map.end() ? id : found->second;
    }

private:
    const IdMap& m_map;
};

} // namespace

void PvDbObject::disableUndoRecording(bool disable)
{
    m_undoSuppressions = std::max(0, m_undoSuppressions + (disable ? 1 : -1));
}

PvDbDwgFiler* PvDbObject::undoFiler()
{
    checkReadAccess();
    if (!isWriteEnabled())
        throw PvError_WithId(PvResult::NotOpenedForWrite, m_stub, rxClass()->name());
    return m_stub && !isUndoRecordingDisabled() ? m_database->undoState().partialUndoFiler() : nullptr;
}

PvDbDwgFiler* PvDbObject::beginUndoRecord(const PvRxClass* recorder, std::int16_t code)
{
    PvDbDwgFiler* filer = undoFiler();
    if (filer) {
        pvDbWriteClass(*filer, recorder);
        filer->writeInt16(code);
    }
    return filer;
}

/// For changes that the object's whole state, which may have been recorded already, does not cover.
PvDbDwgFiler* PvDbObject::beginForcedUndo(Code code)
{
    m_database->undoState().forceNextRecord();
    checkWriteAccess(false);
    return beginPartialUndo(classDescriptor(), code);
}

void PvDbObject::setOwnerOfOwnedObjects(PvDbObjectId owner) const
{
    OwnerIdUpdateFiler filer(m_database, owner);
    writeDwgFields(filer);
}

void PvDbObject::swapIdWith(PvDbObjectId otherId, bool swapXData, bool swapExtensionDictionary)
{
    const PvDbObjectPtr other = otherId.openObject(PvDbOpenMode::Write, true);
    if (!isDBRO() || !other)
        throw PvError(PvResult::NoDatabase);
    if (other->m_database != m_database)
        throw PvError(PvResult::WrongDatabase);
    checkWriteAccess(false, false);
    doSwapIdWith(otherId, swapXData, swapExtensionDictionary);

    const int options = (swapXData ? kSwapsXData : 0) + (swapExtensionDictionary ? kSwapsDictionary : 0);
    if (PvDbDwgFiler* undo = beginForcedUndo(static_cast<Code>(static_cast<int>(Code::SwapIds) + options)))
        undo->writeSoftPointerId(otherId);
    other->setModified();

    if (swapXData)
        std::swap(xDataStorage(), other->xDataStorage());
    if (swapExtensionDictionary)
        std::swap(extras().extensionDictionary, other->extras().extensionDictionary);
    m_stub->swapObjectWith(*other->m_stub);
    // A node belongs with an id: that is what the graphics system finds the object by.
    std::swap(m_gsNode, other->m_gsNode);

    for (const PvDbObject* object : {this, other.get()}) {
        if (!object->isCloned())
            object->setOwnerOfOwnedObjects(object->m_stub);
    }
    m_database->undoState().objectIdsSwapped(*this, *other);
}

void PvDbObject::transferIdentityTo(PvDbObject& successor, bool exchangeXData, bool keepExtensionDictionary)
{
    if (!isDBRO() || successor.isDBRO())
        throw PvError(PvResult::IllegalReplacement);
    m_database->recordClassInUse(successor);
    if (PvDbDwgFiler* undo = beginForcedUndo(Code::RestoreIdentity)) {
        pvDbWriteClass(*undo, rxClass());
        pvDbWriteClass(*undo, originalClass());
        dwgOut(*undo);
        writeOwnedEntityIds(*undo);
    }
    doHandOverTo(successor);

    const PvDbObjectId dictionary = extensionDictionaryLink();
    setOwnerOfOwnedObjects({});
    setExtensionDictionaryLink({});
    if (exchangeXData)
        successor.setXDataStorage(m_extras ? std::exchange(m_extras->xData, {}) : PvDbXData());
    if (m_extras) {
        successor.extras().persistentReactors = std::exchange(m_extras->persistentReactors, {});
        successor.extras().reactors = std::exchange(m_extras->reactors, {});
    }
    handOverStubTo(successor);

    if (keepExtensionDictionary) {
        if (successor.m_extras)
            successor.m_extras->pendingFields.clear();
        successor.setExtensionDictionaryLink(dictionary);
        successor.updateContextData();
    } else {
        successor.makeFieldsResident();
    }
    successor.setOwnerOfOwnedObjects(successor.m_stub);
}

/// The successor carries on this object's open session, and this object is as new.
void PvDbObject::handOverStubTo(PvDbObject& successor)
{
    const PvDbObjectPtr keepAlive = this;
    PvDbStub& stub = *std::exchange(m_stub, nullptr);
    const bool wasErased = stub.has(PvDbStub::Flag::Erased);
    stub.bindObject(successor);
    stub.set(PvDbStub::Flag::Erased, wasErased);

    for (const State state : {State::New, State::Undoing, State::KnownAsErased})
        successor.setState(state, hasState(state));
    successor.setModified();
    successor.m_levels = std::exchange(m_levels, {});
    successor.m_gsNode = std::exchange(m_gsNode, nullptr);
    setState(State::New);
    setState(State::HeldByTransaction, false);
}

void PvDbObject::applyPartialUndo(PvDbDwgFiler& filer, const PvRxClass* recorder)
{
    if (recorder != classDescriptor())
        throw PvError(PvResult::NotThatKindOfClass);

    const Code code{filer.readInt16()};
    if (code >= Code::SwapIds && code <= Code::LastSwapIds) {
        const int options = static_cast<int>(code) - static_cast<int>(Code::SwapIds);
        swapIdWith(filer.readSoftPointerId(), options & kSwapsXData, options & kSwapsDictionary);
        return;
    }

    switch (code) {
    case Code::Unappend:
    case Code::Reappend: setState(State::ErasureIsAppendChange); [[fallthrough]];
    case Code::Erase:
    case Code::Unerase: erase(code == Code::Erase || code == Code::Unappend); break;
    case Code::RestoreIdentity: undoIdentityTransfer(filer); break;
    case Code::TranslateReferences: undoTranslation(filer); break;
    case Code::RestoreLevels:
        if (!m_database->undoState().isReplaying()) {
            m_levels.transaction = filer.readInt32();
            m_levels.undo = filer.readInt32();
        }
        break;
    case Code::SubEntityModified:
        checkWriteAccess(false);
        beginPartialUndo(classDescriptor(), code);
        break;
    default: break;
    }
}

void PvDbObject::undoIdentityTransfer(PvDbDwgFiler& filer)
{
    const PvDbObjectPtr predecessor = pvStrictCast<PvDbObject>(pvDbReadClass(filer)->create());
    if (!predecessor)
        throw PvError(PvResult::NotApplicable);
    predecessor->setOriginalClass(pvDbReadClass(filer));
    transferIdentityTo(*predecessor, false, false);

    const PvDbUndoSuppression unrecorded(*predecessor);
    predecessor->dwgIn(filer);
    predecessor->readOwnedEntityIds(filer);
    predecessor->setOwnerOfOwnedObjects(predecessor->m_stub);
}

void PvDbObject::undoTranslation(PvDbDwgFiler& filer)
{
    PvDbUndoXlateFiler::IdMap map;
    while (const PvDbObjectId from = filer.readSoftPointerId())
        map[from] = filer.readSoftPointerId();

    const bool wasModified = isModifiedGraphics();
    if (PvDbDwgFiler* undo = beginForcedUndo(Code::TranslateReferences)) {
        for (const auto& [from, to] : map) {
            undo->writeSoftPointerId(to);
            undo->writeSoftPointerId(from);
        }
        undo->writeSoftPointerId({});
    }

    const PvDbUndoSuppression unrecorded(*this);
    PvDbUndoXlateFiler translator(m_database, map);
    dwgOut(translator);
    translator.seek(0);
    dwgIn(translator);
    setGraphicsModified(wasModified);
}
