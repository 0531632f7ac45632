#include "kernel/db/datastorage/PvDbDataStorage.h"

#include "kernel/runtime/streams/PvFlatMemStream.h"

void PvDbDataStorage::addData(PvDbHandle handle, PvBinaryData bytes)
{
    const PvBinaryData& kept = m_buffers.emplace_back(std::move(bytes));
    addStream(handle, pvCreate<PvFlatMemStream>(std::span<const std::uint8_t>(kept)));
}

void PvDbDataStorage::addStream(PvDbHandle handle, PvSmartPtr<PvStreamBuf> stream)
{
    const std::lock_guard lock(m_mutex);
    // A multimap puts an equal key after those that are there.
    m_streams.emplace(handle.value(), std::move(stream));
}

void PvDbDataStorage::storeStream(PvDbHandle handle, PvSmartPtr<PvStreamBuf> stream)
{
    const std::lock_guard lock(m_mutex);
    if (!m_streams.contains(handle.value()))
        m_streams.emplace(handle.value(), std::move(stream));
}

PvSmartPtr<PvStreamBuf> PvDbDataStorage::takeStream(PvDbHandle handle)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_streams.find(handle.value());
    if (found == m_streams.end())
        return {};
    PvSmartPtr<PvStreamBuf> stream = std::move(found->second);
    m_streams.erase(found);
    return stream;
}

bool PvDbDataStorage::hasStream(PvDbHandle handle) const
{
    const std::lock_guard lock(m_mutex);
    return m_streams.contains(handle.value());
}
