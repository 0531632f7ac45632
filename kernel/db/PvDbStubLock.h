/// Gives one thread at a time access to one object, while several threads read a database.
#pragma once

#include "kernel/db/PvDbStub.h"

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

/// Holds a stub's lock for a scope, if its database is in the Reading mode and there are other threads.
class PvDbStubLock
{
public:
    explicit PvDbStubLock(const PvDbStub& stub);
    ~PvDbStubLock();
    PvDbStubLock(const PvDbStubLock&) = delete;
    PvDbStubLock& operator=(const PvDbStubLock&) = delete;

private:
    const PvDbStub& m_stub;
    PvDbStubLockPool* m_pool = nullptr;
};
