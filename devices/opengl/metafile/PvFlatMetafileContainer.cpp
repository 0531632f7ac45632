#include "devices/opengl/metafile/PvFlatMetafileContainer.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <iterator>
#include <new>

PV_DEFINE_CLASS(PvOpenGLStreamList);

namespace {

/// A new object, or null when there is no memory for one.
template <class Base, class Made>
std::unique_ptr<Base> makeOrNull()
{
    return std::unique_ptr<Base>(new (std::nothrow) Made);
}

} // namespace

void PvFlatMetafileContainer::grow(std::uint32_t by)
{
    if (by > std::numeric_limits<std::uint32_t>::max() - size())
        pvThrowError(PvResult::OutOfMemory);
    try {
        m_data.resize(m_data.size() + by);
    } catch (const std::bad_alloc&) {
        pvThrowError(PvResult::OutOfMemory);
    }
}

void PvFlatMetafileContainer::write(std::uint32_t offset, std::span<const std::uint8_t> source)
{
    std::copy(source.begin(), source.end(), m_data.begin() + offset);
}

void PvFlatMetafileContainer::read(std::uint32_t offset, std::span<std::uint8_t> destination) const
{
    std::copy_n(m_data.begin() + offset, destination.size(), destination.begin());
}

void PvFlatMetafileContainer::resize(std::uint32_t size)
{
    m_data.resize(size);
    m_data.shrink_to_fit();
}

std::unique_ptr<PvFlatMetafileContainerReader> PvFlatMetafileContainer::createReader() const
{
    return makeOrNull<PvFlatMetafileContainerReader, PvFlatMetafileContainerReader>();
}

std::unique_ptr<PvFlatMetafileContainerWriter> PvFlatMetafileContainer::createWriter() const
{
    return makeOrNull<PvFlatMetafileContainerWriter, PvFlatMetafileContainerWriter>();
}

std::unique_ptr<PvFlatMetafileContainerReader> PvOpenGLFlatMetafileContainer::createReader() const
{
    return makeOrNull<PvFlatMetafileContainerReader, PvOpenGLFlatMetafileContainerReader>();
}

std::unique_ptr<PvFlatMetafileContainerWriter> PvOpenGLFlatMetafileContainer::createWriter() const
{
    return makeOrNull<PvFlatMetafileContainerWriter, PvOpenGLFlatMetafileContainerWriter>();
}

std::uint32_t PvOpenGLFlatMetafileContainer::addArray(std::span<const std::uint8_t> bytes)
{
    PvBinaryData array;
    if (!m_spareArrays.empty()) {
        array = std::move(m_spareArrays.back());
        m_spareArrays.pop_back();
    }
    array.assign(bytes.begin(), bytes.end());
    m_arrayBytes += array.size();
    m_arrays.push_back(std::move(array));
    return static_cast<std::uint32_t>(m_arrays.size() - 1);
}

void PvOpenGLFlatMetafileContainer::appendToArray(std::uint32_t index, std::span<const std::uint8_t> bytes)
{
    m_arrays.at(index).append(bytes);
    m_arrayBytes += bytes.size();
}

void PvOpenGLFlatMetafileContainer::trimArrays()
{
    for (PvBinaryData& array : m_arrays)
        array.shrink_to_fit();
}

std::uint32_t PvOpenGLFlatMetafileContainer::addObject(PvSmartPtr<PvRxObject> object)
{
    m_objects.push_back(std::move(object));
    return static_cast<std::uint32_t>(m_objects.size() - 1);
}

void PvOpenGLFlatMetafileContainer::clearArrays()
{
    for (PvBinaryData& array : m_arrays)
        array = {};
    m_arrayBytes = 0;
}

void PvOpenGLFlatMetafileContainer::takeArrayRoomOf(PvOpenGLFlatMetafileContainer& played)
{
    m_spareArrays.insert(m_spareArrays.end(), std::make_move_iterator(played.m_spareArrays.begin()),
                         std::make_move_iterator(played.m_spareArrays.end()));
    for (PvBinaryData& array : played.m_arrays) {
        if (array.capacity() == 0)
            continue;
        array.clear();
        m_spareArrays.push_back(std::move(array));
    }
    played.m_arrays.clear();
    played.m_spareArrays.clear();
    played.m_arrayBytes = 0;
    // Spares are taken from the back. The largest, as a rule the array that a stream's draws of vertices share, is
    // taken first, which is where that array of the next stream is made.
    const auto largest = std::max_element(m_spareArrays.begin(), m_spareArrays.end(),
                                          [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
    if (largest != m_spareArrays.end())
        std::iter_swap(largest, m_spareArrays.end() - 1);
}

void PvOpenGLFlatMetafileContainer::resize(std::uint32_t size)
{
    PvFlatMetafileContainer::resize(size);
    m_arrays.shrink_to_fit();
    m_objects.shrink_to_fit();
    m_spareArrays = {};
    if (size == 0) {
        m_origin = {};
        m_scale = 1.0;
    }
}

void PvFlatMetafileContainerWriter::setContainer(PvFlatMetafileContainer* container)
{
    m_container = container;
    m_length = container ? container->size() : 0;
    m_position = 0;
}

std::unique_ptr<PvFlatMetafileContainer> PvFlatMetafileContainerWriter::createContainer() const
{
    return makeOrNull<PvFlatMetafileContainer, PvFlatMetafileContainer>();
}

std::unique_ptr<PvFlatMetafileContainer> PvOpenGLFlatMetafileContainerWriter::createContainer() const
{
    return makeOrNull<PvFlatMetafileContainer, PvOpenGLFlatMetafileContainer>();
}

void PvFlatMetafileContainerWriter::setGrowth(std::uint32_t initialSize, std::uint32_t growStep)
{
    m_initialSize = initialSize;
    m_growStep = std::max<std::uint32_t>(growStep, 1);
}

void PvFlatMetafileContainerWriter::seek(std::uint32_t by, bool forward)
{
    if (by == 0)
        return;
    if (forward)
        m_position = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{m_position} + by, m_length));
    else
        m_position = by < m_position ? m_position - by : 0;
}

/// Grows by half of what it holds at least, so that a long stream costs few copies: never the same small step.
void PvFlatMetafileContainerWriter::reserve(std::uint32_t count, bool advance)
{
    const std::uint64_t end = std::uint64_t{m_position} + count;
    if (end > std::numeric_limits<std::uint32_t>::max())
        pvThrowError(PvResult::OutOfMemory);
    if (end > m_length) {
        const std::uint32_t size = m_container->size();
        if (end > size) {
            std::uint64_t target = m_initialSize;
            if (end > m_initialSize)
                target += std::uint64_t{m_growStep} * ((end - m_initialSize) / m_growStep + 1);
            target = std::min<std::uint64_t>(std::max<std::uint64_t>(target, size + size / 2),
                                             std::numeric_limits<std::uint32_t>::max());
            m_container->grow(static_cast<std::uint32_t>(target - size));
        }
        m_length = static_cast<std::uint32_t>(end);
    }
    if (advance)
        m_position = static_cast<std::uint32_t>(end);
}

void PvFlatMetafileContainerWriter::write(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return;
    reserve(static_cast<std::uint32_t>(bytes.size()), false);
    m_container->write(m_position, bytes);
    m_position += static_cast<std::uint32_t>(bytes.size());
}

void PvFlatMetafileContainerWriter::flush()
{
    if (m_container)
        m_container->resize(m_length);
}

void PvFlatMetafileContainerReader::setContainer(const PvFlatMetafileContainer* container)
{
    m_container = container;
    m_position = 0;
}

std::unique_ptr<PvFlatMetafileContainer> PvFlatMetafileContainerReader::createContainer() const
{
    return makeOrNull<PvFlatMetafileContainer, PvFlatMetafileContainer>();
}

std::unique_ptr<PvFlatMetafileContainer> PvOpenGLFlatMetafileContainerReader::createContainer() const
{
    return makeOrNull<PvFlatMetafileContainer, PvOpenGLFlatMetafileContainer>();
}

void PvFlatMetafileContainerReader::seek(std::uint32_t by, bool forward)
{
    if (by == 0)
        return;
    if (forward)
        m_position = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{m_position} + by, length()));
    else
        m_position = by < m_position ? m_position - by : 0;
}

/// The players read the block directly, each record by the length its code fixes; a cursor serves other readers,
/// whose counts are not to be trusted, so it copies only what the container holds.
void PvFlatMetafileContainerReader::read(std::span<std::uint8_t> destination)
{
    if (destination.size() > std::uint64_t{length()} - std::min(m_position, length()))
        pvThrowError(PvResult::InvalidIndex);
    m_container->read(m_position, destination);
    m_position += static_cast<std::uint32_t>(destination.size());
}
