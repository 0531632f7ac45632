/// Gives one thread at a time access to one object, while several threads read a database.
#pragma once

#include "kernel/db/PvDbStub.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"

#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>

/// Mutexes for the few keys that are locked at any moment, so that objects need none of their own.
class PvDbStubLockPool
{
public:
    /// Waits for the key's mutex, which is recursive. Different keys never wait for each other.
    void lock(const void* key);
    void unlock(const void* key);

private:
    static constexpr std::size_t kBucketCount = 97;

    struct Node {
        std::recursive_mutex mutex;
        int users = 0;
    };

    struct Bucket {
        std::mutex guard;
        std::unordered_map<const void*, Node> nodes;
    };

    Bucket& bucketOf(const void* key);

    std::array<Bucket, kBucketCount> m_buckets;
};

/// Keeps two threads from doing an object's lazy work at once. It holds the key's lock for a scope if the database is
/// in the Reading mode and there are other threads, and otherwise costs nothing.
class PvDbMtObjectLock
{
public:
    /// Tested inline: most objects open and close where one thread runs.
    PvDbMtObjectLock(const void* key, const PvDbDatabase* database) : m_key(key)
    {
        if (database && PvThreadsCounter::isMultithreaded())
            lockIfReading(*database);
    }
    ~PvDbMtObjectLock() { unlock(); }
    PvDbMtObjectLock(const PvDbMtObjectLock&) = delete;
    PvDbMtObjectLock& operator=(const PvDbMtObjectLock&) = delete;

    /// Lets go before the scope ends.
    void unlock()
    {
        if (m_pool)
            unlockPool();
    }

private:
    void lockIfReading(const PvDbDatabase& database);
    void unlockPool();

    const void* m_key;
    PvDbStubLockPool* m_pool = nullptr;
};

/// The lock under which an object is opened and closed.
class PvDbStubLock : public PvDbMtObjectLock
{
public:
    explicit PvDbStubLock(const PvDbStub& stub)
        : PvDbMtObjectLock(&stub, stub.has(PvDbStub::Flag::NeedsNoLock) ? nullptr : stub.database())
    {}
};
