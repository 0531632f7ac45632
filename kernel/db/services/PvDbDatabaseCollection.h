/// The register of every drawing database that the host services have made and that still lives, for host code that
/// wants to walk the open drawings. Nothing in the conversion reads it.
#pragma once

#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/runtime/PvRxIterator.h"

#include <list>
#include <mutex>

class PvDbDatabase;

/// Learns of databases through the process's events: one enters when the host services have made it, and leaves just
/// before it is destroyed. It holds no reference to them. Any thread may use it.
class PvDbDatabaseCollection : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbDatabaseCollection, PvRxObject);

public:
    static constexpr PvStringView kServiceName = u"PvDbDatabaseCollection";

    /// Puts a collection into the service dictionary, and takes it out again; the database module calls them.
    static void start();
    static void stop();

    PvDbDatabaseCollection();
    ~PvDbDatabaseCollection() override;
    PvDbDatabaseCollection(const PvDbDatabaseCollection&) = delete;
    PvDbDatabaseCollection& operator=(const PvDbDatabaseCollection&) = delete;

    /// Walks the databases in the order in which they were made. Until the iterator is released, no other thread
    /// can add or remove one; this thread still can, and its walk then sees the change.
    PvSmartPtr<PvRxIterator> newIterator();
    int count() const;

private:
    class Iterator;

    /// Part of the collection, so that the event service's references do not decide its life.
    class Listener final : public PvRxEventReactor
    {
    public:
        explicit Listener(PvDbDatabaseCollection& collection) : m_collection(collection) {}
        void databaseConstructed(PvDbDatabase& database) override;
        void databaseToBeDestroyed(PvDbDatabase& database) override;

    private:
        PvDbDatabaseCollection& m_collection;
    };

    std::list<PvDbDatabase*> m_databases;
    mutable std::recursive_mutex m_mutex;
    Listener m_listener{*this};
};

/// Null while the database module is not running.
PvSmartPtr<PvDbDatabaseCollection> pvDatabaseCollection();
