/// A drawing: the owner of its objects, its header variables and the ids from which everything else is reached.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/reactors/PvDbDatabaseReactor.h"
#include "kernel/db/reactors/PvReactorList.h"
#include "kernel/runtime/threads/PvMutexAux.h"

#include <array>
#include <atomic>
#include <mutex>
#include <type_traits>

class PvDbFilerController;
class PvDbHeader;
class PvDbHostAppServices;
struct PvWarningKey;
class PvResBuf;
class PvDbObjectLoader;
class PvDbAuditInfo;
class PvDbStubLockPool;
class PvDbStubTable;
class PvDbTransactionReactor;
class PvDbUndoState;

/// The objects whose ids a database keeps at hand.
enum class PvDbWellKnown {
    BlockTable,
    DimStyleTable,
    LayerTable,
    LinetypeTable,
    TextStyleTable,
    UcsTable,
    ViewTable,
    ViewportTable,
    RegAppTable,
    VxTable,
    FontTable,
    NamedObjectsDictionary,

    GroupDictionary,
    MLStyleDictionary,
    LayoutDictionary,
    PlotSettingsDictionary,
    ColorDictionary,
    MaterialDictionary,
    VisualStyleDictionary,
    TableStyleDictionary,
    MLeaderStyleDictionary,
    PlotStyleNameDictionary,
    ScaleListDictionary,
    DetailViewStyleDictionary,
    SectionViewStyleDictionary,

    ModelSpace,
    PaperSpace,
    LayerZero,
    RegAppAcad,
    TextStyleStandard,
    DimStyleStandard,
    LinetypeByLayer,
    LinetypeByBlock,
    LinetypeContinuous,
    MaterialByLayer,
    MaterialByBlock,
    MaterialGlobal,
    Count,
};

struct PvDbFileVersion {
    DwgVersion version = DwgVersion::Current;
    int maintenanceRelease = 8;
};

enum class PvDbThreadingMode { None, Reading, Loading };

/// A new database is empty, without even tables, and records no undo until whoever fills it calls
/// `disableUndoRecording(false)`. It is an object itself, with the null handle, and is always open for write.
class PvDbDatabase final : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbDatabase, PvDbObject);

public:
    /// Where the drawing came from, and what is being done with its file. The loaders keep it up to date.
    struct FileState {
        PvString name;
        PvDbFileType type = PvDbFileType::None;
        PvDbFileVersion loadedVersion;
        /// The version whose conventions the objects follow: the file's until they have been converted.
        PvDbFileVersion contentVersion;
        bool isLoading = false;
        bool isLoadingInThreads = false;
        /// The DWG loader checked the object records on several threads: the load then converts the drawing as a
        /// whole once it is read, as DXF and R12 loads do.
        bool loadedOnThreads = false;
        bool isConverting = false;
        PvDbFilerController* controller = nullptr;
        PvDbObjectLoader* objectLoader = nullptr;
        /// Set while a damaged file is recovered.
        PvDbAuditInfo* recoverInfo = nullptr;
    };

    /// The host must outlive the database.
    explicit PvDbDatabase(PvDbHostAppServices* host = nullptr);
    ~PvDbDatabase() override;

    /// Fills an empty database, always in the same order and so with the same handles, and lets it record undo.
    /// While `file().isLoading` is set, for DXF and R12 files, it leaves the header alone but for INSUNITS and the
    /// current objects, and makes only what a file of that type and version may lack.
    void initialize(bool isMetric = false);

    /// Never null: a database that was given no host has a plain one.
    PvDbHostAppServices* appServices() const { return m_host; }
    void setAppServices(PvDbHostAppServices* host);
    /// Whether a save to an older version is to keep what that version has no place for.
    bool savesRoundTrip() const;
    /// Tells the host of something that the conversion survives.
    void warning(PvStringView message) const;
    /// The same, unless a warning of that key was shown before: of those that threads hold, the first given on shows.
    void warning(PvStringView message, const PvWarningKey& once) const;
    /// The same in the code's own words, followed by the name of the object, if there is one.
    void warning(PvResult code, PvDbObjectId id = {}) const;

    /// A system variable by any registered name, in any letter case, in its stored form: header, dimension, host
    /// and computed variables alike. InvalidInput for a name that is not registered.
    PvSmartPtr<PvResBuf> getSysVar(PvStringView name);

    PvDbHeader& header() { return *m_header; }
    const PvDbHeader& header() const { return *m_header; }
    /// Undo, redo and transactions.
    PvDbUndoState& undoState() { return *m_undoState; }
    /// Only the current undo step is kept: beginning one forgets the one before. Undo and redo do nothing inside a
    /// transaction; undo throws UndoOperationIsNotAvailable without a step, redo does nothing without an undo.
    void beginUndoStep();
    void undo();
    void redo();
    /// For an edit that another database drives: this database records undo, and the edit's changes here make a
    /// step of their own, which the driving database's undo and redo take back and make again through the two below.
    void prepareUndoForEdit();
    /// Takes back this database's step of such an edit; nothing when the edit changed nothing here.
    void stepUndoForward();
    /// Makes it again.
    void stepUndoBack();
    /// No finished step is kept, so there are none to count.
    int undoMarkCount() const { return 0; }
    /// A group of changes that `endTransaction` keeps and `abortTransaction` takes back as a whole; they nest.
    void beginTransaction();
    void endTransaction();
    void abortTransaction();
    int activeTransactionCount() const;
    /// The database does not own them: remove one before it is destroyed.
    void addTransactionReactor(PvDbTransactionReactor* reactor);
    void removeTransactionReactor(PvDbTransactionReactor* reactor);

    /// This database's one Feature (class list, transactions, a cache, ...), built on first use from a
    /// `PvDbDatabase&` or from nothing. Features are destroyed after the objects, the newest first. Threads may ask
    /// at once: the first makes the feature, the others wait for it; one that exists is found without a lock. What a
    /// feature that threads change while they draw holds needs a lock of its own.
    template <class Feature>
    Feature& feature() const;

    // Objects

    /// Makes an object, open for write, resident; with the next free handle unless one is given. Null if the object
    /// is here already. A given handle may have an id, but no object: that throws HandleAlreadyExists.
    /// Audits the header and every object that the tables and the named objects dictionary own, and checks the
    /// block references for cycles; ends with the counts of objects audited and errors found and fixed. Throws
    /// NullObjectPointer without `info`.
    void auditDatabase(PvDbAuditInfo* info);
    PvDbObjectId addPvDbObject(PvDbObject* object, PvDbObjectId owner = {}, PvDbHandle handle = {});
    /// Null for an unknown handle, unless `create` asks for an id whose object is yet to come.
    PvDbObjectId getObjectId(PvDbHandle handle, bool create = false);
    /// The larger of HANDSEED and the handle above all that are in use, or the first free one of the run that a
    /// load has opened.
    PvDbHandle nextHandle() const;
    void setHandseed(PvDbHandle seed) { m_handseed = seed; }
    /// From now on new handles are the free ones from `first` on, which may lie below handles in use: for a file
    /// whose handles leave no room above them. A null handle goes back to the seed.
    void setHandleRun(PvDbHandle first) { m_handleRun = first; }
    std::size_t approxNumObjects() const;
    PvDbStubTable& stubs() { return *m_stubs; }
    /// Reads every object that is still in the file.
    void loadPendingObjects();
    /// Leaves in `ids`, in their order, those that no hard reference within the database holds: what may be erased.
    void purge(PvDbObjectIdArray& ids);
    /// Adds to each counter the number of hard references to the id at its place; a later place of the same id
    /// counts instead of an earlier one. Without counters nothing is walked.
    void countHardReferences(const PvDbObjectIdArray& ids, std::span<std::uint32_t> counters);

    // Well-known objects

    /// The id as it is stored, without looking anything up.
    PvDbObjectId storedId(PvDbWellKnown which) const { return m_ids[static_cast<std::size_t>(which)]; }
    void storeId(PvDbWellKnown which, PvDbObjectId id) { m_ids[static_cast<std::size_t>(which)] = id; }
    /// Drops the ids of the standard records kept at hand, so that their getters look the records up again.
    void forgetStandardRecordIds();

    PvDbObjectId getBlockTableId() const { return storedId(PvDbWellKnown::BlockTable); }
    PvDbObjectId getDimStyleTableId() const { return storedId(PvDbWellKnown::DimStyleTable); }
    PvDbObjectId getLayerTableId() const { return storedId(PvDbWellKnown::LayerTable); }
    PvDbObjectId getLinetypeTableId() const { return storedId(PvDbWellKnown::LinetypeTable); }
    PvDbObjectId getTextStyleTableId() const { return storedId(PvDbWellKnown::TextStyleTable); }
    PvDbObjectId getUCSTableId() const { return storedId(PvDbWellKnown::UcsTable); }
    PvDbObjectId getViewTableId() const { return storedId(PvDbWellKnown::ViewTable); }
    PvDbObjectId getViewportTableId() const { return storedId(PvDbWellKnown::ViewportTable); }
    PvDbObjectId getRegAppTableId() const { return storedId(PvDbWellKnown::RegAppTable); }
    PvDbObjectId getVXTableId() const { return storedId(PvDbWellKnown::VxTable); }
    PvDbObjectId getFontTableId() const { return storedId(PvDbWellKnown::FontTable); }
    PvDbObjectId getNamedObjectsDictionaryId() const { return storedId(PvDbWellKnown::NamedObjectsDictionary); }

    PvDbObjectId getModelSpaceId() const { return recordId(PvDbWellKnown::ModelSpace); }
    PvDbObjectId getPaperSpaceId() const { return recordId(PvDbWellKnown::PaperSpace); }
    PvDbObjectId getLayerZeroId() const { return recordId(PvDbWellKnown::LayerZero); }
    PvDbObjectId getRegAppAcadId() const { return recordId(PvDbWellKnown::RegAppAcad); }
    PvDbObjectId getTextStyleStandardId() const { return recordId(PvDbWellKnown::TextStyleStandard); }
    PvDbObjectId getDimStyleStandardId() const { return recordId(PvDbWellKnown::DimStyleStandard); }
    PvDbObjectId getLinetypeByLayerId() const { return recordId(PvDbWellKnown::LinetypeByLayer); }
    PvDbObjectId getLinetypeByBlockId() const { return recordId(PvDbWellKnown::LinetypeByBlock); }
    PvDbObjectId getLinetypeContinuousId() const { return recordId(PvDbWellKnown::LinetypeContinuous); }
    PvDbObjectId getMaterialByLayerId() const { return recordId(PvDbWellKnown::MaterialByLayer); }
    PvDbObjectId getMaterialByBlockId() const { return recordId(PvDbWellKnown::MaterialByBlock); }
    PvDbObjectId getMaterialGlobalId() const { return recordId(PvDbWellKnown::MaterialGlobal); }
    /// With `create`, a missing layer "Defpoints" is made, unrecorded for undo.
    PvDbObjectId getLayerDefpointsId(bool create = false);

    /// A standard entry of the named objects dictionary. With `create`, a missing one is made, with its contents.
    PvDbObjectId getDictionaryId(PvDbWellKnown which, bool create = false);
    PvDbObjectId getGroupDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::GroupDictionary, create);
    }
    PvDbObjectId getMLStyleDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::MLStyleDictionary, create);
    }
    PvDbObjectId getLayoutDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::LayoutDictionary, create);
    }
    PvDbObjectId getPlotSettingsDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::PlotSettingsDictionary, create);
    }
    PvDbObjectId getColorDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::ColorDictionary, create);
    }
    PvDbObjectId getMaterialDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::MaterialDictionary, create);
    }
    PvDbObjectId getVisualStyleDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::VisualStyleDictionary, create);
    }
    /// The entry "ACAD_SECTION_MANAGER" of the named objects dictionary, or null. Looked up each time, never made.
    PvDbObjectId getSectionManagerId() const;
    PvDbObjectId getTableStyleDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::TableStyleDictionary, create);
    }
    PvDbObjectId getMLeaderStyleDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::MLeaderStyleDictionary, create);
    }
    PvDbObjectId getPlotStyleNameDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::PlotStyleNameDictionary, create);
    }
    PvDbObjectId getScaleListDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::ScaleListDictionary, create);
    }
    PvDbObjectId getDetailViewStyleDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::DetailViewStyleDictionary, create);
    }
    PvDbObjectId getSectionViewStyleDictionaryId(bool create = false)
    {
        return getDictionaryId(PvDbWellKnown::SectionViewStyleDictionary, create);
    }

    // The file

    FileState& file() { return m_file; }
    const FileState& file() const { return m_file; }
    const PvString& getFilename() const { return m_file.name; }
    PvDbFileType sourceFileType() const { return m_file.type; }
    DwgVersion loadedFileVersion() const { return m_file.loadedVersion.version; }
    DwgVersion originalFileVersion() const { return m_file.contentVersion.version; }
    void setOriginalFileVersion(PvDbFileVersion version);
    /// Whether objects are still in the file, to be read when they are opened.
    bool hasPendingLoader() const { return m_file.objectLoader; }
    bool isDatabaseLoading() const { return m_file.isLoading; }
    bool isDatabaseConverting() const { return m_file.isConverting; }

    /// For a referenced drawing: the block, in the drawing that refers to it, that it is loaded for.
    PvDbObjectId xrefBlockId() const { return m_xrefBlockId; }
    PvDbIdMapping* xrefIdMapping() const { return m_xrefIdMapping.get(); }
    void setXrefIdMapping(std::shared_ptr<PvDbIdMapping> mapping);
    /// Binds this referenced drawing into the drawing of its block again, as resolving it did, but for its scales.
    /// An error takes back what the binding added, and passes on.
    void rebindXrefDatabase();
    /// Ends the redirection of this referenced drawing's ids to the host's records, and lets go of its binding's
    /// mapping; the block it is loaded for stays known.
    void releaseXrefBinding();
    /// Undoing a release: the binding that it wrote to the filer is this drawing's again.
    void restoreXrefBinding(PvDbDwgFiler& filer);
    /// Before a block edit in the host copies entities of this referenced drawing: its records stand for themselves
    /// again (the binding is released), so that the edit copies the drawing's own records and writes back to them.
    /// Nothing for a drawing that is not bound.
    void prepareXrefForEdit();
    /// After a block edit in the host wrote back to this referenced drawing, or was abandoned: it is bound into the
    /// host again, so that the host's records stand for its records, those that the edit added among them. Nothing for
    /// a drawing that is no external reference.
    void updateXrefInHost();
    PvDbObjectId longTransactionId() const { return m_longTransactionId; }
    void setLongTransactionId(PvDbObjectId id);

    // Reactors and threads

    /// The database does not own its reactors: remove one before it is destroyed.
    void addReactor(PvDbDatabaseReactor* reactor);
    void removeReactor(PvDbDatabaseReactor* reactor);
    /// Tells every reactor: `fire(&PvDbDatabaseReactor::onChanged, PvDbVar::LTSCALE)`.
    template <class... Parameters, class... Arguments>
    void fire(void (PvDbDatabaseReactor::*event)(PvDbDatabase&, Parameters...), const Arguments&... arguments)
    {
        constexpr bool kIsObjectEvent = (std::is_same_v<Parameters, const PvDbObject&> || ...);
        if (m_quietScopes != 0 || (kIsObjectEvent && !hearsObjectEvents()))
            return;
        m_reactors.notify([&](PvDbDatabaseReactor& reactor) { (reactor.*event)(*this, arguments...); });
    }
    /// While one lives, the database's reactors hear nothing: for what an object builds of itself while it is being
    /// drawn, which would otherwise tell the views to draw it again.
    class QuietScope
    {
    public:
        explicit QuietScope(PvDbDatabase& database) : m_database(database) { ++m_database.m_quietScopes; }
        ~QuietScope() { --m_database.m_quietScopes; }
        QuietScope(const QuietScope&) = delete;
        QuietScope& operator=(const QuietScope&) = delete;

    private:
        PvDbDatabase& m_database;
    };

    PvDbThreadingMode multiThreadedMode() const { return m_threadingMode; }
    /// No other thread may be using the database. The drawings of its external references follow it out of Loading.
    void setMultiThreadedMode(PvDbThreadingMode mode);
    /// Null unless the mode is Reading.
    PvDbStubLockPool* lockPool() const { return m_lockPool.get(); }
    /// Several threads are about to read the database, and have ended: the first reader switches it into Reading and
    /// the last out, so that passes that read it on threads one after the other, inside a longer reader, find it
    /// ready. A database that is in another mode by a switch of its own stays in it. Called as the mode is switched.
    /// A referenced drawing is read with the drawing that refers to it, whose records its own stand for, and which
    /// takes its readers: the referenced drawings follow the mode of the drawing that refers to them.
    void beginSharedReading();
    void endSharedReading();

    void applyPartialUndo(PvDbDwgFiler& filer, const PvRxClass* recorder) override;
    /// The header variables, in the order of a DWG file's header section.
    void readDwgFields(PvDbDwgFiler& filer) override;
    /// The header record of a DWG file (PvDbDwgHeader.h): the database-wide walks begin here.
    void writeDwgFields(PvDbDwgFiler& filer) const override;

private:
    friend class PvDbObject;

    /// The id kept at hand while it can be opened, as each new entity asks for several; looked up otherwise.
    PvDbObjectId recordId(PvDbWellKnown which) const
    {
        const PvDbObjectId kept = storedId(which);
        return which != PvDbWellKnown::PaperSpace && !kept.isErased() ? kept : lookUpRecordId(which);
    }
    PvDbObjectId lookUpRecordId(PvDbWellKnown which) const;
    /// Whether an event of an object may reach a reactor now.
    bool hearsObjectEvents() const { return m_quietScopes == 0 && m_objectEventReactors != 0; }
    void recordClassInUse(const PvDbObject& object);
    /// The types of feature that a process may have: the kernel and the application define a few dozen.
    static constexpr std::size_t kFeatureSlots = 64;
    /// Each type of feature has its own slot, numbered in the order in which the process first asks for the types.
    /// Throws for a type beyond kFeatureSlots.
    static std::size_t nextFeatureSlot();
    void* findFeature(std::size_t slot) const { return m_featureSlots[slot].load(std::memory_order_acquire); }
    /// With m_featureLock held.
    void addFeature(std::size_t slot, std::shared_ptr<void> feature) const;
    /// The first use's part of `feature`, kept out of line so that the lookup of a feature that exists inlines. The
    /// lock is recursive, since a feature may ask for another as it is made.
    template <class Feature>
    [[gnu::noinline]] Feature& createFeature(std::size_t slot) const;
    void announceEnd() noexcept;
    void setXrefThreadingMode(PvDbThreadingMode mode);
    /// The drawing that takes this one's readers: the first of the drawings that refer to it through one another, or
    /// this one.
    PvDbDatabase* readingHost();

    PvDbHostAppServices* m_host = nullptr;
    PvDbStub m_ownStub;
    std::unique_ptr<PvDbStubTable> m_stubs;
    std::unique_ptr<PvDbUndoState> m_undoState;
    std::unique_ptr<PvDbHeader> m_header;
    /// The features by slot, published once made, and in the order in which they were made, which owns them.
    mutable std::array<std::atomic<void*>, kFeatureSlots> m_featureSlots{};
    mutable std::vector<std::pair<std::size_t, std::shared_ptr<void>>> m_features;
    mutable std::recursive_mutex m_featureLock;
    mutable std::array<PvDbObjectId, static_cast<std::size_t>(PvDbWellKnown::Count)> m_ids;
    PvReactorList<PvDbDatabaseReactor*> m_reactors;
    /// The reactors in the list that hear the events of objects, each as often as it is there.
    int m_objectEventReactors = 0;
    int m_quietScopes = 0;
    PvMutexAux m_reactorMutex;
    std::unique_ptr<PvDbStubLockPool> m_lockPool;
    FileState m_file;
    PvDbHandle m_handseed;
    /// Where the run's free handles begin: every handle of it below this one has a stub, and stubs stay.
    mutable PvDbHandle m_handleRun;
    std::shared_ptr<PvDbIdMapping> m_xrefIdMapping;
    PvDbObjectId m_xrefBlockId;
    PvDbObjectId m_longTransactionId;
    PvDbThreadingMode m_threadingMode = PvDbThreadingMode::None;
    /// The readers between beginSharedReading and endSharedReading, and whether the first of them switched the mode.
    int m_sharedReaders = 0;
    bool m_readersSwitched = false;
    bool m_isBeingDestroyed = false;
};

using PvDbDatabasePtr = PvSmartPtr<PvDbDatabase>;

/// Keeps a database in shared reading while it lives (`PvDbDatabase::beginSharedReading`).
class [[nodiscard]] PvDbSharedReadingScope
{
public:
    explicit PvDbSharedReadingScope(PvDbDatabase& database) : m_database(database) { database.beginSharedReading(); }
    ~PvDbSharedReadingScope() { m_database.endSharedReading(); }
    PvDbSharedReadingScope(const PvDbSharedReadingScope&) = delete;
    PvDbSharedReadingScope& operator=(const PvDbSharedReadingScope&) = delete;

private:
    PvDbDatabase& m_database;
};

template <class Feature>
inline Feature& PvDbDatabase::feature() const
{
    static const std::size_t slot = nextFeatureSlot();
    if (void* found = findFeature(slot)) [[likely]]
        return *static_cast<Feature*>(found);
    return createFeature<Feature>(slot);
}

template <class Feature>
Feature& PvDbDatabase::createFeature(std::size_t slot) const
{
    const std::scoped_lock lock(m_featureLock);
    if (void* found = findFeature(slot))
        return *static_cast<Feature*>(found);
    std::shared_ptr<Feature> created;
    if constexpr (std::is_constructible_v<Feature, PvDbDatabase&>)
        created = std::make_shared<Feature>(const_cast<PvDbDatabase&>(*this));
    else
        created = std::make_shared<Feature>();
    addFeature(slot, created);
    return *created;
}
