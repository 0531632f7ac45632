// The part of PvDbTable that carries a table through files of older versions, and through DXF: such files keep the
// cells in the entity's own form, and a save for them keeps what that form lacks in a round-trip record beside the
// table (a copy of the content, a table geometry, the break settings and, before 2007, each cell's value), which
// the next load takes back. Versions that cannot keep a table at all take a plain reference of its block.
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/table/PvDbDataTable.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableBlockRepair.h"
#include "kernel/db/entities/table/PvDbTableGeometry.h"
#include "kernel/db/entities/text/PvDbOldText.h"
#include "kernel/db/filers/OwnerIdUpdateFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvScopeExit.h"

#include <cmath>

namespace {

constexpr PvStringView kEntitySection = u"ACAD_ROUNDTRIP_2008_TABLE_ENTITY";
constexpr PvStringView kPre2007Section = u"ACAD_ROUNDTRIP_PRE2007_TABLE";
constexpr PvStringView kCellDataTag = u"ACAD_ROUNDTRIP_PRE2007_TABLECELL";

constexpr int kSectionCode = 102;
constexpr int kContentCode = 360;
constexpr int kGeometryCode = 361;
constexpr int kFragmentCode = 330;
constexpr int kBreakStateCode = 70;
constexpr int kCountCode = 90;
constexpr int kPositionCode = 10;
constexpr int kRealCode = 40;
constexpr int kColumnCountCode = 91;
/// Data type, unit type and format of the value formats of the title, header and data rows.
constexpr int kFormatCodes[3][3] = {{92, 93, 1}, {94, 95, 2}, {96, 97, 3}};
/// The cells' data follows the tag as a section of its own, as files have it; records of earlier saves of this
/// program give the tag among the format groups.
constexpr int kCellDataTagCode = kSectionCode;
constexpr int kEarlierCellDataTagCode = 2;
constexpr int kCellDataCode = 360;

/// The break state of the entity section: the settings follow, or the table stands in one piece.
constexpr std::int16_t kBroken = 1;
constexpr std::int16_t kWhole = 2;

/// The table overrides of the value formats of the title, header and data rows, and their bits.
constexpr std::int32_t kFirstFormatCode = 24;
constexpr std::int32_t kFirstFormatBit = 0x800000;

/// The cells' data beside a table before 2007: checksum, override flags, extra flags and value, a row a cell.
constexpr std::size_t kChecksumColumn = 0;
constexpr std::size_t kOverrideFlagsColumn = 1;
constexpr std::size_t kExtraFlagsColumn = 2;
constexpr std::size_t kValueColumn = 3;
constexpr std::size_t kCellDataColumns = 4;

/// The options of a copy of cells into a fragment's table: contents, formats and sizes.
constexpr std::uint32_t kFragmentCopyFlags = 0xB020000;

bool savesAsPlainReference(const PvDbConversion& to, const PvDbDatabase& drawing)
{
    return to.version <= DwgVersion::R12 || (to.version <= DwgVersion::R14 && to.format == PvDbFileType::Dxf) ||
           (to.version <= DwgVersion::R2000 && !drawing.savesRoundTrip());
}

bool keepsOwnForm(const PvDbConversion& conversion)
{
    return conversion.version < DwgVersion::R2010Beta || conversion.format == PvDbFileType::Dxf;
}

bool isSection(const PvResBuf* item)
{
    return item && item->restype() == kSectionCode;
}

/// Walks the items of one section, stopping at the next section's head.
class SectionItems
{
public:
    explicit SectionItems(const PvResBuf* first) : m_item(first) {}

    const PvResBuf* current() const { return isSection(m_item) ? nullptr : m_item; }
    /// The head of the next section, or null at the end.
    const PvResBuf* end() const { return isSection(m_item) ? m_item : nullptr; }
    void step() { m_item = m_item ? m_item->next().get() : nullptr; }
    /// The current item, taken, when it has the code; null, not taken, otherwise.
    const PvResBuf* take(int code)
    {
        const PvResBuf* item = current();
        if (!item || item->restype() != code)
            return nullptr;
        step();
        return item;
    }
    /// Whether another item of the section follows.
    bool more() const { return current() != nullptr; }

private:
    const PvResBuf* m_item;
};

std::int32_t intOf(const PvResBuf* item)
{
    return item ? static_cast<std::int32_t>(item->getInteger()) : 0;
}

double realOf(const PvResBuf* item)
{
    return item ? item->getDouble() : 0.0;
}

PvGePoint3d pointOf(const PvResBuf* item)
{
    return item ? item->getPoint3d() : PvGePoint3d();
}

/// A counted list: an item of an unexpected code leaves its field 0, a missing one ends the list.
template <class Read>
void readCounted(SectionItems& items, std::int64_t count, Read read)
{
    for (std::int64_t i = 0; i < count && items.more(); ++i)
        read();
}

void readRowRanges(SectionItems& items, std::int64_t count, PvArray<PvDbTableBreakData::RowRange>& ranges)
{
    readCounted(items, count, [&] {
        PvDbTableBreakData::RowRange range;
        range.position = pointOf(items.take(kPositionCode));
        range.startRow = intOf(items.take(kCountCode));
        range.endRow = intOf(items.take(kCountCode));
        ranges.push_back(range);
    });
}

void eraseObject(PvDbObjectId id)
{
    if (const PvDbObjectPtr object = id.openObject(PvDbOpenMode::Write))
        object->erase();
}

/// Erases the objects that a round-trip record owns: the content copy, the geometry and the cell data with its
/// values.
void eraseOwnedObjects(const PvResBuf* chain, PvDbDatabase* drawing)
{
    for (const PvResBuf* item = chain; item; item = item->next().get()) {
        if (item->restype() != kContentCode && item->restype() != kGeometryCode)
            continue;
        const PvDbObjectId id = item->getObjectId(drawing);
        if (const auto cells = id.openObject<PvDbDataTable>()) {
            for (std::size_t row = 0; row < cells->rowCount(); ++row) {
                if (cells->columnCount() > kValueColumn) {
                    try {
                        eraseObject(cells->cell(row, kValueColumn).objectId());
                    } catch (const PvError&) {
                    }
                }
            }
        }
        eraseObject(id);
    }
}

} // namespace

/// What a load takes from the table's round-trip record.
struct PvDbTable::RoundTripRead {
    bool read2008 = false;
    bool listedForRecompose = false;
    /// The grid's counts when the cells' data was saved.
    std::optional<std::int32_t> savedRows;
    std::optional<std::int32_t> savedColumns;
    bool cellsRestored = false;
    /// The record goes once it has given all it holds.
    bool erasesRecord = false;
    PvDbObjectId contentId;
    PvDbObjectId geometryId;
    std::int32_t hasBreakData = 0;
    PvDbTableBreakData breakData;
};

// Loading

void PvDbTable::doComposeForLoad(const PvDbConversion& from)
{
    PvDbBlockReference::doComposeForLoad(from);
    PvDbDatabase* drawing = database();
    // The block that the table names may come later in the file; the end of the load checks it.
    if (drawing->isDatabaseLoading())
        pvDbListTableForBlockCheck(*drawing, objectId());
    const bool ownForm = keepsOwnForm(from);
    try {
        if (ownForm)
            rebuildOverrideFlags();
        if (from.version < DwgVersion::R2007)
            convertLegacyCellTexts();
    } catch (const PvError& error) {
        drawing->warning(error.code(), objectId());
    }
    const auto record = findXrecord(kRoundTripRecordKey, PvDbOpenMode::Write);
    const PvResBufPtr chain = record ? record->resBufChain() : nullptr;
    if (!chain) {
        finishLoad(ownForm);
        return;
    }
    RoundTripRead read;
    readRoundTrip(chain, pvDbIsListedForRecompose(*drawing, objectId()), read);
    // The fragments of a broken table stood beside it for programs that cannot break one.
    if (!read.breakData.fragmentIds.empty()) {
        for (const PvDbObjectId id : read.breakData.fragmentIds)
            pvDbEraseEntityBeside(*this, id);
        read.breakData.fragmentIds.clear();
        m_breakData = read.breakData;
        m_hasBreakData = read.hasBreakData != 0;
    }
    bool tookContent = false;
    try {
        tookContent = read.contentId && takeRoundTripContent(read.contentId, from.version, read.cellsRestored);
    } catch (const PvError& error) {
        // A record that names something else as the content is damage; the table keeps what its file gave it.
        drawing->warning(error.code(), objectId());
    }
    // A DWG file of 2010 or later keeps no stored form: it is made from the content, whichever copy that is.
    if (!tookContent || !ownForm)
        finishLoad(ownForm);
    if (read.erasesRecord)
        eraseRoundTripRecord();
}

void PvDbTable::readRoundTrip(const PvResBufPtr& chain, bool listedForRecompose, RoundTripRead& read)
{
    const PvResBuf* item = chain.get();
    while (item) {
        if (!isSection(item)) {
            item = item->next().get();
            continue;
        }
        const PvString& name = item->getString();
        if (name == kEntitySection) {
            item = readRoundTrip2008(item->next().get(), read);
            // A table that a program of 2007 or later took apart for the save has no more to give than the cells'
            // saved data, whose values are whole where the content's copy holds their short form; the record goes.
            if (listedForRecompose)
                read.listedForRecompose = true;
            else
                read.read2008 = true;
        } else if (name == kPre2007Section) {
            item = readRoundTripPre2007(item->next().get(), read);
        } else if (name == kCellDataTag) {
            SectionItems items(item->next().get());
            if (items.current() && items.current()->restype() == kCellDataCode) {
                const PvResBuf* cellData = items.current();
                items.step();
                readRoundTripCellData(*cellData, read);
            }
            while (items.more())
                items.step();
            item = items.end();
        } else {
            item = item->next().get();
        }
    }
    read.erasesRecord = read.listedForRecompose || (!read.read2008 && read.cellsRestored);
}

const PvResBuf* PvDbTable::readRoundTrip2008(const PvResBuf* first, RoundTripRead& read)
{
    SectionItems items(first);
    PvDbTableBreakData& data = read.breakData;
    int countsSeen = 0;
    while (const PvResBuf* item = items.current()) {
        items.step();
        switch (item->restype()) {
        case kBreakStateCode: read.hasBreakData = intOf(item) == kWhole ? 0 : intOf(item); break;
        case kCountCode:
            if (read.hasBreakData == 0) {
                readRowRanges(items, intOf(item), data.rowRanges);
            } else if (countsSeen == 0) {
                data.options = intOf(item);
            } else if (countsSeen == 1) {
                data.flowDirection = intOf(item);
            } else if (countsSeen == 2) {
                readRowRanges(items, intOf(item), data.rowRanges);
            }
            ++countsSeen;
            break;
        case kRealCode:
            data.spacing = realOf(item);
            if (items.current() && items.current()->restype() == kCountCode) {
                data.reserved1 = intOf(items.take(kCountCode));
                data.reserved2 = intOf(items.take(kCountCode));
                readCounted(items, intOf(items.take(kCountCode)), [&] {
                    PvDbTableBreakData::Height height;
                    height.position = pointOf(items.take(kPositionCode));
                    height.height = realOf(items.take(kRealCode));
                    height.flags = intOf(items.take(kCountCode));
                    data.heights.push_back(height);
                });
            }
            break;
        case kFragmentCode: data.fragmentIds.push_back(item->getObjectId(database())); break;
        case kContentCode: read.contentId = item->getObjectId(database()); break;
        case kGeometryCode: read.geometryId = item->getObjectId(database()); break;
        default: break;
        }
    }
    return items.end();
}

const PvResBuf* PvDbTable::readRoundTripPre2007(const PvResBuf* first, RoundTripRead& read)
{
    SectionItems items(first);
    bool seenDataType = false;
    PvTableFormatData format;
    const auto setFormat = [&](std::int32_t offset, PvStringView text) {
        format.dataFormat = text;
        PvTableVariant value;
        value.setFormatData(format);
        pvDbSetTableOverride(m_legacy.tableOverrides, kFirstFormatCode + offset, value);
        format = {};
    };
    while (const PvResBuf* item = items.current()) {
        items.step();
        const int code = item->restype();
        if (code == kCountCode && !read.savedRows) {
            read.savedRows = intOf(item);
        } else if (code == kColumnCountCode) {
            if (!read.savedColumns)
                read.savedColumns = intOf(item);
            else
                setFormat(1, {});
        } else if (code == kFormatCodes[0][0]) {
            if (seenDataType) {
                setFormat(2, {});
            } else {
                seenDataType = true;
                format.dataType = intOf(item);
            }
        } else if (code == kFormatCodes[1][0] || code == kFormatCodes[2][0]) {
            format.dataType = intOf(item);
        } else if (code == kFormatCodes[0][1] || code == kFormatCodes[1][1] || code == kFormatCodes[2][1]) {
            format.unitType = intOf(item);
        } else if (code == kFormatCodes[0][2]) {
            setFormat(0, item->getString());
        } else if (code == kFormatCodes[2][2]) {
            setFormat(2, item->getString());
        } else if (code == kEarlierCellDataTagCode && item->getString() != kCellDataTag) {
            setFormat(1, item->getString());
        } else if (code == kEarlierCellDataTagCode) {
            const PvResBuf* cellData = items.current();
            if (!cellData || cellData->restype() != kCellDataCode)
                break;
            items.step();
            if (readRoundTripCellData(*cellData, read))
                break;
        }
    }
    while (items.more())
        items.step();
    return items.end();
}

bool PvDbTable::readRoundTripCellData(const PvResBuf& cellData, RoundTripRead& read)
{

    // Counts that differ from the grid's: an older program changed the table, and its cells stay as they are.
    if (read.savedRows != static_cast<std::int32_t>(m_legacy.numRows) ||
        read.savedColumns != static_cast<std::int32_t>(m_legacy.numColumns))
        return false;
    const auto cells = cellData.getObjectId(database()).openObject<PvDbDataTable>();
    const std::size_t cellCount = std::size_t{m_legacy.numRows} * m_legacy.numColumns;
    if (!cells || cells->columnCount() != kCellDataColumns || cells->rowCount() != cellCount)
        return false;
    rebuildOverrideFlags();
    const PvCodePageIndex codePage = database()->header().getDWGCODEPAGE();
    for (std::size_t index = 0; index < cellCount; ++index) {
        PvDbLegacyTableCell& cell = m_legacy.cells[index / m_legacy.numColumns][index % m_legacy.numColumns];
        try {
            const auto value = cells->cell(index, kValueColumn).objectId().openObject<PvDbXrecord>();
            if (!value)
                continue;
            PvValue saved;
            const PvResBufPtr chain = value->resBufChain();
            saved.fromResBuf(chain.get(), database());
            cell.restoreFromRoundTrip(cells->cell(index, kChecksumColumn).getDouble(),
                                      cells->cell(index, kOverrideFlagsColumn).int32(),
                                      cells->cell(index, kExtraFlagsColumn).int32(), saved, codePage);
        } catch (const PvError&) {
            // A cell whose saved data is of another kind keeps what the file gave it.
        }
    }
    read.cellsRestored = true;
    return true;
}

bool PvDbTable::takeRoundTripContent(PvDbObjectId contentId, DwgVersion fileVersion, bool cellsRestored)
{
    const PvDbObjectPtr object = contentId.openObject(PvDbOpenMode::Write);
    if (!object)
        return false;
    const auto* stored = pvCast<PvDbTableContent>(object.get());
    if (!stored)
        throw PvError(PvResult::NotThatKindOfClass);
    m_content->copyFrom(*stored);
    object->erase();
    if (fileVersion < DwgVersion::R2007)
        valuesFromLegacyCells(cellsRestored);
    // The entity's own form of a broken table holds its first fragment alone; the copy holds every row.
    if (m_content->rowCount() != static_cast<std::int32_t>(m_legacy.numRows) ||
        m_content->columnCount() != static_cast<std::int32_t>(m_legacy.numColumns))
        legacyFromContent();
    // The copy's fields, blocks and other owned objects are the table's now.
    OwnerIdUpdateFiler owners(database(), objectId());
    m_content->writeDwgFields(owners);
    if (!m_content->tableStyleId()) {
        if (m_legacy.tableStyleId)
            m_content->setTableStyleId(m_legacy.tableStyleId);
        else
            setDefaultTableStyle(*database());
    }
    return true;
}

void PvDbTable::valuesFromLegacyCells(bool cellsRestored)
{
    PvDbTableContent& content = *m_content;
    for (std::uint32_t row = 0; row < m_legacy.numRows && row < m_legacy.cells.size(); ++row) {
        for (std::uint32_t column = 0; column < m_legacy.numColumns && column < m_legacy.cells[row].size(); ++column) {
            const PvDbLegacyTableCell& cell = m_legacy.cells[row][column];
            if (cell.merged || cell.cellType != PvDbLegacyTableCell::kText || cell.contentId)
                continue;
            const auto r = static_cast<std::int32_t>(row);
            const auto c = static_cast<std::int32_t>(column);
            if (content.contentCount(r, c) != 1 || content.contentType(r, c) != PvCellContentType::Value)
                continue;
            if (cellsRestored) {
                content.setValue(r, c, cell.value);
                continue;
            }
            PvValue value = content.value(r, c);
            if (value.isValid() && !(value.flags() & PvValue::kHasNoValue) && cell.text().isEmpty()) {
                value.setUnset();
                content.setValue(r, c, value);
            }
        }
    }
}

void PvDbTable::finishLoad(bool keepsOwnForm)
{
    try {
        if (keepsOwnForm)
            contentPropertiesFromLegacy();
        else
            legacyFromContent();
    } catch (const PvError& error) {
        // A table whose cells the other form cannot take keeps what it was read with, and its block.
        database()->warning(error.code(), objectId());
    }
}

void PvDbTable::convertLegacyCellTexts()
{
    PvDbDatabase* drawing = database();
    if (!drawing)
        return;
    for (std::uint32_t row = 0; row < m_legacy.numRows && row < m_legacy.cells.size(); ++row) {
        for (std::uint32_t column = 0; column < m_legacy.numColumns && column < m_legacy.cells[row].size(); ++column) {
            PvDbLegacyTableCell& cell = m_legacy.cells[row][column];
            const PvString* text = cell.value.getString();
            if (cell.cellType != PvDbLegacyTableCell::kText || cell.contentId || !text || text->isEmpty())
                continue;
            try {
                cell.value.setString(pvDbAnsiToMText(*text, *drawing, legacyCellTextStyle(row, column)));
            } catch (const PvError&) {
                // The cell keeps its text as it was read.
            }
        }
    }
    contentGridFromLegacy();
}

void PvDbTable::eraseRoundTripRecord()
{
    if (const auto record = findXrecord(kRoundTripRecordKey, PvDbOpenMode::Write)) {
        eraseOwnedObjects(record->resBufChain().get(), database());
        record->erase();
    }
    releaseExtensionDictionary();
}

// Saving

PvDbObject::Replacement PvDbTable::replacementForSave(const PvDbConversion& to)
{
    if (!database() || !savesAsPlainReference(to, *database()))
        return {};
    // The reference reads the table's own block reference fields back: the block at the table's place.
    const auto reference = pvCreate<PvDbBlockReference>();
    PvDbDwgCopyFiler filer(database());
    PvDbBlockReference::writeDwgFields(filer);
    filer.seek(0);
    reference->readDwgFields(filer);
    return {.object = reference};
}

void PvDbTable::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbBlockReference::doDecomposeForSave(to);
    PvDbDatabase* drawing = database();
    if (!drawing || savesAsPlainReference(to, *drawing))
        return;
    // The save writes the block that the table has: the forms that it fills for the file change nothing that the
    // table shows, and a block built anew as it closes would differ from the one that its file gave it.
    const bool wasModified = isModifiedGraphics();
    const PvScopeExit keepGraphics([&] { setGraphicsModified(wasModified); });
    checkWriteAccess();
    // The file names a table style for every table.
    if (!m_content->tableStyleId() && !m_legacy.tableStyleId)
        setDefaultTableStyle(*drawing);
    if (m_breakData.options & PvDbTableBreakSettings::kEnabled)
        makeBreakFragments();
    legacyFromContent(true);
    // DXF files of the 2000 format and older keep the entity's own form alone.
    if ((to.version <= DwgVersion::R2000 && to.format != PvDbFileType::Dwg) || !drawing->savesRoundTrip())
        return;
    if (keepsOwnForm(to) || m_hasBreakData)
        writeRoundTrip2008(*drawing, to);
    if (to.version <= DwgVersion::R2004)
        appendRoundTripPre2007(*drawing);
}

void PvDbTable::writeRoundTrip2008(PvDbDatabase& drawing, const PvDbConversion& to)
{
    const auto record = createXrecord(kRoundTripRecordKey);
    // What an earlier save left is replaced.
    eraseOwnedObjects(record->resBufChain().get(), &drawing);

    const auto copy = pvCreate<PvDbTableContent>();
    copy->copyFrom(*m_content);
    const PvDbObjectId contentId = drawing.addPvDbObject(copy.get(), record->objectId());
    // The geometry has a record for each cell, which nothing here fills.
    const auto geometry = pvCreate<PvDbTableGeometry>();
    geometry->setCells(
        static_cast<std::int32_t>(m_legacy.numRows), static_cast<std::int32_t>(m_legacy.numColumns),
        PvArray<PvArray<PvTableCellGeometry>>(m_legacy.numRows, PvArray<PvTableCellGeometry>(m_legacy.numColumns)));
    const PvDbObjectId geometryId = drawing.addPvDbObject(geometry.get(), record->objectId());
    copy->decomposeForSave(to);
    geometry->decomposeForSave(to);
    pvDbAddToRecomposeList(drawing, objectId());

    PvResBufChain chain;
    chain.append(kSectionCode, PvString(kEntitySection)).append(kContentCode, contentId);
    const bool broken = m_breakData.options != 0;
    chain.append(kBreakStateCode, broken ? kBroken : kWhole);
    if (broken) {
        chain.append(kCountCode, m_breakData.options).append(kCountCode, m_breakData.flowDirection);
        chain.append(kRealCode, m_breakData.spacing);
        chain.append(kCountCode, m_breakData.reserved1).append(kCountCode, m_breakData.reserved2);
        chain.append(kCountCode, static_cast<std::int32_t>(m_breakData.heights.size()));
        for (const PvDbTableBreakData::Height& height : m_breakData.heights) {
            chain.append(kPositionCode, height.position)
                .append(kRealCode, height.height)
                .append(kCountCode, height.flags);
        }
        chain.append(kCountCode, static_cast<std::int32_t>(m_breakData.rowRanges.size()));
        for (const PvDbTableBreakData::RowRange& range : m_breakData.rowRanges) {
            chain.append(kPositionCode, range.position)
                .append(kCountCode, range.startRow)
                .append(kCountCode, range.endRow);
        }
        chain.append(kCountCode, static_cast<std::int32_t>(m_breakData.fragmentIds.size()));
        for (const PvDbObjectId id : m_breakData.fragmentIds)
            chain.append(kFragmentCode, id);
    } else {
        // The whole table is one range of rows.
        chain.append(kCountCode, 1)
            .append(kPositionCode, PvGePoint3d())
            .append(kCountCode, 0)
            .append(kCountCode, std::max(m_content->rowCount() - 1, 0));
    }
    chain.append(kGeometryCode, geometryId);
    record->setFromResBufChain(chain.head());
}

void PvDbTable::appendRoundTripPre2007(PvDbDatabase& drawing)
{
    const auto record = createXrecord(kRoundTripRecordKey);
    PvResBufChain chain(record->resBufChain());
    chain.append(kSectionCode, PvString(kPre2007Section))
        .append(kCountCode, static_cast<std::int32_t>(m_legacy.numRows))
        .append(kColumnCountCode, static_cast<std::int32_t>(m_legacy.numColumns));
    for (std::int32_t offset = 0; offset < 3; ++offset) {
        if (!(m_legacy.tableOverrideFlags & (kFirstFormatBit << offset)))
            continue;
        const PvTableFormatData format =
            pvDbOverrideFormat(pvDbFindTableOverride(m_legacy.tableOverrides, kFirstFormatCode + offset));
        chain.append(kFormatCodes[offset][0], format.dataType)
            .append(kFormatCodes[offset][1], format.unitType)
            .append(kFormatCodes[offset][2], PvString(format.dataFormat));
    }
    const auto cells = pvCreate<PvDbDataTable>();
    const PvDbObjectId cellsId = drawing.addPvDbObject(cells.get(), record->objectId());
    chain.append(kCellDataTagCode, PvString(kCellDataTag)).append(kCellDataCode, cellsId);
    record->setFromResBufChain(chain.head());

    cells->appendColumn(PvDataCellType::Double, {});
    cells->appendColumn(PvDataCellType::Int32, {});
    cells->appendColumn(PvDataCellType::Int32, {});
    cells->appendColumn(PvDataCellType::HardOwnerId, {});
    const PvCodePageIndex codePage = drawing.header().getDWGCODEPAGE();
    for (std::uint32_t row = 0; row < m_legacy.numRows; ++row) {
        for (std::uint32_t column = 0; column < m_legacy.numColumns; ++column) {
            const PvDbLegacyTableCell& cell = m_legacy.cells[row][column];
            const auto value = pvCreate<PvDbXrecord>();
            const PvDbObjectId valueId = drawing.addPvDbObject(value.get(), cellsId);
            value->setFromResBufChain(cell.value.toResBuf());
            std::array<PvDbDataCell, kCellDataColumns> data;
            data[kChecksumColumn].setDouble(pvDbTableTextChecksum(cell.text(), codePage));
            data[kOverrideFlagsColumn].setInt32(cell.overrideFlags);
            data[kExtraFlagsColumn].setInt32(cell.extraFlags);
            data[kValueColumn].setObjectId(valueId, PvDataCellType::HardOwnerId);
            cells->appendRow(data);
        }
    }
}

void PvDbTable::makeBreakFragments()
{
    m_breakData.fragmentIds.clear();
    const PvDbTableBreakSettings settings = pvDbTableBreakSettings(m_breakData);
    const PvArray<PvDbTableFragment> fragments = pvDbTableBreakRows(*m_content, settings, blockAxes());
    m_breakData.rowRanges.clear();
    for (const PvDbTableFragment& fragment : fragments)
        m_breakData.rowRanges.push_back({fragment.position, fragment.startRow, fragment.endRow});
    const auto owner = ownerId().openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    if (!owner || fragments.size() < 2)
        return;
    const PvDbRepeatedRows repeated = pvDbTableRepeatedRows(*m_content, settings);
    const std::int32_t rows = m_content->rowCount();
    const std::int32_t columns = m_content->columnCount();
    for (std::size_t i = 1; i < fragments.size(); ++i) {
        const PvDbTableFragment& range = fragments[i];
        const auto table = pvCreate<PvDbTable>();
        table->copyPropertiesFrom(*this);
        table->setNormal(normal());
        table->setDirection(direction());
        owner->appendEntity(table);
        PvDbTableContent& cells = *table->m_content;
        cells.setTableStyleId(m_content->tableStyleId());
        table->setPosition(position() + range.position.asVector());
        const std::int32_t ownRows = range.endRow - range.startRow + 1;
        cells.setSize(repeated.top + ownRows + repeated.bottom, columns);
        if (repeated.top > 0)
            cells.copyRange(*m_content, kFragmentCopyFlags, {0, 0, repeated.top - 1, columns - 1}, 0, 0);
        cells.copyRange(*m_content, kFragmentCopyFlags, {range.startRow, 0, range.endRow, columns - 1}, repeated.top,
                        0);
        if (repeated.bottom > 0) {
            cells.copyRange(*m_content, kFragmentCopyFlags, {rows - repeated.bottom, 0, rows - 1, columns - 1},
                            repeated.top + ownRows, 0);
        }
        table->setState(State::New, false);
        table->legacyFromContent();
        table->regenerateTableBlock(true);
        m_breakData.fragmentIds.push_back(table->objectId());
    }
}
