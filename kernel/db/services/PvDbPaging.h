/// Paging lets a host keep large drawings within a memory budget: objects that are closed leave memory and come back
/// the next time that their id is opened. Unloading drops an object that is unchanged since its file was read, for
/// the file's loader to read again; paging writes the object's data through the host's pager, which stores it. The
/// host decides: without a pager (as in this system's host) a database never pages.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvResult.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <cstdint>
#include <optional>
#include <vector>

class PvDbDatabase;
class PvDbHostAppServices;

/// What a host implements to store paged objects. Only the object's data passes through it: which object a record
/// belongs to, its class and what in memory hangs on it stay with the database, under the key.
class PvDbObjectPager : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbObjectPager, PvRxObject);

public:
    static constexpr int kUnloading = 0x1;
    static constexpr int kPaging = 0x2;

    /// kUnloading, kPaging or both.
    virtual int pagingType() const = 0;
    virtual void setDatabase(PvDbDatabase* database) { m_database = database; }
    PvDbDatabase* database() const { return m_database; }
    /// Asked before each object; PagingIsStopped ends the pass, any other refusal keeps the object.
    virtual PvResult canPage(PvDbObjectId /*id*/) { return PvResult::Ok; }
    /// The key under which the data is stored; nothing when the pager does not take it.
    virtual std::optional<std::uint64_t> write(std::vector<std::uint8_t> data) = 0;
    /// Nothing when it has no data under the key.
    virtual std::optional<std::vector<std::uint8_t>> read(std::uint64_t key) = 0;

private:
    PvDbDatabase* m_database = nullptr;
};

/// How a host hands over its pager: the databases of those host services page through it. Null takes it back.
void pvDbSetObjectPager(const PvDbHostAppServices& host, PvSmartPtr<PvDbObjectPager> pager);

/// What the database's objects do for paging. Every call is safe on any thread.
namespace PvDbPaging {

/// At a database's creation and the start of each load: a database whose host has a pager gets its page manager,
/// for unloading only while objects are still in its file.
void start(PvDbDatabase& database);
/// At the database's destruction.
void destroy(PvDbDatabase& database) noexcept;
bool isActive(const PvDbDatabase& database);

/// An object read from the file, which may be unloaded.
void registerObject(PvDbObjectId id);
/// An object that has been closed, which may be paged.
void addObject(PvDbObjectId id);
/// One pass over the objects in the order in which they came: NotInitializedYet when none has come.
PvResult pageObjects(PvDbDatabase& database);
/// Whether the object of the id waits in the host's pager.
bool isPaged(PvDbObjectId id);
/// Brings a paged object back; false when the id was not paged. InvalidInput when the pager lost its data.
bool pageIn(PvDbObjectId id);

} // namespace PvDbPaging
