/// Reads a whole DXF file, text or binary, into a database: the filer controller of one DXF load.
#pragma once

#include "kernel/db/filers/PvDbDxfFileFiler.h"
#include "kernel/db/io/PvDbPreviewImage.h"
#include "kernel/db/loading/PvDbFilerController.h"
#include "kernel/db/variables/PvDbVar.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class PvDbBlockTableRecord;
class PvDbEntity;
class PvDbSymbolTable;

/// A load pre-scans the header for the file version and the handle seed, reads the header variables, then reads the
/// sections in file order. Each object is created from its DXF name and reads its own groups; the entities that
/// follow their owner (vertices, attributes, the sequence end) are added to the owner's sequence. Header variables
/// that name table records, and the resolvers that objects register, are applied at the end, once every table is
/// read.
///
/// Structural damage throws PvError: InvalidGroupCode, BadDxfSequence, InvalidFileVersion or UnexpectedEndOfFile.
/// Damage within one object is reported and the object skipped when the load recovers (an audit info is set);
/// otherwise the object's error ends the load, unless the object is an entity whose geometry cannot be built, which
/// is reported and left out.
class PvProxyClass;

class PvDbDxfLoader : public PvDbFilerController
{
public:
    /// The names of table records and blocks that header variables give, resolved once the tables are read.
    struct PendingNames {
        std::map<PvDbVar, PvString> byVar;
    };

    explicit PvDbDxfLoader(std::unique_ptr<PvDbDxfFileFiler> filer);
    ~PvDbDxfLoader() override;

    /// The loader that drives a filer, or null when none does.
    static PvDbDxfLoader* castFrom(PvDbFilerController* controller);

    void setDatabase(PvDbDatabase& database) override;
    void loadDatabase() override;
    bool supportsPartialLoad() const override { return false; }

    PvDbDxfFileFiler& filer() const { return *m_filer; }

    /// Reads the next record as an object of the database, with its handle and id: the one at `position`, a place
    /// that the filer's `tell` gave, unless that is 0. Returns null when the record was skipped: an unknown DXF name,
    /// damage that a recovering load reports, or an entity whose geometry cannot be built. The filer is then at the
    /// next group 0.
    PvDbObjectPtr loadObject(std::uint64_t position = 0);
    /// The class that the DXF name stands for, in any letter case; null when none does.
    const PvRxClass* getDxfClass(PvStringView dxfName) const;
    void putDxfClass(PvStringView dxfName, const PvRxClass* rxClass);

    PendingNames& pendingReferences() { return m_pendingNames; }

    /// The preview bitmap of the file's THUMBNAILIMAGE section, read without loading anything else. Only R2000 and
    /// later files have one, as their last section; empty when there is none.
    PvBinaryData loadThumbnail();

private:
    struct SectionReader;

    // The steps of a load
    void load();
    std::optional<DwgVersion> preScanHeader();
    void prepareFreshDatabase();
    void readBody(bool isR12);
    bool nextSection(PvString& name);
    void readSections(bool isR12);
    void finishLoad(bool wasFresh);
    void repairDefaultObjects();
    void updateProgress();
    void reportLoadError(PvMessage message) const;
    void passOverRecord();

    // The header
    void loadHeader();
    void resolveHeaderNames();

    // Classes and objects
    void buildClassMap();
    void readClasses();
    PvDbHandle objectHandle();
    void findRoomForOwnHandles();
    struct HandlesAhead {
        std::uint64_t records = 0;
        std::uint64_t highest = 0;
    };
    HandlesAhead scanHandlesAhead(std::vector<std::uint64_t>* handles);
    /// Null for an object that is skipped; one whose placeholder finds no class is reported, and its id erased.
    PvDbObjectPtr createObject(PvStringView dxfName, PvDbObjectId id);
    void reportMissingClass(PvStringView className, PvStringView dxfName);
    PvDbObjectPtr readObjectInto(PvDbObjectId id, PvDbObjectPtr object, PvStringView dxfName);
    static bool isProxy(const PvDbObject& object);
    PvDbObjectPtr readAsProxy(PvDbObjectId id, const PvDbObject& misread, std::uint64_t start);
    void leaveOut(PvDbObjectId id);
    void readObjects();
    void readThumbnailSection(PvBinaryData& preview);
    /// The schemas and records of the ACDSDATA section, which hold the solid models of their entities.
    void readDataStorage();
    bool hasThumbnailVersion();
    std::optional<std::uint64_t> findLastSection();

    // Tables, blocks and entities
    void readTables();
    PvSmartPtr<PvDbSymbolTable> tableForName(PvStringView tableName, PvDbHandle handle);
    void readTableRecords(PvDbSymbolTable& table);
    void readBlocks();
    void readBlockEntities(PvDbBlockTableRecord& block);
    void passOverBlock();
    void readEntities();
    /// What becomes of an object that is not an entity where entities belong.
    enum class NonEntity { Refused, LeftOut };
    PvSmartPtr<PvDbEntity> loadEntity(NonEntity nonEntity);
    void reportForeignOwner(const PvDbEntity& entity, PvDbObjectId modelSpace);
    void readSequence(PvDbEntity& owner);
    void appendToBlock(PvDbBlockTableRecord& block, PvDbEntity& entity);
    void createR12DefaultRecords();
    PvDbObjectId newStandardDimStyle(PvDbSymbolTable& styles);
    void ensureTables();
    PvSmartPtr<PvDbBlockTableRecord> openSpace(bool isModelSpace);
    bool hasModelSpace();
    PvDbObjectId peekModelSpaceOwner(PvDbObjectId paperSpace);
    PvSmartPtr<PvDbBlockTableRecord> adoptModelSpace(PvDbObjectId owner);
    PvString peekBlockName();
    bool nextRecordIs(PvStringView dxfName);
    bool atBlockOrSectionEnd();
    std::optional<PvString> nextSectionRecord();
    bool nextSectionRecordIs(PvStringView dxfName);

    std::unique_ptr<PvDbDxfFileFiler> m_filer;
    std::map<PvString, const PvRxClass*, PvNoCaseLess> m_classMap;
    /// The name last looked up, as it was spelled, and what the map gave for it: records of one name come in runs.
    mutable std::optional<std::pair<PvString, const PvRxClass*>> m_lastClass;
    /// Keeps the records of the CLASSES section alive for as long as the class map may hand them out.
    std::vector<std::shared_ptr<const PvProxyClass>> m_fileClasses;
    PendingNames m_pendingNames;
    std::set<PvString, PvNoCaseLess> m_missingClasses;
    PvDbHandle m_handseed;
    /// What "$ACADVER" gives, as the file has it.
    PvString m_versionName;
    std::uint64_t m_headerPosition = 0;
    /// Whether the file's first group could be read: a file whose first group cannot is no DXF file at all.
    bool m_hasFirstGroup = false;
    bool m_hasHeader = false;
    bool m_hasR12Defaults = false;
    bool m_hasRootDictionary = false;
    bool m_hasFoundRoomForOwnHandles = false;
    std::uint64_t m_progressStep = 1;
    std::uint64_t m_progressPosition = 0;
};
