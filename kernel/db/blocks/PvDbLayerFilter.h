/// The filter that keeps a block's entities to those on some layers, and the iterators that walk a block through an
/// index instead of entity by entity.
#pragma once

#include "kernel/db/blocks/PvDbIndex.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"

class PvDbDatabase;
class PvDbIdBuffer;

/// Walks some of a block's entities.
class PvDbBlockIterator : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbBlockIterator, PvRxObject);

    virtual void start() = 0;
    /// Moves on, and answers the id now current: null at the end.
    virtual PvDbObjectId next() = 0;
    virtual PvDbObjectId id() const = 0;
    /// Moves to the id, and tells whether it was found.
    virtual bool seek(PvDbObjectId id) = 0;
};

/// A walk that an index gives for a filter.
class PvDbFilteredBlockIterator : public PvDbBlockIterator
{
    PV_DECLARE_CLASS(PvDbFilteredBlockIterator, PvDbBlockIterator);

    /// The share of the block's entities that the walk is expected to meet.
    virtual double hitFraction() const = 0;
    virtual bool acceptsId(PvDbObjectId id) const = 0;
    virtual bool usesIdBuffer() const = 0;
    virtual void addId(PvDbObjectId id) = 0;
};

class PvDbLayerFilter : public PvDbFilter
{
    PV_DECLARE_CLASS(PvDbLayerFilter, PvDbFilter);

    const PvRxClass* matchingIndexClass() const override { return PvDbLayerIndex::classDescriptor(); }

    std::size_t numberOfLayers() const { return checked(m_layers).size(); }
    /// InvalidIndex outside the list.
    PvStringView layerNameAt(std::size_t index) const { return checked(m_layers).at(index); }
    void addLayer(PvStringView name);
    /// Whether the layer table of the database, or of the filter's own without one, has every layer named; false
    /// without either.
    virtual bool allLayersExist(const PvDbDatabase* database = nullptr) const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvArray<PvString> m_layers;
};

/// Walks the id buffers of a layer index, one per layer of the filter, in the filter's order. Its class is that of
/// the interface.
class PvDbLayerIndexIterator final : public PvDbFilteredBlockIterator
{
public:
    /// Opens the id buffer of each layer: the open error for a layer that the index lacks, and NotThatKindOfClass for
    /// an entry that is no id buffer. An index that is not up to date gives an empty walk.
    PvDbLayerIndexIterator(const PvDbLayerIndex& index, const PvDbLayerFilter& filter);

    void start() override;
    PvDbObjectId next() override;
    PvDbObjectId id() const override;
    bool seek(PvDbObjectId id) override;
    double hitFraction() const override { return 0.0; }
    bool acceptsId(PvDbObjectId) const override { return true; }
    bool usesIdBuffer() const override { return false; }
    void addId(PvDbObjectId) override {}

private:
    /// Where the walk stands in one layer's ids.
    struct Cursor {
        PvDbObjectIdArray ids;
        std::size_t at = 0;

        bool done() const { return at >= ids.size(); }
        PvDbObjectId id() const { return done() ? PvDbObjectId() : ids[at]; }
    };

    bool atEnd() const { return m_layer >= m_cursors.size(); }
    void startLayer();

    PvArray<Cursor> m_cursors;
    std::size_t m_layer = 0;
};

/// Puts the filter under "ACAD_FILTER" in the reference's extension dictionary, making both when they are missing: a
/// spatial filter replaces the one under "SPATIAL", any other gets a key of its own. NotThatKindOfClass when the
/// entry there is no dictionary.
void attachFilter(PvDbObject& blockReference, PvDbFilter& filter);
