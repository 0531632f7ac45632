/// The flat byte containers in which an OpenGL view keeps what a drawable drew: a stream of records, and the side
/// tables of arrays and objects that the records refer to by index.
#pragma once

#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"

#include <memory>
#include <span>
#include <vector>

class PvFlatMetafileContainerReader;
class PvFlatMetafileContainerWriter;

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

    /// Cursors of this container's kind, not yet attached to it; null when there is no memory for one.
    virtual std::unique_ptr<PvFlatMetafileContainerReader> createReader() const;
    virtual std::unique_ptr<PvFlatMetafileContainerWriter> createWriter() const;

private:
    PvBinaryData m_data;
};

/// The records' side tables: raw arrays (vertices, colours, normals, pixels) and shared objects.
class PvOpenGLFlatMetafileContainer : public PvFlatMetafileContainer
{
public:
    /// An array's index in the stream is its position here; a cleared entry keeps its place.
    const PvArray<PvBinaryData>& arrays() const { return m_arrays; }
    /// A copy of the bytes, in the room of an array that an earlier container handed over where one is left.
    std::uint32_t addArray(std::span<const std::uint8_t> bytes);
    /// The bytes that the arrays hold.
    std::size_t arrayBytes() const { return m_arrayBytes; }
    /// Appends to an array that is already there, which grows geometrically.
    void appendToArray(std::uint32_t index, std::span<const std::uint8_t> bytes);
    /// Releases the room that the arrays take beyond their bytes: for a container that is kept.
    void trimArrays();
    const PvArray<PvSmartPtr<PvRxObject>>& objects() const { return m_objects; }
    std::uint32_t addObject(PvSmartPtr<PvRxObject> object);

    /// Empties every array and keeps the table's length, so that the indices written stay valid.
    void clearArrays();
    /// Takes the room of the arrays of a container that has been played and is done with, for those added here
    /// next, the largest first; `played` is left without arrays. A drawing played in pieces then allocates its arrays
    /// once, not once for each draw in each piece.
    void takeArrayRoomOf(PvOpenGLFlatMetafileContainer& played);
    /// Also releases the tables' spare room; emptied, the stream is measured from the origin again, at a scale of 1.
    void resize(std::uint32_t size) override;

    /// Where the stream's coordinates are measured from, in the space that it was recorded in: the player places it
    /// there. Zero but for a stream whose geometry lay far from that space's origin.
    const PvGeVector3d& origin() const { return m_origin; }
    void setOrigin(const PvGeVector3d& origin) { m_origin = origin; }
    /// What the stream's coordinates, measured from its origin, are multiplied by as they are stored: a power of two,
    /// so that they keep every digit. 1 but for a stream recorded for a view too small across for floats to hold its
    /// points: its scale brings them near a unit, and the player divides it out.
    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }

    std::unique_ptr<PvFlatMetafileContainerReader> createReader() const override;
    std::unique_ptr<PvFlatMetafileContainerWriter> createWriter() const override;

private:
    PvArray<PvBinaryData> m_arrays;
    std::size_t m_arrayBytes = 0;
    /// Empty arrays that keep their room, for addArray.
    std::vector<PvBinaryData> m_spareArrays;
    PvArray<PvSmartPtr<PvRxObject>> m_objects;
    PvGeVector3d m_origin;
    double m_scale = 1.0;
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
    /// The room taken at the first write, and the least step of growth after it, unless the writer is given others.
    static constexpr std::uint32_t kInitialSize = 256;
    static constexpr std::uint32_t kGrowStep = 64;

    virtual ~PvFlatMetafileContainerWriter() = default;

    /// Null detaches. The length becomes the container's size, the position 0.
    virtual void setContainer(PvFlatMetafileContainer* container);
    PvFlatMetafileContainer* container() const { return m_container; }
    /// A new, empty container of the writer's kind; null when there is no memory for one.
    virtual std::unique_ptr<PvFlatMetafileContainer> createContainer() const;
    std::uint32_t length() const { return m_length; }
    std::uint32_t position() const { return m_position; }

    /// The growth of the containers written from now on: a step of 0 counts as 1.
    void setGrowth(std::uint32_t initialSize, std::uint32_t growStep);
    std::uint32_t initialSize() const { return m_initialSize; }
    std::uint32_t growStep() const { return m_growStep; }

    /// Forward up to the length, backward down to 0. Going back does not shorten what was written.
    void seek(std::uint32_t by, bool forward);
    /// Makes room for that many bytes at the position.
    void reserve(std::uint32_t count, bool advance);
    void write(std::span<const std::uint8_t> bytes);
    /// Trims the container to the length.
    void flush();

private:
    PvFlatMetafileContainer* m_container = nullptr;
    std::uint32_t m_position = 0;
    std::uint32_t m_length = 0;
    std::uint32_t m_initialSize = kInitialSize;
    std::uint32_t m_growStep = kGrowStep;
};

/// The writer of a container with side tables, which the record writer adds to. Its container is null while it is
/// attached to one without them.
class PvOpenGLFlatMetafileContainerWriter final : public PvFlatMetafileContainerWriter
{
public:
    /// Learns once whether the container has side tables, which every record after asks.
    void setContainer(PvFlatMetafileContainer* container) override
    {
        PvFlatMetafileContainerWriter::setContainer(container);
        m_withTables = dynamic_cast<PvOpenGLFlatMetafileContainer*>(container);
    }
    PvOpenGLFlatMetafileContainer* container() const { return m_withTables; }
    std::unique_ptr<PvFlatMetafileContainer> createContainer() const override;

private:
    PvOpenGLFlatMetafileContainer* m_withTables = nullptr;
};

/// Walks what a container holds, from its first byte to its size. It does not own the container.
class PvFlatMetafileContainerReader
{
public:
    virtual ~PvFlatMetafileContainerReader() = default;

    /// Null detaches. The position becomes 0.
    void setContainer(const PvFlatMetafileContainer* container);
    const PvFlatMetafileContainer* container() const { return m_container; }
    /// A new, empty container of the reader's kind; null when there is no memory for one.
    virtual std::unique_ptr<PvFlatMetafileContainer> createContainer() const;
    /// The container's size.
    std::uint32_t length() const { return m_container ? m_container->size() : 0; }
    std::uint32_t position() const { return m_position; }

    /// Forward up to the length, backward down to 0.
    void seek(std::uint32_t by, bool forward);
    /// The bytes from the position on.
    const std::uint8_t* currentData() const { return m_container->dataAt(m_position); }
    /// Copies the bytes at the position and moves past them. Throws InvalidIndex, and stays, when fewer remain.
    void read(std::span<std::uint8_t> destination);
    bool isEof() const { return m_position >= length(); }

private:
    const PvFlatMetafileContainer* m_container = nullptr;
    std::uint32_t m_position = 0;
};

class PvOpenGLFlatMetafileContainerReader final : public PvFlatMetafileContainerReader
{
public:
    std::unique_ptr<PvFlatMetafileContainer> createContainer() const override;
};
