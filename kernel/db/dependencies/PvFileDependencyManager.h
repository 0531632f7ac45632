/// The register of the outside files that a drawing's objects need: references, images, fonts, plot files.
#pragma once

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/dependencies/PvFileDependencyRef.h"
#include "kernel/runtime/PvString.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

/// One file of the register.
struct PvFileDependencyInfo {
    /// Where the file was found, or the name as given while it has not been.
    PvString fullPath() const { return foundPath.isEmpty() ? fileName : foundPath + foundFileName; }

    /// As the referring object gives it.
    PvString fileName;
    /// Of the path where it was found: the name, and the folder with its "\" when that path is not `fileName`.
    PvString foundFileName;
    PvString foundPath;
    /// Of a referenced drawing, as last read.
    PvString fingerprintGuid;
    PvString versionGuid;
    PvString feature;
    /// Set when the entry is made and when a refresh finds the file changed.
    bool isModified = false;
    bool userFlag = false;
    int index = 0;
    /// Seconds since 1970, and bytes.
    std::int64_t timeStamp = 0;
    std::int64_t fileSize = 0;
    int referenceCount = 0;
};

using PvFileDependencyInfoPtr = std::shared_ptr<PvFileDependencyInfo>;

/// Reached as `database.feature<PvFileDependencyManager>()`. Files are counted by feature and name, without regard
/// to case, and looked for through the host the first time that they are asked for; one that the host cannot find
/// leaves the register then. An entry's index is its place in the register, which a name keeps for the manager's
/// life; entries that a walk copies in from referenced drawings have indexes above kNestedIndexOffset. Any thread
/// may call.
class PvFileDependencyManager
{
public:
    static constexpr int kNestedIndexOffset = 0x10000;

    explicit PvFileDependencyManager(PvDbDatabase& database);
    ~PvFileDependencyManager();
    PvFileDependencyManager(const PvFileDependencyManager&) = delete;
    PvFileDependencyManager& operator=(const PvFileDependencyManager&) = delete;

    /// Counts a reference to the file unless `noReference`, making its entry if it has none; answers the index.
    int addEntry(PvStringView feature, PvStringView fileName, bool userFlag = false, bool noReference = false);
    /// InvalidIndex or KeyNotFound when there is no such entry, and KeyNotFound when the file cannot be found.
    /// Unless `cachedOnly`, the file is looked for and its time, size and identity are brought up to date.
    PvResult findEntry(int index, PvFileDependencyInfoPtr& entry, bool cachedOnly = false);
    PvResult findEntry(PvStringView feature, PvStringView fileName, PvFileDependencyInfoPtr& entry,
                       bool cachedOnly = false);
    /// As findEntry, then the entry counts as unchanged.
    PvResult refreshEntry(int index);
    PvResult refreshEntry(PvStringView feature, PvStringView fileName);
    /// Drops a reference, and the entry with the last one or with `force`.
    PvResult releaseEntry(int index, bool force = false);
    PvResult releaseEntry(PvStringView feature, PvStringView fileName, bool force = false);
    /// The entries whose files can be found.
    int countEntries();
    std::set<PvString> listFeatures() const;

    /// A walk over the entries in the order of their first registration, limited to a feature, unless it is empty,
    /// and to changed or flagged entries. With `walkXrefTree` the entries of each referenced drawing follow its own,
    /// each drawing read once.
    void startIteration(PvStringView filterFeature = {}, bool modifiedOnly = false, bool flaggedOnly = false,
                        bool walkXrefTree = false);
    /// The index of the next entry of the walk, 0 at its end.
    int nextEntry();
    /// Forgets the entries that walks copied in.
    void dropNestedEntries();

private:
    struct Slot {
        PvString key;
        PvFileDependencyInfoPtr entry;
    };
    using DrawingMap = std::map<PvString, PvDbDatabasePtr>;

    static PvString keyOf(PvStringView feature, PvStringView fileName);
    PvFileDependencyInfoPtr entryAt(int index) const;
    PvFileDependencyInfoPtr entryNamed(PvStringView feature, PvStringView fileName) const;
    int put(PvString key, PvFileDependencyInfoPtr entry);
    void drop(const PvFileDependencyInfo& entry);
    /// False, having dropped the entry, when the host cannot find its file.
    bool ensureFound(PvFileDependencyInfo& entry);
    /// Whether the file has changed since it was last looked at.
    bool refreshFileInfo(PvFileDependencyInfo& entry);
    PvResult find(PvFileDependencyInfoPtr entry, PvResult missing, PvFileDependencyInfoPtr& found, bool cachedOnly);
    PvResult refresh(PvFileDependencyInfoPtr entry, PvResult missing);
    PvResult release(PvFileDependencyInfoPtr entry, PvResult missing, bool force);
    bool isWalked(const PvFileDependencyInfo& entry) const;
    void enterReferencedDrawing(const PvFileDependencyInfo& entry);

    PvDbDatabase& m_database;
    mutable std::recursive_mutex m_mutex;
    /// Position 0 is never an entry, so that 0 can end a walk.
    std::vector<Slot> m_slots;
    std::unordered_map<PvString, std::size_t, PvNoCaseHash, PvNoCaseEqual> m_positions;
    int m_unsearched = 0;

    // The walk
    std::size_t m_next = 0;
    bool m_isWalking = false;
    PvString m_filterFeature;
    bool m_modifiedOnly = false;
    bool m_flaggedOnly = false;
    bool m_walkXrefTree = false;
    /// The drawings that a walk started here has read; they live as long as the walk.
    DrawingMap m_ownDrawings;
    /// The drawings of the walk under way: this manager's own, or those of the walk that entered its drawing, which
    /// owns them. Holding them only here keeps a drawing from owning itself through its own manager.
    DrawingMap* m_drawings = &m_ownDrawings;
    PvFileDependencyManager* m_nested = nullptr;
    std::set<int> m_visited;
};
