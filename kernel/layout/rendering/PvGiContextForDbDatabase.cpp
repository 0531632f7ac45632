#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"

#include "kernel/db/PvDbDatabase.h"

PvRxObject* PvGiContextForDbDatabase::database() const
{
    return m_database;
}

PvSmartPtr<PvGiDrawable> PvGiContextForDbDatabase::openDrawable(PvDbStub* id)
{
    return PvDbObjectId(id).openObject();
}

PvDbStub* PvGiContextForDbDatabase::handleToId(std::uint64_t handle) const
{
    return m_database ? m_database->getObjectId(PvDbHandle(handle)).stub() : nullptr;
}
