#include "kernel/db/PvDbStubLock.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"

PvDbStubLockPool::Bucket& PvDbStubLockPool::bucketOf(const void* key)
{
    return m_buckets[std::hash<const void*>()(key) % kBucketCount];
}

void PvDbStubLockPool::lock(const void* key)
{
    Bucket& bucket = bucketOf(key);
    std::unique_lock guard(bucket.guard);
    Node& node = bucket.nodes[key];
    ++node.users;
    guard.unlock();
    node.mutex.lock();
}

void PvDbStubLockPool::unlock(const void* key)
{
    Bucket& bucket = bucketOf(key);
    const std::lock_guard guard(bucket.guard);
    Node& node = bucket.nodes.at(key);
    node.mutex.unlock();
    if (--node.users == 0)
        bucket.nodes.erase(key);
}

PvDbStubLock::PvDbStubLock(const PvDbStub& stub) : m_stub(stub)
{
    if (!PvThreadsCounter::isMultithreaded() || stub.has(PvDbStub::Flag::NeedsNoLock))
        return;
    m_pool = stub.database()->lockPool();
    if (m_pool)
        m_pool->lock(&m_stub);
}

PvDbStubLock::~PvDbStubLock()
{
    if (m_pool)
        m_pool->unlock(&m_stub);
}
