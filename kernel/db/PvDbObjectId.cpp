#include "kernel/db/PvDbObjectId.h"

#include "kernel/db/services/PvDbPaging.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStubLock.h"
#include "kernel/db/PvDbStubTable.h"

using Flag = PvDbStub::Flag;

PvDbDatabase* PvDbObjectId::database() const
{
    const PvDbStub* stub = m_stub ? m_stub->resolved() : nullptr;
    return stub ? stub->database() : nullptr;
}

PvDbHandle PvDbObjectId::getHandle() const
{
    const PvDbStub* stub = m_stub ? m_stub->resolved() : nullptr;
    return stub ? stub->handle() : PvDbHandle();
}

bool PvDbObjectId::isValid() const
{
    if (!m_stub)
        return false;
    if (m_stub->object())
        return true;
    const PvDbDatabase::FileState& file = m_stub->database()->file();
    return isPagedOut() && (file.isLoading || file.objectLoader || PvDbPaging::isPaged(*this));
}

bool PvDbObjectId::isErasedOrMissing() const
{
    return !isValid() || m_stub->has(Flag::Erased) || m_stub->has(Flag::PermanentlyErased);
}

PvResult PvDbObjectId::openObject(PvDbObjectPtr& result, PvDbOpenMode mode, bool openErased) const
{
    result.reset();
    if (!m_stub)
        return PvResult::NullObjectId;
    if (m_stub->has(Flag::Redirected))
        return PvDbObjectId(m_stub->resolved()).openObject(result, mode, openErased);
    if (!openErased && isErased())
        return PvResult::ObjectWasErased;
    if (m_stub->database()->multiThreadedMode() == PvDbThreadingMode::None) [[likely]]
        return openPlain(result, mode, openErased);
    return openAmongThreads(result, mode, openErased);
}

PvResult PvDbObjectId::openPlain(PvDbObjectPtr& result, PvDbOpenMode mode, bool openErased) const
{
    if (isPagedOut() && PvDbPaging::pageIn(*this)) [[unlikely]] {
        if (!openErased && m_stub->has(Flag::Erased))
            return PvResult::ObjectWasErased;
    } else if (isPagedOut() && m_stub->database()->file().objectLoader) [[unlikely]] {
        // Cleared first, so that an object that refers to itself is not loaded again while it is read.
        m_stub->set(Flag::NotInMemory, false);
        m_stub->database()->file().objectLoader->loadObject(*m_stub);
        if (!openErased && m_stub->has(Flag::Erased))
            return PvResult::ObjectWasErased;
    }

    PvDbObjectPtr object = m_stub->object();
    if (!object) {
        // One that a loader has yet to reach is not lost.
        m_stub->set(Flag::PermanentlyErased, !isValid());
        return PvResult::ObjectWasPermanentlyErased;
    }
    const PvResult status = object->open(mode);
    if (status == PvResult::Ok)
        result = std::move(object);
    return status;
}

/// The database keeps an object that was opened for read open, so that further readers need no lock.
PvResult PvDbObjectId::openAmongThreads(PvDbObjectPtr& result, PvDbOpenMode mode, bool openErased) const
{
    const PvDbDatabase& database = *m_stub->database();
    const bool isReading = database.multiThreadedMode() == PvDbThreadingMode::Reading;
    if (!isReading && !database.file().isLoadingInThreads)
        return openPlain(result, mode, openErased);
    if (m_stub->has(Flag::HeldOpen) && (!isReading || mode == PvDbOpenMode::Read)) {
        result = m_stub->object();
        return PvResult::Ok;
    }
    if (!isReading)
        throwError(PvResult::WrongObjectType);

    const PvDbStubLock lock(*m_stub);
    // Another reader may have opened it meanwhile: it stays as that one opened it.
    if (m_stub->has(Flag::HeldOpen) && mode == PvDbOpenMode::Read) {
        result = m_stub->object();
        return PvResult::Ok;
    }
    const bool wasClosed = !m_stub->object() || m_stub->object()->openMode() == PvDbOpenMode::NotOpen;
    const PvResult status = openPlain(result, mode, openErased);
    if (status == PvResult::Ok && (wasClosed || mode != PvDbOpenMode::Read))
        m_stub->holdOpen(mode == PvDbOpenMode::Read);
    return status;
}

void PvDbObjectId::throwError(PvResult result) const
{
    const PvDbObject* object = m_stub ? m_stub->object() : nullptr;
    throw PvError_WithId(result, *this, object ? object->rxClass()->name() : PvStringView());
}
