/// The indexes that speed up filtered walks over a block's entities: their common time stamp, the spatial index that
/// is only carried, and the layer index that lists each layer's entities.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvTimeStamp.h"

#include <array>

class PvDbFilter;
class PvDbFilteredBlockIterator;

/// What a block tells its indexes when it has changed: which block it is.
struct PvDbIndexUpdateData {
    PvDbObjectId blockId;
};

/// The entities of a block that changed since its indexes were last brought up to date.
class PvDbBlockChangeIterator : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbBlockChangeIterator, PvRxObject);

    PvDbIndexUpdateData updateData;
    /// Every entity of the block, and those that the rebuild is to look at.
    PvDbObjectIdArray allIds;
    PvDbObjectIdArray workingIds;
};

class PvDbIndex : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbIndex, PvDbObject);

    /// An iterator over the entities that the filter lets through, or null when this index cannot give one.
    /// NotApplicable here: only a kind of index that knows its filters can.
    virtual PvSmartPtr<PvDbFilteredBlockIterator> newFilteredIterator(const PvDbFilter* filter) const;
    virtual void rebuildFromUpdate(const PvDbIndexUpdateData& update);
    virtual void rebuildFromChanges(PvDbBlockChangeIterator& changes);

    PvTimeStamp lastUpdated() const { return checked(m_lastUpdated); }
    void setLastUpdated(const PvTimeStamp& time);
    /// Not earlier than the database's TDUPDATE; never, outside a database.
    bool isUpToDate() const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvTimeStamp m_lastUpdated;
};

/// The index tree that another program keeps is not interpreted here: a loaded drawing drops it, and it is carried
/// unchanged while it lives.
class PvDbSpatialIndex : public PvDbIndex
{
    PV_DECLARE_CLASS(PvDbSpatialIndex, PvDbIndex);

    /// Null: this system does not walk blocks through their spatial index.
    PvSmartPtr<PvDbFilteredBlockIterator> newFilteredIterator(const PvDbFilter* filter) const override;
    void rebuildFromUpdate(const PvDbIndexUpdateData& update) override;
    void rebuildFromChanges(PvDbBlockChangeIterator& changes) override;

    /// The block that the last rebuild named; not filed.
    PvDbObjectId indexedBlock() const { return checked(m_indexedBlock); }
    std::span<const double> extents() const { return checked(m_extents); }
    std::span<const std::uint8_t> data() const { return checked(m_data); }
    std::span<const PvDbObjectId> entities() const { return checked(m_entities); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// Removes the index from its dictionary and erases it, once the whole drawing is there to remove it from.
    void doComposeForLoad(const PvDbConversion& from) override;

private:
    void readDxfTree(PvDbDxfFiler& filer);

    PvDbObjectId m_indexedBlock;
    std::array<double, 6> m_extents{};
    PvBinaryData m_data;
    PvDbObjectIdArray m_entities;
    /// The rest of a DWG record, kept as read.
    PvBinaryData m_trailingBytes;
    std::uint64_t m_trailingBitCount = 0;
};

class PvDbLayerIndex : public PvDbIndex
{
    PV_DECLARE_CLASS(PvDbLayerIndex, PvDbIndex);

    struct Entry {
        PvString layerName;
        /// Kept as read.
        std::int32_t count = 0;
        /// Hard owner of the `PvDbIdBuffer` with the ids of the layer's entities.
        PvDbObjectId idBuffer;
    };

    /// Through the layer filter's layers, when the index is up to date and they all exist; otherwise null.
    /// NotThatKindOfClass for a filter of another kind.
    PvSmartPtr<PvDbFilteredBlockIterator> newFilteredIterator(const PvDbFilter* filter) const override;

    std::span<const Entry> entries() const { return checked(m_entries); }
    void addEntry(Entry entry);
    /// The id buffer of the first entry whose name matches, ignoring case; null when none does.
    PvDbObjectId idBufferOf(PvStringView layerName) const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvArray<Entry> m_entries;
};
