#include "kernel/db/services/PvDbPaging.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbObject.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/reactors/PvDbObjectReactor.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"

#include <atomic>
#include <list>
#include <mutex>
#include <unordered_map>

PV_DEFINE_CLASS(PvDbObjectPager, .isAbstract = true);

namespace {

using StubFlag = PvDbStub::Flag;

/// Writes ids as handles of the page's database, and keeps those of other databases in memory, so that nothing in
/// the stored data is trusted as an address when it is read back.
class PageFiler final : public PvDbDwgCopyFiler
{
public:
    PageFiler(PvDbDatabase& database, std::vector<PvDbObjectId>& foreignIds, std::vector<void*>& pointers)
        : PvDbDwgCopyFiler(&database, kPageFiler), m_database(database), m_foreignIds(foreignIds), m_pointers(pointers)
    {}

    /// The data holds the pointer's place in the list that stays in memory.
    void writeInMemoryPointer(void* pointer) override
    {
        writeInt64(static_cast<std::int64_t>(m_pointers.size()));
        m_pointers.push_back(pointer);
    }
    void* readInMemoryPointer() override
    {
        const auto index = static_cast<std::size_t>(readInt64());
        if (index >= m_pointers.size())
            throw PvError(PvResult::InvalidInput);
        return m_pointers[index];
    }

    void writeId(PvDbReferenceType, PvDbObjectId id) override
    {
        if (!id) {
            writeUInt8(kNull);
        } else if (id.homeDatabase() == &m_database) {
            writeUInt8(kOwn);
            writeInt64(static_cast<std::int64_t>(id.getHandle().value()));
        } else {
            writeUInt8(kForeign);
            writeInt64(static_cast<std::int64_t>(m_foreignIds.size()));
            m_foreignIds.push_back(id);
        }
    }

    PvDbObjectId readId(PvDbReferenceType) override
    {
        switch (readUInt8()) {
        case kNull: return {};
        case kOwn: return m_database.getObjectId(PvDbHandle(static_cast<std::uint64_t>(readInt64())), true);
        case kForeign: {
            const auto index = static_cast<std::size_t>(readInt64());
            if (index >= m_foreignIds.size())
                throw PvError(PvResult::InvalidInput);
            return m_foreignIds[index];
        }
        default: throw PvError(PvResult::InvalidInput);
        }
    }

private:
    static constexpr std::uint8_t kNull = 0;
    static constexpr std::uint8_t kOwn = 1;
    static constexpr std::uint8_t kForeign = 2;

    PvDbDatabase& m_database;
    std::vector<PvDbObjectId>& m_foreignIds;
    std::vector<void*>& m_pointers;
};

/// What stays in memory of an object that is paged out.
struct PagedObject {
    PvDbStub* stub = nullptr;
    const PvRxClass* rxClass = nullptr;
    PvGsNode* gsNode = nullptr;
    std::vector<PvSmartPtr<PvDbObjectReactor>> reactors;
    std::vector<PvDbObjectId> foreignIds;
    std::vector<void*> pointers;
    bool needsSaving = false;
    bool isErased = false;
};

class PageManager
{
public:
    PageManager(PvDbDatabase& database, PvSmartPtr<PvDbObjectPager> pager, int type)
        : m_database(database), m_pager(std::move(pager)), m_type(type)
    {}

    void registerObject(PvDbStub& stub)
    {
        const std::lock_guard lock(m_mutex);
        if (m_type & PvDbObjectPager::kUnloading)
            moveToEnd(stub);
    }

    void addObject(PvDbStub& stub)
    {
        const std::lock_guard lock(m_mutex);
        // What the pass itself opens and closes keeps its place.
        if (!m_isPaging)
            moveToEnd(stub);
    }

    PvResult pageObjects()
    {
        const std::lock_guard lock(m_mutex);
        if (m_list.empty())
            return PvResult::NotInitializedYet;
        const std::vector<PvDbStub*> order(m_list.begin(), m_list.end());
        m_isPaging = true;
        const PvScopeExit done([this] { m_isPaging = false; });
        for (PvDbStub* stub : order) {
            if (stub->has(StubFlag::PermanentlyErased)) {
                takeOff(*stub);
                continue;
            }
            if (pageObject(*stub) == PvResult::PagingIsStopped)
                break;
        }
        return PvResult::Ok;
    }

    bool isPaged(PvDbStub& stub)
    {
        const std::lock_guard lock(m_mutex);
        return m_pagedKeys.contains(&stub);
    }

    bool pageIn(PvDbStub& stub)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_pagedKeys.find(&stub);
        if (found == m_pagedKeys.end())
            return false;
        const std::uint64_t key = found->second;
        const std::optional<std::vector<std::uint8_t>> data = m_pager->read(key);
        if (!data)
            throw PvError(PvResult::InvalidInput);
        PagedObject paged = std::move(m_paged.at(key));
        m_paged.erase(key);
        m_pagedKeys.erase(found);

        const PvDbUndoSuppression unrecorded(m_database);
        const auto object = pvCast<PvDbObject>(paged.rxClass->create());
        if (!object)
            throw PvError(PvResult::InvalidInput);
        stub.set(StubFlag::NotInMemory, false);
        stub.bindObject(*object);
        PageFiler filer(m_database, paged.foreignIds, paged.pointers);
        for (const std::uint8_t byte : *data)
            filer.writeUInt8(byte);
        filer.seek(0);
        {
            const PvDbObjectPtr writing = PvDbObjectId(&stub).safeOpenObject(PvDbOpenMode::Write, true);
            writing->dwgIn(filer);
            for (const auto& reactor : paged.reactors)
                writing->addReactor(reactor.get());
            writing->setGsNode(paged.gsNode);
            writing->markUnmodified();
        }
        stub.set(StubFlag::NeedsSaving, paged.needsSaving);
        stub.set(StubFlag::Erased, paged.isErased);
        return true;
    }

    /// The pager goes with the manager; records that it still holds are of no use any more.
    ~PageManager() = default;

private:
    PvResult pageObject(PvDbStub& stub)
    {
        PvDbObject* object = stub.object();
        if (!object)
            return PvResult::Ok;
        if (object->openMode() != PvDbOpenMode::NotOpen)
            return PvResult::InvalidOpenState;
        if (const PvResult answer = m_pager->canPage(PvDbObjectId(&stub)); answer != PvResult::Ok)
            return answer;
        const bool isUnchangedFromFile = !stub.has(StubFlag::NeedsSaving) && m_database.hasPendingLoader();
        const bool hasReactors = !PvDbObjectId(&stub).safeOpenObject(PvDbOpenMode::Read, true)->reactors().empty();
        if ((m_type & PvDbObjectPager::kUnloading) && isUnchangedFromFile && !hasReactors)
            unload(stub);
        else if (m_type & PvDbObjectPager::kPaging)
            pageOut(stub);
        return PvResult::Ok;
    }

    /// The file's loader reads it again when it is opened.
    void unload(PvDbStub& stub)
    {
        takeOff(stub);
        PvDbObjectId(&stub).safeOpenObject(PvDbOpenMode::Read, true)->setGsNode(nullptr);
        stub.detachObject();
        stub.set(StubFlag::NotInMemory);
    }

    void pageOut(PvDbStub& stub)
    {
        PagedObject paged{
            .stub = &stub, .needsSaving = stub.has(StubFlag::NeedsSaving), .isErased = stub.has(StubFlag::Erased)};
        PageFiler filer(m_database, paged.foreignIds, paged.pointers);
        {
            const PvDbObjectPtr reading = PvDbObjectId(&stub).safeOpenObject(PvDbOpenMode::Read, true);
            paged.rxClass = reading->rxClass();
            paged.gsNode = reading->gsNode();
            paged.reactors.assign(reading->reactors().begin(), reading->reactors().end());
            reading->dwgOut(filer);
        }
        const std::span<const std::uint8_t> bytes = filer.bytes();
        const std::optional<std::uint64_t> key = m_pager->write({bytes.begin(), bytes.end()});
        if (!key)
            return;
        PvDbObjectId(&stub).safeOpenObject(PvDbOpenMode::Read, true)->setGsNode(nullptr);
        takeOff(stub);
        stub.detachObject();
        stub.set(StubFlag::NotInMemory);
        m_pagedKeys[&stub] = *key;
        m_paged[*key] = std::move(paged);
    }

    void moveToEnd(PvDbStub& stub)
    {
        takeOff(stub);
        m_positions[&stub] = m_list.insert(m_list.end(), &stub);
    }

    void takeOff(PvDbStub& stub)
    {
        if (const auto found = m_positions.find(&stub); found != m_positions.end()) {
            m_list.erase(found->second);
            m_positions.erase(found);
        }
    }

    PvDbDatabase& m_database;
    PvSmartPtr<PvDbObjectPager> m_pager;
    int m_type;
    std::recursive_mutex m_mutex;
    bool m_isPaging = false;
    std::list<PvDbStub*> m_list;
    std::unordered_map<PvDbStub*, std::list<PvDbStub*>::iterator> m_positions;
    std::unordered_map<std::uint64_t, PagedObject> m_paged;
    std::unordered_map<PvDbStub*, std::uint64_t> m_pagedKeys;
};

/// The pagers of the hosts and the managers of the databases. Most programs have neither, which one atomic tells.
struct Registry {
    std::mutex mutex;
    std::unordered_map<const PvDbHostAppServices*, PvSmartPtr<PvDbObjectPager>> pagers;
    std::unordered_map<const PvDbDatabase*, std::shared_ptr<PageManager>> managers;
};

/// Whether any database has a manager. Outside the registry, so that every object's closing tests it without the
/// registry's guarded first use.
constinit std::atomic<bool> g_hasManagers = false;

Registry& registry()
{
    static Registry instance;
    return instance;
}

std::shared_ptr<PageManager> managerOf(const PvDbDatabase* database)
{
    if (!database || !g_hasManagers.load(std::memory_order_relaxed))
        return nullptr;
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    const auto found = all.managers.find(database);
    return found != all.managers.end() ? found->second : nullptr;
}

} // namespace

void pvDbSetObjectPager(const PvDbHostAppServices& host, PvSmartPtr<PvDbObjectPager> pager)
{
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    if (pager)
        all.pagers[&host] = std::move(pager);
    else
        all.pagers.erase(&host);
}

void PvDbPaging::start(PvDbDatabase& database)
{
    Registry& all = registry();
    PvSmartPtr<PvDbObjectPager> pager;
    {
        const std::lock_guard lock(all.mutex);
        if (all.managers.contains(&database))
            return;
        const auto found = all.pagers.find(database.appServices());
        if (found == all.pagers.end())
            return;
        pager = found->second;
    }
    pager->setDatabase(&database);
    const int type = pager->pagingType();
    const bool pages = type & PvDbObjectPager::kPaging;
    const bool unloads = (type & PvDbObjectPager::kUnloading) && database.hasPendingLoader();
    if (!pages && !unloads)
        return;
    const std::lock_guard lock(all.mutex);
    all.managers[&database] = std::make_shared<PageManager>(database, std::move(pager), type);
    g_hasManagers = true;
}

void PvDbPaging::destroy(PvDbDatabase& database) noexcept
{
    if (!g_hasManagers.load(std::memory_order_relaxed))
        return;
    Registry& all = registry();
    std::shared_ptr<PageManager> manager;
    const std::lock_guard lock(all.mutex);
    if (const auto found = all.managers.find(&database); found != all.managers.end()) {
        manager = std::move(found->second);
        all.managers.erase(found);
    }
    g_hasManagers = !all.managers.empty();
}

bool PvDbPaging::isActive(const PvDbDatabase& database)
{
    return managerOf(&database) != nullptr;
}

// These two run for every object that is added and closed: they test the flag before they make a pointer.

void PvDbPaging::registerObject(PvDbObjectId id)
{
    if (!g_hasManagers.load(std::memory_order_relaxed))
        return;
    if (const auto manager = managerOf(id.homeDatabase()))
        manager->registerObject(*id.stub());
}

void PvDbPaging::addObject(PvDbObjectId id)
{
    if (!g_hasManagers.load(std::memory_order_relaxed))
        return;
    if (const auto manager = managerOf(id.homeDatabase()))
        manager->addObject(*id.stub());
}

PvResult PvDbPaging::pageObjects(PvDbDatabase& database)
{
    const auto manager = managerOf(&database);
    return manager ? manager->pageObjects() : PvResult::NotInitializedYet;
}

bool PvDbPaging::isPaged(PvDbObjectId id)
{
    const auto manager = managerOf(id.homeDatabase());
    return manager && manager->isPaged(*id.stub());
}

bool PvDbPaging::pageIn(PvDbObjectId id)
{
    const auto manager = managerOf(id.homeDatabase());
    return manager && manager->pageIn(*id.stub());
}
