#include "kernel/db/PvDbObject.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbObjectExtras.h"
#include "kernel/db/PvDbStubLock.h"
#include "kernel/db/reactors/PvDbObjectOverrule.h"
#include "kernel/db/services/PvDbPaging.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "kernel/db/values/PvResBuf.h"

PV_DEFINE_CLASS(PvDbObject, .name = u"AcDbObject", .version = DwgVersion::R13);

namespace {

using State = PvDbObject::State;

constexpr PvFlags<State> kBirthState{State::New, State::Open, State::WriteEnabled, State::Modified};
constexpr PvFlags<State> kStateThatOutlastsClosing{State::Proxy, State::Cloned, State::HasDataStoreData,
                                                   State::SavesWithClassVersion};
constexpr PvDbObject::Levels kClosedLevels{.undo = -1, .transaction = -1};

} // namespace

PvDbObject::PvDbObject() : m_state(kBirthState)
{
    watchReleases();
}

PvDbObject::~PvDbObject() = default;

PvDbObject::Extras& PvDbObject::extras() const
{
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

void PvDbObject::setOwnerId(PvDbObjectId owner)
{
    if (!m_stub)
        throw PvError(PvResult::ObjectNotInDatabase);
    checkWriteAccessKeepingGraphics();
    m_stub->setOwner(owner.stub());
}

void PvDbObject::setGsNode(PvGsNode* node)
{
    checkReadAccess();
    m_gsNode = node;
}

PvResult PvDbObject::propertiesQuery(void* argument) const
{
    auto* overrule = PvRxOverrule::first<PvDbPropertiesOverrule>(*this);
    return overrule ? overrule->propertiesQuery(*this, argument) : doPropertiesQuery(argument);
}

// Opening and closing

PvDbOpenMode PvDbObject::openMode() const
{
    if (isWriteEnabled())
        return PvDbOpenMode::Write;
    return hasState(State::Open) ? PvDbOpenMode::Read : PvDbOpenMode::NotOpen;
}

/// Modes add up while an object is open several times. An object that threads read is opened again for read without
/// a write to its state.
void PvDbObject::setOpenMode(PvDbOpenMode mode)
{
    switch (mode) {
    case PvDbOpenMode::Notify: m_state.set(State::OpenForNotify); [[fallthrough]];
    case PvDbOpenMode::Write: m_state.set(State::WriteEnabled); [[fallthrough]];
    case PvDbOpenMode::Read:
        if (!hasState(State::Open))
            m_state.set(State::Open);
        break;
    case PvDbOpenMode::NotOpen:
        m_state &= kStateThatOutlastsClosing;
        m_levels = kClosedLevels;
        m_undoSuppressions = 0;
        break;
    }
}

PvResult PvDbObject::open(PvDbOpenMode mode)
{
    if (mode == PvDbOpenMode::NotOpen)
        return PvResult::InvalidInput;

    if (!hasState(State::Open)) {
        setState(State::KnownAsErased, m_stub->has(PvDbStub::Flag::Erased));
    } else if (mode != PvDbOpenMode::Read) {
        if (hasState(State::Notifying))
            return PvResult::WasNotifying;
        if (isUndoing() && !hasState(State::HeldByTransaction))
            return PvResult::WasOpenForUndo;
    }
    setOpenMode(mode);
    auto* overrule = PvRxOverrule::first<PvDbObjectOverrule>(*this);
    return overrule ? overrule->open(*this, mode) : doOpen(mode);
}

PvResult PvDbObject::upgradeToWrite()
{
    checkReadAccess();
    if (isWriteEnabled())
        return PvResult::Ok;
    PvDbObjectPtr again;
    return objectId().openObject(again, PvDbOpenMode::Write, true);
}

/// Inline in each caller: every close of every object runs it.
[[gnu::always_inline]] inline void PvDbObject::endWriteSession()
{
    if (!isDBRO() || this == m_database)
        return;

    if (auto* overrule = PvRxOverrule::first<PvDbObjectOverrule>(*this))
        overrule->close(*this);
    else
        doClose();
    if (!isWriteEnabled())
        return;
    propagateModify();
    // An object that has erased itself for good is as new, and so open for write.
    setState(State::WriteEnabled, !m_stub);
}

void PvDbObject::downgradeToRead()
{
    endWriteSession();
}

void PvDbObject::doClose()
{
    if (isModifiedGraphics())
        updateContextData();
}

/// The stub holds one reference to a resident object, so the last but one is the last user's.
void PvDbObject::willRelease(int references) noexcept
{
    if (this == m_database) {
        if (references == 1)
            m_database->announceEnd();
    } else if (references == 1) {
        if (m_extras)
            sayGoodbye();
    } else if (m_stub && hasState(State::Open) && m_stub->object() == this) {
        close();
    }
}

void PvDbObject::downgradeToReadOrWarn() noexcept
{
    const PvDbDatabase* database = m_database;
    const PvDbObjectId id = m_stub;
    try {
        endWriteSession();
    } catch (const std::exception& error) {
        if (database)
            database->warning(pvFormat(u"%s%s: %s", rxClass()->name(), pvDbObjectIdName(id), error.what()));
    }
}

void PvDbObject::close()
{
    const PvDbDatabase& database = *m_database;
    const PvDbObjectId id = m_stub;
    const PvDbStubLock lock(*m_stub);
    // This runs in the destructor of a pointer, which cannot throw.
    if (!database.m_isBeingDestroyed)
        downgradeToReadOrWarn();
    if (!m_stub)
        return;
    setState(State::New, false);
    if (numRefs() == 2) {
        setOpenMode(PvDbOpenMode::NotOpen);
        PvDbPaging::addObject(id);
    }
}

void PvDbObject::markUnmodified()
{
    m_state.clear({State::New, State::Modified, State::GraphicsModified, State::XDataModified});
}

// Access checks

void PvDbObject::checkNotifyAccess() const
{
    if (!hasState(State::OpenForNotify))
        throw PvError(PvResult::InvalidOpenState);
}

void PvDbObject::recordWriteAccess(bool autoUndo, bool recordModified)
{
    if (!isWriteEnabled())
        throw PvError_WithId(PvResult::NotOpenedForWrite, m_stub, rxClass()->name());
    if (!m_stub)
        return;

    if (recordModified) {
        const bool isFirstChange = !hasState(State::Modified);
        setModified();
        if (isFirstChange)
            notifyOpenedForModify();
    }
    m_database->undoState().recordWrite(*this, autoUndo, recordModified);
}

/// For changes that cannot show in the picture.
void PvDbObject::checkWriteAccessKeepingGraphics()
{
    const bool wasModified = isModifiedGraphics();
    checkWriteAccess();
    setGraphicsModified(wasModified);
}

// Erasing

PvResult PvDbObject::erase(bool erasing)
{
    if (!isDBRO())
        return PvResult::NoDatabase;
    if (isErased() == erasing)
        return PvResult::Ok;
    checkWriteAccess(false, false);
    auto* overrule = PvRxOverrule::first<PvDbObjectOverrule>(*this);
    if (const PvResult refusal = overrule ? overrule->erase(*this, erasing) : doErase(erasing); refusal != PvResult::Ok)
        return refusal;

    PvDbUndoState& undo = m_database->undoState();
    if (undo.isReplaying())
        undo.forceNextRecord();
    checkWriteAccess(false);
    m_stub->set(PvDbStub::Flag::Erased, erasing);

    using Code = PvDbObjectUndoCode;
    if (hasState(State::ErasureIsAppendChange))
        beginPartialUndo(classDescriptor(), erasing ? Code::Reappend : Code::Unappend);
    else
        beginPartialUndo(classDescriptor(), erasing ? Code::Unerase : Code::Erase);

    if (erasing && !undo.hasFiler() && !hasState(State::HeldByTransaction) && canDiscardOnErase())
        discard();
    return PvResult::Ok;
}

void PvDbObject::discard()
{
    downgradeToRead();
    m_state = kBirthState | (m_state & PvFlags<State>{State::Proxy, State::SavesWithClassVersion});
    m_levels = {};
    m_undoSuppressions = 0;
    setExtensionDictionaryLink({});
    std::exchange(m_stub, nullptr)->detachObject();
}

// Extended data

const PvDbXData* PvDbObject::findXData() const
{
    return m_extras && !m_extras->xData.empty() ? &m_extras->xData : nullptr;
}

PvDbXData& PvDbObject::xDataStorage()
{
    return extras().xData;
}

void PvDbObject::setXDataStorage(PvDbXData data)
{
    if (m_extras || !data.empty())
        extras().xData = std::move(data);
}

PvResBufPtr PvDbObject::xData(PvStringView appName) const
{
    checkReadAccess();
    return hasXData() ? m_extras->xData.get(appName, m_stub) : nullptr;
}

void PvDbObject::setXData(const PvResBufPtr& chain)
{
    checkWriteAccess();
    xDataStorage().set(chain, m_stub);
    m_state.set({State::XDataModified, State::Modified});
}

void PvDbObject::xDataTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    if (hasXData())
        xDataStorage().transformBy(matrix);
}

namespace {

/// The record's items after the application's name: "AnnotativeData", an opening brace, a version, the annotative
/// flag and, when present, the flag that shows the object at every scale.
constexpr int kAnnotativeFlagPosition = 4;
constexpr int kAllVisibleFlagPosition = 5;

bool isAnnotativeFlagSet(PvResBufPtr item, int position)
{
    for (int skipped = 0; item && skipped < position; ++skipped)
        item = item->next();
    return item && item->restype() == 1070 && item->getInt16() == 1;
}

} // namespace

bool PvDbObject::isAnnotativeByXData() const
{
    PvResBufPtr item = xData(u"AcadAnnotative");
    if (!item)
        item = xData(u"AcadAnnotativeDecomposition");
    return isAnnotativeFlagSet(item, kAnnotativeFlagPosition);
}

bool PvDbObject::isAnnoAllVisibleByXData() const
{
    return isAnnotativeFlagSet(xData(u"AcadAnnotative"), kAllVisibleFlagPosition);
}
