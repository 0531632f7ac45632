// The part of PvDbObject that keeps its reactors and notifies them.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbObjectExtras.h"
#include "kernel/db/reactors/PvDbObjectOverrule.h"

namespace {

/// Sets a state for the length of a scope, however that ends.
class StateScope
{
public:
    StateScope(PvDbObject& object, PvDbObject::State state)
        : m_object(object), m_state(state), m_wasSet(object.hasState(state))
    {
        m_object.setState(m_state);
    }
    ~StateScope() { m_object.setState(m_state, m_wasSet); }

private:
    PvDbObject& m_object;
    PvDbObject::State m_state;
    bool m_wasSet;
};

/// The owner itself where opening it for write once more would change nothing: resident, neither erased nor
/// redirected, on one thread, already open for write with a holder of its own, neither notifying nor being undone
/// outside a transaction, and with no overrule that watches its opening. The block that a loader fills is so.
PvDbObject* ownerOpenForWrite(PvDbObjectId id)
{
    using Flag = PvDbStub::Flag;
    // An owner in memory is erased as its flags say.
    constexpr PvFlags<Flag> kNotDirectlyOpen{Flag::Redirected, Flag::NotInMemory, Flag::Erased,
                                             Flag::PermanentlyErased};
    PvDbStub* stub = id.stub();
    if (!stub || stub->hasAny(kNotDirectlyOpen))
        return nullptr;
    PvDbObject* owner = stub->object();
    if (!owner || stub->database()->multiThreadedMode() != PvDbThreadingMode::None)
        return nullptr;
    using State = PvDbObject::State;
    const bool isHeld = owner->numRefs() >= 2;
    const bool refusesOpening =
        owner->hasState(State::Notifying) || (owner->isUndoing() && !owner->hasState(State::HeldByTransaction));
    if (!isHeld || !owner->hasState(State::Open) || !owner->isWriteEnabled() || refusesOpening ||
        PvRxOverrule::first<PvDbObjectOverrule>(*owner))
        return nullptr;
    return owner;
}

} // namespace

void PvDbObject::addReactor(PvDbObjectReactor* reactor) const
{
    checkReadAccess();
    if (reactor && !extras().reactors.contains(reactor))
        extras().reactors.add(reactor);
}

void PvDbObject::removeReactor(PvDbObjectReactor* reactor) const
{
    if (checked(m_extras))
        m_extras->reactors.remove(reactor);
}

std::span<const PvSmartPtr<PvDbObjectReactor>> PvDbObject::reactors() const
{
    return checked(m_extras) ? m_extras->reactors.items() : std::span<const PvSmartPtr<PvDbObjectReactor>>();
}

void PvDbObject::addPersistentReactor(PvDbObjectId id)
{
    if (hasPersistentReactor(id))
        return;
    checkWriteAccessKeepingGraphics();
    extras().persistentReactors.append(id);
}

void PvDbObject::removePersistentReactor(PvDbObjectId id)
{
    checkWriteAccessKeepingGraphics();
    if (m_extras)
        m_extras->persistentReactors.remove(id);
}

bool PvDbObject::hasPersistentReactor(PvDbObjectId id) const
{
    return checked(m_extras) && m_extras->persistentReactors.contains(id);
}

std::span<const PvDbObjectId> PvDbObject::getPersistentReactors() const
{
    return checked(m_extras) ? m_extras->persistentReactors.ids() : std::span<const PvDbObjectId>();
}

namespace {

/// Tells the reactors of an object that has some. Out of line, so that an object without reactors costs each
/// notification no more than the test for them.
template <class Reactors, class Event>
[[gnu::noinline]] void notifyEachReactor(PvDbObject& object, PvDbObjectId self, const Reactors& reactors,
                                         const Event& event)
{
    using State = PvDbObject::State;
    const StateScope notifying(object, State::Notifying);
    reactors.notify(event);
    for (const PvDbObjectId id : PvDbObjectIdArray(object.getPersistentReactors())) {
        if (id == self)
            continue;
        if (const PvDbObjectPtr reactor = id.openObject(PvDbOpenMode::Notify, true)) {
            event(*reactor);
            reactor->setState(State::OpenForNotify, false);
        }
    }
}

/// Read first: a new object's stub has the flag from the start, and a locked write that changes nothing still waits
/// for every write before it, such as those that built the object.
void markNeedsSaving(PvDbStub& stub)
{
    if (!stub.has(PvDbStub::Flag::NeedsSaving))
        stub.set(PvDbStub::Flag::NeedsSaving);
}

} // namespace

/// `event` takes a transient and a persistent reactor alike.
template <class Event>
void PvDbObject::notifyReactors(const Event& event)
{
    if (m_extras) [[unlikely]]
        notifyEachReactor(*this, PvDbObjectId(m_stub), m_extras->reactors, event);
}

void PvDbObject::notifyOpenedForModify()
{
    m_database->fire(&PvDbDatabaseReactor::objectOpenedForModify, *this);
    notifyReactors([this](auto& reactor) { reactor.openedForModify(*this); });
}

void PvDbObject::notifyCopied(const PvDbObject& copy)
{
    notifyReactors([&](auto& reactor) { reactor.copied(*this, copy); });
}

void PvDbObject::fireSubObjModified(const PvDbObject& subObject)
{
    notifyReactors([&](auto& reactor) { reactor.subObjModified(*this, subObject); });
}

void PvDbObject::notifyUndone(bool erased)
{
    notifyReactors([this](auto& reactor) { reactor.modifyUndone(*this); });
    if (!hasState(State::ErasureIsAppendChange))
        return;

    notifyReactors([&](auto& reactor) { erased ? reactor.unappended(*this) : reactor.reappended(*this); });
    m_database->fire(erased ? &PvDbDatabaseReactor::objectUnAppended : &PvDbDatabaseReactor::objectReAppended, *this);
    setState(State::ErasureIsAppendChange, false);
}

void PvDbObject::propagateModify()
{
    if (!isDBRO() || !isModified())
        return;

    PvDbDatabase& database = *m_database;
    PvDbStub& stub = *m_stub;
    const bool erased = isErased();
    // Where neither the object nor its database has a reactor that may hear this, no code but this runs until the owner
    // hears of the change: of the notifications, only the state that they change is kept.
    if (!m_extras && !database.hearsObjectEvents()) {
        if (isUndoing())
            setState(State::ErasureIsAppendChange, false);
        setState(State::KnownAsErased, erased);
        if (hasState(State::Modified))
            markNeedsSaving(stub);
    } else {
        if (isNewObject()) {
            notifyReactors([this](auto& reactor) { reactor.openedForModify(*this); });
            database.fire(&PvDbDatabaseReactor::objectOpenedForModify, *this);
            database.fire(&PvDbDatabaseReactor::objectAppended, *this);
        }
        if (isModifiedGraphics())
            notifyReactors([this](auto& reactor) { reactor.modifiedGraphics(*this); });
        if (isUndoing())
            notifyUndone(erased);
        if (erased != hasState(State::KnownAsErased)) {
            setState(State::KnownAsErased, erased);
            notifyReactors([&](auto& reactor) { reactor.erased(*this, erased); });
            database.fire(&PvDbDatabaseReactor::objectErased, *this, erased);
        }
        if (hasState(State::XDataModified))
            notifyReactors([this](auto& reactor) { reactor.modifiedXData(*this); });
        if (hasState(State::Modified)) {
            notifyReactors([this](auto& reactor) { reactor.modified(*this); });
            markNeedsSaving(stub);
        }
        database.fire(&PvDbDatabaseReactor::objectModified, *this);
    }

    if (!isUndoing()) {
        if (PvDbObject* owner = ownerOpenForWrite(ownerId()))
            owner->ownedObjectModified(*this);
        else if (const PvDbObjectPtr opened = ownerId().openObject(PvDbOpenMode::Write))
            opened->ownedObjectModified(*this);
    }
    notifyReactors([&](auto& reactor) { reactor.objectClosed(&stub); });
    constexpr PvFlags<State> kSentChanges{State::New, State::Modified, State::XDataModified, State::Undoing};
    m_state.clear(kSentChanges);
}

void PvDbObject::sayGoodbye()
{
    if (!m_extras)
        return;
    setOpenMode(PvDbOpenMode::Read);
    m_extras->reactors.notify([this](PvDbObjectReactor& reactor) { reactor.goodbye(*this); });
}
