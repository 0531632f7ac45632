/// The flat byte containers in which an OpenGL view keeps what a drawable drew: a stream of records, and the side
/// tables of arrays and objects that the records refer to by index.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"

/// A block of bytes. It grows geometrically while it is written, and a writer's flush trims it to what was written.
class PvFlatMetafileContainer
{
public:
    virtual ~PvFlatMetafileContainer() = default;

    std::uint32_t size() const { return static_cast<std::uint32_t>(m_data.size()); }
    const std::uint8_t* dataAt(std::uint32_t offset) const { return m_data.data() + offset; }
    std::span<const std::uint8_t> bytes() const { return m_data; }
    /// Throws OutOfMemory, and keeps its bytes, when the block cannot grow.
    void grow(std::uint32_t by);
    void write(std::uint32_t offset, std::span<const std::uint8_t> source);
    void read(std::uint32_t offset, std::span<std::uint8_t> destination) const;
    /// Exactly that many bytes, and no spare room.
    virtual void resize(std::uint32_t size);

private:
    PvBinaryData m_data;
};

/// The records' side tables: raw arrays (vertices, colours, normals, pixels) and shared objects.
class PvOpenGLFlatMetafileContainer : public PvFlatMetafileContainer
{
public:
    /// An array's index in the stream is its position here; a cleared entry keeps its place.
    const PvArray<PvBinaryData>& arrays() const { return m_arrays; }
    std::uint32_t addArray(PvBinaryData bytes);
    /// Appends to an array that is already there.
    void appendToArray(std::uint32_t index, std::span<const std::uint8_t> bytes);
    const PvArray<PvSmartPtr<PvRxObject>>& objects() const { return m_objects; }
    std::uint32_t addObject(PvSmartPtr<PvRxObject> object);

    /// Empties every array and keeps the table's length, so that the indices written stay valid.
    void clearArrays();
    /// Also releases the tables' spare room.
    void resize(std::uint32_t size) override;

private:
    PvArray<PvBinaryData> m_arrays;
    PvArray<PvSmartPtr<PvRxObject>> m_objects;
};

/// The metafile of one drawable for one view, as the node cache keeps it.
class PvOpenGLStreamList final : public PvRxObject, public PvOpenGLFlatMetafileContainer
{
    PV_DECLARE_CLASS(PvOpenGLStreamList, PvRxObject);
};

/// Appends to a container, or overwrites what it has just written. It does not own the container.
class PvFlatMetafileContainerWriter
{
public:
    /// The room taken at the first write, and the least step of growth after it.
    static constexpr std::uint32_t kInitialSize = 256;
    static constexpr std::uint32_t kGrowStep = 64;

    /// Null detaches. The length becomes the container's size, the position 0.
    void setContainer(PvOpenGLFlatMetafileContainer* container);
    PvOpenGLFlatMetafileContainer* container() const { return m_container; }
    std::uint32_t length() const { return m_length; }
    std::uint32_t position() const { return m_position; }

    /// Forward up to the length, backward down to 0. Going back does not shorten what was written.
    void seek(std::uint32_t by, bool forward);
    /// Makes room for that many bytes at the position.
    void reserve(std::uint32_t count, bool advance);
    void write(std::span<const std::uint8_t> bytes);
    /// Trims the container to the length.
    void flush();

private:
    PvOpenGLFlatMetafileContainer* m_container = nullptr;
    std::uint32_t m_position = 0;
    std::uint32_t m_length = 0;
};
