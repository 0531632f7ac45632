/// Reads DWG files of R12 and the versions before it, back to "AC1001": a fixed header, tables of fixed-size records
/// and lists of entity records.
#pragma once

#include "kernel/db/filers/PvFlatFiler.h"
#include "kernel/db/loading/PvDbFilerController.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvCmEntityColor.h"

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class PvDbBlockTableRecord;
class PvDbEntity;
class PvDbSymbolTable;
class PvDbSymbolTableRecord;
class PvDbText;
class PvDbAttribute;
class PvDbBlockReference;
class PvDbSequenceEnd;
class PvDbViewportTableRecord;

/// The whole file is read by `loadDatabase`; nothing loads later. Entities of the kinds that this system cannot
/// build yet from an R12 record (viewports) are passed over.
///
/// With audit information the read recovers: a damaged header, table, record or entity is reported and passed
/// over, the entity section is found by its sentinels when the header does not say where it is, and the reading of
/// entities goes on after a damaged one. It ends with the count of errors, or with "Recovery failed." before an
/// error that it could not pass leaves.
class PvDwgR12FileLoader final : public PvDbFilerController
{
public:
    explicit PvDwgR12FileLoader(DwgVersion version);
    ~PvDwgR12FileLoader() override;

    void setDatabase(PvDbDatabase& database) override;
    void loadDatabase() override;
    bool supportsPartialLoad() const override { return false; }

    /// The records of each kind that were passed over, for the host's report.
    std::size_t skippedEntityCount() const { return m_skippedEntities; }

    /// The R12 table numbers.
    enum Table : std::uint8_t {
        Block = 1,
        Linetype,
        Layer,
        TextStyle,
        View,
        Ucs,
        Viewport,
        RegApp,
        DimStyle,
        Vx,
        TableCount
    };

    /// What `indexOfRecordId` answers for a null id or one that the table lacks.
    static constexpr unsigned kNoRecord = ~0u;

    /// The number of a record in its table of the file, as extended data and record fields refer to it; kNoRecord
    /// for a null id or one that the table lacks. The search is linear: writing asks this once per reference.
    unsigned indexOfRecordId(Table table, PvDbObjectId id) const;
    /// The same for a field of 16 bits: throws InvalidIndex for a number that it cannot hold, kNoRecord among them.
    std::uint16_t checkedIndexOfRecordId(Table table, PvDbObjectId id) const;

private:
    struct TableSection {
        std::uint16_t recordSize = 0;
        std::uint32_t count = 0;
        std::uint32_t address = 0;
        /// Record number n of the file is `ids[n]`.
        PvArray<PvDbObjectId> ids;
        /// For each record, whether the file keeps it only for what refers to it by number, and whether anything
        /// has.
        std::vector<bool> isReferencedOnly;
        std::vector<bool> isReferenced;
        /// Where the records end, as the header gives them.
        std::uint64_t end() const;
    };

    /// The header of the entity being read.
    struct EntityHeader {
        std::uint8_t type = 0;
        bool isErased = false;
        std::uint8_t flags = 0;
        std::uint16_t length = 0;
        std::int16_t layer = 0;
        std::uint16_t options = 0;
        std::uint8_t extraFlags = 0;
        int color = PvCmEntityColor::kAciByLayer;
        std::optional<std::int16_t> linetype;
        double elevation = 0;
        double thickness = 0;
        PvDbHandle handle;
        bool isPaperSpace = false;

        bool has(std::uint16_t option) const { return options & option; }
    };

    /// The optional fields of an entity record, each there when its bit of the record's options is set. The bits go
    /// with the fields in the order in which they follow, from the lowest; a field that a version of the format
    /// lacks still has its bit.
    class OptionalFields
    {
    public:
        explicit OptionalFields(const EntityHeader& header) : m_options(header.options) {}

        /// Whether the next field is there.
        bool next()
        {
            const bool isThere = m_options & m_bit;
            m_bit <<= 1;
            return isThere;
        }

    private:
        std::uint16_t m_options;
        std::uint32_t m_bit = 1;
    };

    /// Where the entities of a list go, and the region that its jumps count from.
    struct EntityList {
        PvDbBlockTableRecord* model = nullptr;
        PvDbBlockTableRecord* paper = nullptr;
        std::uint64_t regionStart = 0;
        std::uint64_t regionEnd = 0;
        /// The number of the block's record in its table, for a block's list.
        std::uint32_t blockNumber = 0;
        bool isBlock() const { return model == paper; }
    };

    bool isAtLeast(DwgVersion version) const { return this->version() >= version; }

    void loadEverything();
    void recoverHeader();
    /// The second file header, which R11 and later files keep after their sections: the bounds of the sections and
    /// the tables' descriptors that it gives fill those that the damaged first header left at 0, or placed outside
    /// the file.
    void readSecondHeader();
    void findEntitySection();
    /// Where the pattern first begins in the file.
    std::optional<std::uint64_t> findInFile(std::span<const std::uint8_t> pattern) const;
    void recoverTable(Table table);
    PvDbObjectId recoverTableRecord(Table table, PvDbSymbolTable& symbols, std::uint32_t number);
    bool recoverEntity(EntityList& list, PvSmartPtr<PvDbEntity>& entity);
    /// Without a recovery: a damaged record's error says beneath its message at which byte the record begins.
    bool readPlacedEntity(EntityList& list, PvSmartPtr<PvDbEntity>& entity);
    /// Moves to the record after a damaged one; false when there is none before the end of the list's region.
    bool resynchronise(const EntityList& list);
    std::uint64_t wholeRecordAt(std::uint64_t at, std::uint64_t limit);

    void readHeader();
    /// The view of the active viewport, which the header gives for files whose viewport table may lack it.
    void readActiveView(std::uint64_t headerEnd);
    void addActiveViewportOfHeader();
    void checkHeaderCrc();
    void readTables();
    void readTable(Table table);
    /// Where a section of the file begins and ends, as the header places it.
    struct Span {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
    };
    /// The sections of the file other than the table.
    std::vector<Span> sectionsBut(Table except) const;
    /// Throws where the table reaches beyond the file: a cut, or a count, record size or place that damage spoilt.
    /// A recovery reads what the file holds of it.
    void requireTableInFile(Table table) const;
    bool hasRecordCrcs() const;
    /// In a recovery, reports the record at `start` when it fails its CRC; leaves the stream at `start`.
    void checkTableRecordCrc(Table table, std::uint32_t number, std::uint64_t start);
    PvDbObjectId readTableRecord(Table table, PvDbSymbolTable& symbols, std::uint32_t number);
    PvSmartPtr<PvDbSymbolTableRecord> readView();
    PvSmartPtr<PvDbSymbolTableRecord> readViewport();
    PvSmartPtr<PvDbSymbolTableRecord> readDimStyle();
    PvDbObjectId readVxRecord(PvDbSymbolTable& symbols, std::uint8_t flags);
    PvSmartPtr<PvDbEntity> readViewport(PvFlatFiler& body);
    void giveDimStylesTheStandardTextStyle();
    void readBlockSection();
    /// False where a recovery passes over a block whose list its record places beyond the block section.
    bool requireListInBlockSection(std::uint32_t number) const;
    /// Throws where the first record of a block's list is not the block's own; a recovery reports it and answers
    /// false, to pass over the rest of the list.
    bool requireBlockBegins(const EntityList& list) const;
    void readEntitySection();
    void readEntityList(EntityList& list);
    /// Whether the list has records after the stream's place. Without a recovery, a file that ends before the list's
    /// region does was cut short after a whole record, which would leave the list to seem whole: that throws.
    bool goesOn(const EntityList& list) const;
    /// Throws UnexpectedEndOfFile with the place of the cut beneath it.
    [[noreturn]] void throwCutShort(std::u16string_view section, std::uint64_t sectionEnd) const;
    /// False at the end of the list. The entity is null for a jump, an erased record or a kind that is passed over.
    bool readEntity(EntityList& list, PvSmartPtr<PvDbEntity>& entity);
    /// Throws InvalidInput, with the entity's place and length beneath it and `how` they disagree with its fields.
    [[noreturn]] void throwLengthDisagrees(std::u16string_view how) const;
    void readCommonData(EntityHeader& header, PvFlatFiler& body);
    PvSmartPtr<PvDbEntity> createEntity(const EntityHeader& header, PvFlatFiler& body, EntityList& list);
    void readTextOptions(PvDbText& text, const EntityHeader& header, OptionalFields& options, PvFlatFiler& body,
                         const PvGePoint3d& position, double height);
    PvSmartPtr<PvDbEntity> readAttribute(const EntityHeader& header, PvFlatFiler& body,
                                         PvSmartPtr<PvDbAttribute> attribute);
    PvSmartPtr<PvDbEntity> readDimension(const EntityHeader& header, PvFlatFiler& body);
    PvResBufPtr readXData(const PvBinaryData& bytes);
    PvSmartPtr<PvDbEntity> readVertex(const EntityHeader& header, PvFlatFiler& body);
    static void appendVertex(PvDbEntity& owner, PvDbEntity& vertex);
    bool closeSequence(PvDbSequenceEnd& end, PvDbHandle handle);
    void finishEntity(PvDbEntity& entity, const EntityHeader& header);
    void reportMissingClass(std::uint8_t type);
    void readSubEntities(EntityList& list, PvDbEntity* parent);

    /// The record of a number, which counts as referenced from then on; null for a number that the table lacks,
    /// unless a recovery makes a record for it (`generatedRecordId`).
    PvDbObjectId recordId(Table table, int number);
    /// Once the tables are read, a recovery gives a number that a layer, linetype, text style, dimension style or
    /// block table lacks a record of its own, with a name that the audit makes for it, and reports it.
    PvDbObjectId generatedRecordId(Table table, int number);
    /// The linetype that the header makes current: a record, ByBlock, or null to leave the current one.
    PvDbObjectId currentLinetype();
    /// The name that a new record takes when its table has the name already, renaming the record that has it if
    /// that is kept only for references.
    PvString settleDuplicateName(Table table, PvDbSymbolTable& symbols, const PvString& name, std::uint32_t number,
                                 bool isReferencedOnly);
    /// Records kept only for references that nothing referred to leave the drawing, and so do the records of
    /// external references unless the drawing retains them.
    void settleReferencedRecords();
    PvString readText(std::size_t size);
    static PvGePoint3d readPoint(PvFlatFiler& body, double z);
    static PvGeVector3d readNormal(PvFlatFiler& body);

    std::unique_ptr<PvFlatFiler> m_filer;
    PvSmartPtr<PvDbViewportTableRecord> m_headerViewport;
    PvString m_arrowBlockName;
    std::array<TableSection, TableCount> m_tables{};
    std::int16_t m_headerRevision = 0;
    std::uint32_t m_entitiesStart = 0;
    std::uint32_t m_entitiesEnd = 0;
    std::uint32_t m_blocksStart = 0;
    std::uint32_t m_blocksSize = 0;
    std::uint32_t m_extrasStart = 0;
    std::uint32_t m_extrasSize = 0;
    /// Whether the file header gave the handle seed.
    bool m_hasHandseed = false;
    /// Whether a recovery found the file header's CRC wrong, and read it all the same.
    bool m_headerFailsItsCrc = false;
    /// Whether every table has been read, so that a number that none of its records has is missing for good.
    bool m_areTablesRead = false;
    PvArray<std::uint32_t> m_blockOffsets;
    std::int16_t m_currentLayer = -1;
    std::int16_t m_currentTextStyle = -1;
    std::int16_t m_currentLinetype = -1;
    std::int16_t m_currentDimStyle = -1;
    std::int16_t m_currentUcs = -1;      ///< The model's UCS, a record number of the UCS table.
    std::int16_t m_currentPaperUcs = -1; ///< The paper's UCS.
    /// The number of the paper-space viewport that is current.
    std::int16_t m_currentViewportNumber = 0;
    /// Each VX record, and the file address of its viewport entity.
    struct ViewportEntity {
        PvDbObjectId record;
        std::uint64_t address = 0;
    };
    std::vector<ViewportEntity> m_viewportEntities;
    /// Where the entity being read begins, and the VX record that is to learn its id.
    std::uint64_t m_entityStart = 0;
    std::uint8_t m_entityType = 0;
    std::uint16_t m_entityLength = 0;
    PvDbObjectId m_pendingVxRecord;
    bool m_hasFollowing = false;
    /// The polyline whose vertices are being read.
    PvDbEntity* m_polyline = nullptr;
    /// The insert whose attributes are being read.
    PvDbBlockReference* m_insert = nullptr;
    /// Set while the records that follow an entity are read, up to their closing record.
    bool m_awaitsSequenceEnd = false;
    std::size_t m_skippedEntities = 0;
    std::set<std::uint8_t> m_missingClasses;
    /// A guard against jump records that lead in a circle.
    std::size_t m_jumpBudget = 0;
};
