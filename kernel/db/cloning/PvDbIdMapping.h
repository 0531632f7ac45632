/// Records which object became which clone during a cloning operation.
#pragma once

#include "kernel/db/PvDbObject.h"

#include <functional>
#include <memory>
#include <unordered_map>

class PvDbDwgFiler;

struct PvDbIdMapPair {
    PvDbObjectId key;
    /// The clone, or an object of the destination that stands for the key. Null while the key waits to be cloned.
    PvDbObjectId value;
    bool isCloned = false;
    /// The clone has been given its owner, or needs none.
    bool isOwnerTranslated = false;
};

enum class PvDbCloneContext {
    Explode = 1,
    XrefBind = 3,
    XrefMerge = 4,
    MoveToDatabase = 6, ///< The objects themselves go to the destination.
    Objects = 8,
    XrefInsert = 9,
    CopyToDatabase = 10,
    WblockObjects = 11,
};

/// The pairs are kept here and not in the stubs, so mappings disturb neither each other nor redirections.
class PvDbIdMapping
{
public:
    struct Settings {
        PvDbDatabase* source = nullptr;
        /// Null for the source itself.
        PvDbDatabase* destination = nullptr;
        PvDbCloneContext context = PvDbCloneContext::Objects;
        PvDbMergeStyle duplicateRecordPolicy = PvDbMergeStyle::Ignore;
        /// The block of the external reference that is being bound.
        PvDbObjectId auxiliaryId;
    };

    PvDbIdMapping() = default;
    explicit PvDbIdMapping(const Settings& settings) : m_settings(settings) {}

    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }
    PvDbDatabase* sourceDatabase() const { return m_settings.source; }
    PvDbDatabase* destinationDatabase() const
    {
        return m_settings.destination ? m_settings.destination : m_settings.source;
    }
    PvDbCloneContext cloneContext() const { return m_settings.context; }
    PvDbMergeStyle duplicateRecordPolicy() const { return m_settings.duplicateRecordPolicy; }
    PvDbObjectId auxiliaryId() const { return m_settings.auxiliaryId; }

    /// Records or replaces the pair of a key, which must not be null.
    void assign(const PvDbIdMapPair& pair);
    std::optional<PvDbIdMapPair> lookup(PvDbObjectId key) const;
    /// Null when the key has no value.
    PvDbObjectId valueOf(PvDbObjectId key) const { return lookup(key).value_or(PvDbIdMapPair()).value; }
    bool remove(PvDbObjectId key);
    /// In the order in which the keys were first assigned.
    PvArray<PvDbIdMapPair> pairs() const;

    /// Whether the cloning that began with this mapping holds a transaction of the destination open, which its
    /// translation ends and its failure takes back.
    bool holdsTransaction() const { return m_holdsTransaction; }
    void setHoldsTransaction(bool holds) { m_holdsTransaction = holds; }

private:
    Settings m_settings;
    bool m_holdsTransaction = false;
    /// A removed pair keeps its place, with a null key.
    PvArray<PvDbIdMapPair> m_pairs;
    std::unordered_map<PvDbObjectId, std::size_t> m_positions;
};

// Undo records that keep a mapping whole. They stay in this process, so databases go by address.

void pvDbWriteDatabaseAddress(PvDbDwgFiler& filer, const PvDbDatabase* database);
PvDbDatabase* pvDbReadDatabaseAddress(PvDbDwgFiler& filer);

/// What a record keeps beside each pair: written after the pair, read back before the pair is assigned. The reader
/// meets a null key where the key's object has gone since.
using PvDbIdMapPairWriter = std::function<void(PvDbDwgFiler&, const PvDbIdMapPair&)>;
using PvDbIdMapPairReader = std::function<void(PvDbDwgFiler&, const PvDbIdMapPair&)>;

/// The settings and the pairs, in their order.
void pvDbWriteIdMapping(PvDbDwgFiler& filer, const PvDbIdMapping& mapping, const PvDbIdMapPairWriter& extra = {});
/// The mapping that `pvDbWriteIdMapping` wrote.
std::shared_ptr<PvDbIdMapping> pvDbReadIdMapping(PvDbDwgFiler& filer, const PvDbIdMapPairReader& extra = {});
