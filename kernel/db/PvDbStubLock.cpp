#include "kernel/db/PvDbStubLock.h"

#include "kernel/db/PvDbDatabase.h"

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

void PvDbMtObjectLock::lockIfReading(const PvDbDatabase& database)
{
    m_pool = database.lockPool();
    if (m_pool)
        m_pool->lock(m_key);
}

void PvDbMtObjectLock::unlockPool()
{
    std::exchange(m_pool, nullptr)->unlock(m_key);
}
