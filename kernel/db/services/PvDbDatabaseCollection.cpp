#include "kernel/db/services/PvDbDatabaseCollection.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxDictionary.h"

#include <algorithm>

PV_DEFINE_CLASS(PvDbDatabaseCollection);

/// Holds the collection's lock for as long as it lives.
class PvDbDatabaseCollection::Iterator final : public PvRxIterator
{
public:
    Iterator(std::list<PvDbDatabase*>& databases, std::recursive_mutex& mutex)
        : m_lock(mutex), m_databases(databases), m_current(databases.begin())
    {}

    bool done() const override { return m_current == m_databases.end(); }

    /// False, and no move, at the end; otherwise moves on and answers true, also onto the end.
    bool next() override
    {
        if (done())
            return false;
        ++m_current;
        return true;
    }

    PvSmartPtr<PvRxObject> object() const override { return done() ? nullptr : PvSmartPtr<PvRxObject>(*m_current); }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    std::list<PvDbDatabase*>& m_databases;
    std::list<PvDbDatabase*>::iterator m_current;
};

void PvDbDatabaseCollection::start()
{
    pvServiceDictionary().putAt(kServiceName, pvCreate<PvDbDatabaseCollection>());
}

void PvDbDatabaseCollection::stop()
{
    pvServiceDictionary().remove(kServiceName);
}

// The events call the listener under their own lock, and the listener then takes the collection's: joining or
// leaving them under the collection's lock would take the two the other way round.
PvDbDatabaseCollection::PvDbDatabaseCollection()
{
    pvSystemEvents().addReactor(&m_listener);
}

PvDbDatabaseCollection::~PvDbDatabaseCollection()
{
    pvSystemEvents().removeReactor(&m_listener);
}

PvSmartPtr<PvRxIterator> PvDbDatabaseCollection::newIterator()
{
    return pvCreate<Iterator>(m_databases, m_mutex);
}

int PvDbDatabaseCollection::count() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(m_databases.size());
}

void PvDbDatabaseCollection::Listener::databaseConstructed(PvDbDatabase& database)
{
    const std::lock_guard lock(m_collection.m_mutex);
    m_collection.m_databases.push_back(&database);
}

void PvDbDatabaseCollection::Listener::databaseToBeDestroyed(PvDbDatabase& database)
{
    const std::lock_guard lock(m_collection.m_mutex);
    m_collection.m_databases.remove(&database);
}

PvSmartPtr<PvDbDatabaseCollection> pvDatabaseCollection()
{
    return pvStrictCast<PvDbDatabaseCollection>(pvServiceDictionary().getAt(PvDbDatabaseCollection::kServiceName));
}
