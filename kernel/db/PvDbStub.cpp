#include "kernel/db/PvDbStub.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStubTable.h"

PvDbStub::PvDbStub(PvDbDatabase& database, PvDbHandle handle, PvFlags<Flag> flags)
    : m_database(&database), m_handle(handle), m_flags(flags.bits())
{}

PvDbStub::~PvDbStub() = default;

PvDbObject* PvDbStub::object() const
{
    // A counted reference from its own stub would keep the database alive for ever.
    return has(Flag::IsDatabase) ? m_database : m_object.get();
}

void PvDbStub::bindObject(PvDbObject& object)
{
    if (m_object != &object) {
        PvDbObjectPtr bound = &object;
        // A stub is held open only while it has an object: an empty one, as a new object's is, has nothing to let go.
        if (m_object)
            detachObject();
        m_object = std::move(bound);
    }
    // Only read where none is set, as on every new stub: a locked write that changes nothing still waits for all the
    // writes before it, which a drawing of a million objects pays for a million times.
    const std::uint32_t cleared = bitOf(Flag::Erased) | bitOf(Flag::PermanentlyErased) | bitOf(Flag::NotInMemory);
    if ((m_flags.load(std::memory_order_acquire) & cleared) != 0)
        m_flags.fetch_and(~cleared, std::memory_order_acq_rel);
    object.m_stub = this;
    object.m_database = m_database;
}

void PvDbStub::detachObject()
{
    // Most stubs are not held open, and a database that ends lets go of every one: only a held one is written.
    const bool wasHeldOpen = has(Flag::HeldOpen);
    if (wasHeldOpen)
        set(Flag::HeldOpen, false);
    const PvDbObjectPtr object = std::move(m_object);
    if (wasHeldOpen)
        PvDbObjectPtr::adopt(object.get()).reset();
    // An object that ends here keeps its id, for the reactors that it says goodbye to.
    if (object && object->m_stub == this && object->numRefs() > 1) {
        object->m_stub = nullptr;
        object->m_database = nullptr;
        object->setExtensionDictionaryLink({});
    }
}

void PvDbStub::setPermanentlyErased()
{
    set(Flag::PermanentlyErased);
    detachObject();
}

PvDbStub* PvDbStub::redirection()
{
    const auto& redirections = m_database->stubs().m_redirections;
    const auto found = redirections.find(this);
    return found == redirections.end() ? nullptr : found->second;
}

void PvDbStub::redirectTo(PvDbStub* target)
{
    for (PvDbStub* link = target; link; link = link->has(Flag::Redirected) ? link->redirection() : nullptr) {
        if (link == this)
            pvThrowError(PvResult::InvalidInput);
    }
    m_database->stubs().m_redirections[this] = target;
    set(Flag::Redirected);
}

void PvDbStub::clearRedirection()
{
    m_database->stubs().m_redirections.erase(this);
    set(Flag::Redirected, false);
}

void PvDbStub::holdOpen(bool hold)
{
    if (hold == has(Flag::HeldOpen) || !m_object)
        return;
    set(Flag::HeldOpen, hold);
    // The flag stands for the reference, which saves every stub a second pointer.
    if (hold)
        PvDbObjectPtr(m_object).abandon();
    else
        PvDbObjectPtr::adopt(m_object.get()).reset();
}

void PvDbStub::swapObjectWith(PvDbStub& other)
{
    std::swap(m_object, other.m_object);
    m_object->m_stub = this;
    other.m_object->m_stub = &other;
}
