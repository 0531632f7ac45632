/// The container of an annotative object's context data, and its mirror in the object's extension dictionary.
#pragma once

#include "kernel/db/annotation/PvDbObjectContextData.h"

#include <map>
#include <memory>
#include <vector>

class PvDbDictionary;

/// The key, in an object's extension dictionary, of the dictionary that holds one sub-dictionary per collection.
inline constexpr PvStringView kContextDataManagerKey = u"AcDbContextDataManager";

/// The data of one collection, in the order it was added. Each entry pairs a working copy with the id of the
/// database-resident object that it is saved to, null until it is first saved.
class PvDbContextDataSubManager
{
public:
    struct Entry {
        PvDbObjectId id;
        PvDbObjectContextDataPtr data;
    };

    explicit PvDbContextDataSubManager(PvStringView collectionName) : m_collectionName(collectionName) {}

    const PvString& collectionName() const { return m_collectionName; }
    /// The sub-dictionary; null until known.
    PvDbObjectId dictionaryId() const { return m_dictionaryId; }
    void setDictionaryId(PvDbObjectId id) { m_dictionaryId = id; }

    std::size_t size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.empty(); }
    /// InvalidIndex past the last entry.
    const Entry& entryAt(std::size_t index) const;

    /// The index of the data of the context whose identifier this is, following redirection; -1 when none.
    int findIndex(PvDbObjectId contextId) const;
    bool hasContextData(const PvDbObjectContext& context) const;
    /// Null when there is none.
    PvDbObjectContextDataPtr getContextData(const PvDbObjectContext& context) const;
    /// The first data flagged as the default, or null.
    PvDbObjectContextDataPtr getDefaultContextData() const;

    /// A resident object is kept as a clone of it, one that is not resident as it is. NotThatKindOfClass for an
    /// object that is no context data; resident data without a context adds nothing.
    void addContextData(PvDbObject& data);
    /// Flags the data of the context as the default and clears the others' flags. KeyNotFound without such data.
    PvResult setDefaultContext(const PvDbObjectContext& context);
    /// Erases the resident object too. When the default goes, the first remaining data becomes the default.
    /// KeyNotFound without such data.
    PvResult removeContextData(const PvDbObjectContext& context);
    /// Removes every entry, or all but the default one (the last flagged, if several are).
    void removeAllContextData(bool includingDefault);
    /// Drops the entries and leaves the resident objects alone.
    void clear() { m_entries.clear(); }

private:
    friend class PvDbContextDataManager;

    std::vector<Entry> m_entries;
    PvString m_collectionName;
    PvDbObjectId m_dictionaryId;
};

/// Walks the data of a sub-manager:
///
///     for (PvDbContextDataIterator it(*subManager); !it.done(); it.next())
///         use(it.contextData());
class PvDbContextDataIterator
{
public:
    explicit PvDbContextDataIterator(const PvDbContextDataSubManager& subManager) : m_subManager(&subManager) {}

    bool done() const { return m_position >= m_subManager->size(); }
    /// False when already past the last entry; otherwise whether the step lands on one.
    bool next();
    PvDbObjectContextDataPtr contextData() const { return m_subManager->entryAt(m_position).data; }

private:
    const PvDbContextDataSubManager* m_subManager;
    std::size_t m_position = 0;
};

/// Owned by an annotative object. Readers and drawing work on the working copies; closing the object after a change
/// of its graphics writes them back to the resident objects, making dictionaries and objects where needed.
class PvDbContextDataManager
{
public:
    /// Null when there is none.
    PvDbContextDataSubManager* getSubManager(PvStringView collectionName) const;
    /// DuplicateKey, leaving the sub-manager with the caller, when one of that name exists.
    PvResult addSubManager(std::unique_ptr<PvDbContextDataSubManager>& subManager);
    /// The sub-manager of the collection, made if there is none.
    PvDbContextDataSubManager& ensureSubManager(PvStringView collectionName);
    bool isEmpty() const { return m_subManagers.empty(); }
    PvDbObjectId dictionaryId() const { return m_dictionaryId; }

    /// Rebuilds the manager from the object's extension dictionary. Data whose scale is no longer among the
    /// annotation scales, and objects that are no context data, leave the drawing.
    void loadFromExtensionDictionary(const PvDbObject& object);
    /// Writes the working copies back. ObjectNotInDatabase for an object that has no database.
    PvResult saveToExtensionDictionary(PvDbObject& object);
    /// Makes the manager's dictionary and the sub-dictionaries, and forgets ids that those do not own.
    void createExtensionDictionaries(PvDbObject& object);

    /// For the filers that copy, undo and clone objects: drawing files keep only the dictionaries.
    void writeDwgData(PvDbDwgFiler& filer) const;
    void readDwgData(PvDbDwgFiler& filer, const PvDbObject& object);

private:
    std::map<PvString, std::unique_ptr<PvDbContextDataSubManager>, std::less<>> m_subManagers;
    PvDbObjectId m_dictionaryId;
};
