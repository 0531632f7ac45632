/// The drawing context through which graphics reaches the objects of a database.
#pragma once

#include "kernel/gi/PvGiContext.h"

class PvDbDatabase;

class PvGiContextForDbDatabase : public PvGiContext
{
public:
    /// The database, which may be null, must outlive the context.
    explicit PvGiContextForDbDatabase(PvDbDatabase* database = nullptr) : m_database(database) {}

    PvRxObject* database() const override;
    PvSmartPtr<PvGiDrawable> openDrawable(PvDbStub* id) override;
    PvDbStub* handleToId(std::uint64_t handle) const override;

private:
    PvDbDatabase* m_database;
};
