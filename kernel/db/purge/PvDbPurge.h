/// Which objects of a database something holds on to: the walk behind PvDbDatabase::purge and countHardReferences.
#pragma once

#include "kernel/db/filers/PvDbIdFiler.h"

#include <deque>
#include <map>

/// Files every object that the header reaches through ownership, once each, breadth first, and notes in the stubs of
/// this database which objects are queued and which a hard reference holds. Its end clears those marks.
class PvDbPurgeController
{
public:
    explicit PvDbPurgeController(PvDbDatabase& database) : m_database(database) {}
    ~PvDbPurgeController();
    PvDbPurgeController(const PvDbPurgeController&) = delete;
    PvDbPurgeController& operator=(const PvDbPurgeController&) = delete;

    PvDbDatabase& database() const { return m_database; }

    /// Files the header and then what it owns, through the filer.
    void collectReferences(PvDbDwgFiler& filer);
    /// A reference within this database.
    void noteReference(PvDbObjectId id, PvDbReferenceType type);
    /// An owned object of another database, to be walked without marks.
    void queue(PvDbObjectId id) { m_queue.push_back(id); }

private:
    PvDbDatabase& m_database;
    std::deque<PvDbObjectId> m_queue;
};

/// Reports the references that an object writes; soft pointers do not keep anything.
class PvDbPurgeFiler : public PvDbIdFiler
{
public:
    explicit PvDbPurgeFiler(PvDbPurgeController& controller)
        : PvDbIdFiler(&controller.database(), kPurgeFiler), m_controller(controller)
    {}

    void addReference(PvDbObjectId id, PvDbReferenceType type) override;

protected:
    /// Resolved through the redirection of a stub of another database; null when it does not lead into this one.
    PvDbObjectId ownId(PvDbObjectId id) const;
    PvDbPurgeController& controller() const { return m_controller; }

private:
    PvDbPurgeController& m_controller;
};

/// Counts the hard references to the ids that it was given.
class PvDbCountFiler : public PvDbPurgeFiler
{
public:
    using PvDbPurgeFiler::PvDbPurgeFiler;

    /// A later counter of the same id replaces an earlier one.
    void countInto(PvDbObjectId id, std::uint32_t& counter) { m_counters[id.stub()] = &counter; }

    void addReference(PvDbObjectId id, PvDbReferenceType type) override;

private:
    void count(PvDbObjectId id);

    std::map<PvDbStub*, std::uint32_t*> m_counters;
};
