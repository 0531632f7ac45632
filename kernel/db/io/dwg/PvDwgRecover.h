/// Reads a damaged DWG file of R13, R14 or R2000 into as complete a drawing as it holds.
#pragma once

#include "kernel/db/io/dwg/PvDwgFileLoader.h"

class PvDbSymbolTable;
class PvDbSymbolTableRecord;

/// The loader that a read with audit information takes for these versions, whether the file is damaged or not. It
/// trusts no part of the file unchecked: a section whose CRC does not match is read all the same, an object map that
/// cannot be read is rebuilt from the object records, and an object that cannot be read is left out. Each problem
/// goes to the audit information with what was done about it, and the recovery ends with its counts. A failure that
/// ends the recovery prints the counts and "Recovery failed." before it leaves.
///
/// PvDwgRecover.cpp reads the file's structure and its objects; PvDwgRecoverRoots.cpp makes sure of the root objects
/// once the objects are loaded: the symbol tables, the named objects dictionary and the spaces of the block table.
class PvDwgRecover : public PvDwgFileLoader
{
public:
    explicit PvDwgRecover(PvDbFileVersion version);

    /// Gives each id of the table that holds a symbol table record of another class a record of the table's own
    /// class of the same name, owned by the table, and reports each through the controller.
    static void replaceRecordsOfOtherClasses(const PvDbFilerController& controller, PvDbObjectId tableId);

    /// The 16 bytes that open or close a section.
    using Sentinel = std::array<std::uint8_t, 16>;

    bool supportsPartialLoad() const override { return false; }
    void setDatabase(PvDbDatabase& database) override;
    void loadDatabase() override;
    /// Once the object map was rebuilt, a handle below the handle seed names an object whose record the file lost:
    /// it gets an id of its own, which the end of the recovery marks erased, so that the reference is not taken for
    /// none at all. Other unknown handles give the null id.
    PvDbObjectId idOfUnknownHandle(PvDbHandle handle) override;

protected:
    void readFileStructure() override;
    void checkPartCrc(std::uint64_t computed, std::uint64_t stored, PvMessage part) override;
    /// A record whose checksum fails is reported and read all the same: what its reader makes of it decides the
    /// object's fate.
    void checkRecordCrc(const PvDbStub& stub, std::uint64_t computed, std::uint64_t stored) override;
    void loadLocatedRecord(PvDbStub& stub, std::uint64_t offset) override;
    void repairLoadedObjects() override;

private:
    /// What the recovery found of the objects, for its summary.
    struct Counts {
        std::size_t entries = 0;
        std::size_t loaded = 0;
        std::size_t loadedWithErrors = 0;
        std::size_t invalid = 0;
    };

    void reportMissingLocators() const;
    /// Where a section begins: at its locator, at the second header's, or at its sentinel. Reports each address
    /// that lies beyond the file, and a section found nowhere.
    std::optional<std::uint64_t> sectionAddress(LocatorNumber number, const Sentinel& start, PvMessage name);
    /// The first place of the pattern in the file, which is read into memory for the first search.
    std::optional<std::uint64_t> findPattern(const Sentinel& pattern);
    void recoverSecondHeader(std::uint64_t freeSpaceEnd);
    bool readSecondHeaderAt(std::uint64_t address, PvMessage failure);
    void readSecondHeader(std::uint64_t address);
    /// The object map's locator in the file header, else in the second header.
    Locator mapLocator() const;

    void recoverObjectMap();
    /// Finds the object records between `start` and `end` one after another, for the objects that the map lacks.
    void rebuildObjectMap(std::uint64_t start, std::uint64_t end);
    /// The first byte of the first object record: the smallest location that the map gave, else past the classes.
    /// Throws RecoveryFailed when neither the locators nor the sentinel at the classes' end say where that is.
    std::uint64_t firstRecordAddress();
    /// Whether a whole record whose CRC matches starts at `address`; if so, adds its location for its handle.
    bool addRecordAt(std::uint64_t address, std::uint64_t end);
    /// What a location of the object map leads to: no record of its handle, its handle's whole record, or its
    /// handle's record whose CRC fails or that runs past `end`.
    enum class Placement { Misplaced, Sound, Doubtful };
    Placement placementOf(const PvDbStub& stub, std::uint64_t address, std::uint64_t end);
    /// When a location of the map leads to no record of its handle, drops every location, for the search of the
    /// records to decide on, and answers true.
    bool dropMisplacingMap(std::uint64_t end);
    std::uint64_t recoverFreeSpaceSection();
    void recoverClasses();
    /// Makes sure that the drawing's class list holds the class, reporting one that it lacks.
    void ensureClass(const PvRxClass& rxClass);
    /// Reports a handle seed below a handle that is in use.
    void checkHandseed() const;
    void recoverAuxHeader();
    void markDanglingIds();
    void printSummary() const;

    // The root objects, in PvDwgRecoverRoots.cpp
    struct RootCandidates;
    RootCandidates findRootCandidates() const;
    void recoverRootTable(std::size_t kind, const RootCandidates& found);
    void listRecords(PvDbObjectId tableId, const PvDbObjectIdArray& records);
    static void addRecord(PvDbSymbolTable& table, PvDbSymbolTableRecord& record);
    void recoverNamedObjectsDictionary(PvDbObjectId unowned);
    /// The dictionaries of groups, multiline styles, plot style names, page setups and layouts that the named objects
    /// dictionary must hold, with the standard multiline style and the default plot style name.
    void recoverStandardDictionaries();
    void recoverDictionary(PvDbWellKnown which, PvStringView key, const PvRxClass& dictionaryClass);
    /// The records that the kernel relies on: ACAD, ByBlock, ByLayer, Continuous, layer 0 and the two spaces. Each
    /// table is checked for records of another class first.
    void recoverStandardRecords();
    void recoverRegAppAcad();
    void recoverReservedLinetype(PvDbWellKnown which, PvStringView name, PvMessage value);
    void recoverContinuous();
    void recoverLayerZero();
    void recoverBlockSpaces();
    /// Puts a new record in its table: at `id` when that names no object, so that what refers to it finds it.
    PvDbObjectId placeRecord(PvDbObjectId tableId, PvDbSymbolTableRecord& record, PvDbObjectId id = {});
    void attachRemainingEntities(const PvDbObjectIdArray& entities);
    /// Every block of a sheet but the active one has a layout in the layout dictionary.
    void repairPaperSpaceLayouts();

    /// Runs `step`; an error that leaves it prints the summary and "Recovery failed." on its way out.
    void runGuarded(const std::function<void()>& step);

    Counts m_counts;
    bool m_isObjectMapRebuilt = false;
    /// The locations of a map that misplaces records: those that lead to a sound record of their handle stand, the
    /// others stand only for the handles for which the search of the records finds no whole record.
    using MapLocations = std::vector<std::pair<PvDbStub*, std::uint64_t>>;
    MapLocations m_soundLocations;
    MapLocations m_doubtfulLocations;
    /// The ids made for handles that no record has, which are marked erased at the end.
    PvDbObjectIdArray m_danglingIds;
    /// The section locators that the second file header gives; 0 where it gives none.
    std::array<Locator, 6> m_alternateLocators{};
    /// The whole file, while its structure is read, once a sentinel is searched for.
    PvBinaryData m_fileBytes;
};
