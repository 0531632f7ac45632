// The part of PvDbTable that reads and writes its DXF groups.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"

#include <array>
#include <optional>

namespace {

constexpr PvStringView kSubclass = u"AcDbTable";
constexpr PvStringView kCellValueMarker = u"CELL_VALUE";
constexpr int kCellStart = 171;
/// Text longer than this goes in pieces, each at most kTextPiece long.
constexpr std::size_t kLongText = 249;
constexpr std::size_t kTextPiece = 250;

/// One override that a group can carry: the bit of its flag word, and its code.
struct Slot {
    std::uint32_t bit;
    std::int32_t code;
};

/// The overrides that one group carries, in the order in which they are filed: the table's own first, then those
/// of the grid lines. A reader gives each value to the first of them whose bit is still pending.
struct Walk {
    int group;
    std::array<Slot, 3> table;
    std::array<Slot, 3> border;
};

constexpr Slot kNone{0, 0};
constexpr std::array<Slot, 3> kNoSlots{kNone, kNone, kNone};

/// The table's overrides under groups of their own: 280, 281, 70, 40 and 41.
struct SingleSlot {
    int group;
    Slot slot;
};
constexpr SingleSlot kSingles[] = {
    {280, {0x1, 1}}, {281, {0x2, 2}}, {70, {0x4, 3}}, {40, {0x8, 4}}, {41, {0x10, 5}},
};

/// The table overrides and border colours, in the writer's order.
constexpr Walk kTableWalks[] = {
    {64, {{{0x80, 8}, {0x20, 6}, {0x40, 7}}}, {{{0x1, 40}, {0x40, 46}, {0x1000, 52}}}},
    {283, {{{0x400, 11}, {0x100, 9}, {0x200, 10}}}, kNoSlots},
    {63, {{{0x2000, 14}, {0x800, 12}, {0x1000, 13}}}, {{{0x8, 43}, {0x200, 49}, {0x8000, 55}}}},
    {170, {{{0x10000, 17}, {0x4000, 15}, {0x8000, 16}}}, kNoSlots},
    {7, {{{0x80000, 20}, {0x20000, 18}, {0x40000, 19}}}, kNoSlots},
    {140, {{{0x400000, 23}, {0x100000, 21}, {0x200000, 22}}}, kNoSlots},
};
/// Border colours that no table override shares a group with.
constexpr Walk kBorderColorWalks[] = {
    {65, kNoSlots, {{{0x2, 41}, {0x80, 47}, {0x2000, 53}}}},
    {66, kNoSlots, {{{0x4, 42}, {0x100, 48}, {0x4000, 54}}}},
    {68, kNoSlots, {{{0x10, 44}, {0x400, 50}, {0x10000, 56}}}},
    {69, kNoSlots, {{{0x20, 45}, {0x800, 51}, {0x20000, 57}}}},
};
/// The value formats of codes 24 to 26, each as groups 97, 98 and 4.
constexpr std::array<Slot, 3> kFormatSlots{{{0x800000, 24}, {0x1000000, 25}, {0x2000000, 26}}};

constexpr int kFirstLineweightGroup = 274;
constexpr int kFirstVisibilityGroup = 284;
constexpr int kBordersPerRowType = 6;
constexpr int kRowTypes = 3;
constexpr std::int32_t kFirstBorderLineweightCode = 70;
constexpr std::int32_t kFirstBorderVisibilityCode = 100;
constexpr std::uint32_t kRowTypeBorderMask = 0x3F;

/// A cell's groups that carry one override each.
struct CellSlot {
    int group;
    std::int32_t code;
};
constexpr CellSlot kCellColors[] = {{63, 132}, {64, 133}, {69, 136}, {65, 137}, {66, 138}, {68, 139}};
constexpr CellSlot kCellLineweights[] = {{279, 140}, {275, 141}, {276, 142}, {278, 143}};
constexpr CellSlot kCellVisibilities[] = {{289, 144}, {285, 145}, {286, 146}, {288, 147}};
constexpr std::int32_t kFirstCellCode = 130;
constexpr int kCellEdgeColorBit = 6;

/// The first pending slot; its bit is consumed.
std::optional<std::int32_t> takePending(const std::array<Slot, 3>& slots, std::uint32_t& pending)
{
    for (const Slot& slot : slots) {
        if (slot.bit != 0 && (pending & slot.bit)) {
            pending &= ~slot.bit;
            return slot.code;
        }
    }
    return std::nullopt;
}

PvTableVariant variantOf(PvVariant value)
{
    return PvTableVariant(std::move(value));
}

PvTableVariant colorValue(PvDbDxfFiler& filer, int group)
{
    PvCmColor color;
    filer.pushBackItem();
    color.dxfIn(filer, group - 62);
    PvTableVariant value;
    value.setColor(color);
    return value;
}

PvTableVariant textStyleValue(PvDbDxfFiler& filer)
{
    const PvString name = filer.readString();
    PvTableVariant value;
    if (const PvDbDatabase* drawing = filer.database()) {
        PvDbObjectId id = pvDbFindSymbol(drawing->getTextStyleTableId(), name);
        value.setObjectId(id ? id : drawing->getTextStyleStandardId());
    }
    return value;
}

/// A visibility is filed inverted: 0 for visible.
PvTableVariant visibilityValue(PvDbDxfFiler& filer)
{
    return variantOf(PvVariant(filer.readInt16() == 0));
}

/// The working copies of the table's flag words, whose bits are consumed as their values come.
struct Pending {
    std::uint32_t table = 0;
    std::uint32_t borderColor = 0;
    std::uint32_t borderLineweight = 0;
    std::uint32_t borderVisibility = 0;
};

/// The code of border b's lineweight or visibility: from the first row type with any pending bit.
std::int32_t takeBorderCode(std::uint32_t& pending, int border, std::int32_t firstCode)
{
    for (int rowType = 0; rowType < kRowTypes; ++rowType) {
        const int shift = rowType * kBordersPerRowType;
        if ((pending >> shift) & kRowTypeBorderMask) {
            const std::uint32_t own = std::uint32_t{1} << (shift + border);
            if (!(pending & own))
                return 0;
            pending &= ~own;
            return firstCode + shift + border;
        }
    }
    return 0;
}

PvString textStyleNameOf(const PvTableVariant* value)
{
    return pvDbGetSymbolName(pvDbOverrideId(value));
}

void readCellAttributes(PvDbDxfFiler& filer, PvDbLegacyTableCell& cell)
{
    const std::size_t count = filer.readCount();
    cell.attributeValues.clear();
    while (cell.attributeValues.size() < count && !filer.atEndOfSubclass() && filer.peekItem() == 331) {
        filer.nextItem();
        PvDbLegacyTableCell::AttributeValue& attribute = cell.attributeValues.emplace_back();
        attribute.definitionId = filer.readObjectId();
        if (!filer.atEndOfSubclass() && filer.peekItem() == 300) {
            filer.nextItem();
            attribute.text = filer.readString();
        }
    }
}

bool readCellOverride(PvDbDxfFiler& filer, int code, PvDbLegacyTableCell& cell)
{
    for (const CellSlot& slot : kCellColors) {
        if (slot.group == code) {
            pvDbSetTableOverride(cell.overrides, slot.code, colorValue(filer, code));
            return true;
        }
    }
    for (const CellSlot& slot : kCellLineweights) {
        if (slot.group == code) {
            pvDbSetTableOverride(cell.overrides, slot.code, variantOf(PvVariant(filer.readInt16())));
            return true;
        }
    }
    for (const CellSlot& slot : kCellVisibilities) {
        if (slot.group == code) {
            pvDbSetTableOverride(cell.overrides, slot.code, visibilityValue(filer));
            return true;
        }
    }
    switch (code) {
    case 7: pvDbSetTableOverride(cell.overrides, 134, textStyleValue(filer)); return true;
    case 170: pvDbSetTableOverride(cell.overrides, 130, variantOf(PvVariant(filer.readInt16()))); return true;
    case 283: pvDbSetTableOverride(cell.overrides, 131, variantOf(PvVariant(filer.readBool()))); return true;
    case 140: pvDbSetTableOverride(cell.overrides, 135, variantOf(PvVariant(filer.readDouble()))); return true;
    default: return false;
    }
}

/// The cell's groups up to the next cell or the end of the table.
void readCell(PvDbDxfFiler& filer, PvDbLegacyTableCell& cell)
{
    cell.cellType = filer.readInt16();
    std::u16string text;
    bool hasValue = false;
    while (!filer.atEndOfSubclass() && filer.peekItem() != kCellStart) {
        const int code = filer.nextItem();
        if (readCellOverride(filer, code, cell))
            continue;
        switch (code) {
        case 172: cell.edgeFlags = filer.readUInt8(); break;
        case 173: cell.merged = filer.readBool(); break;
        case 174: cell.autoFit = filer.readBool(); break;
        case 175: cell.mergedWidth = filer.readInt16(); break;
        case 176: cell.mergedHeight = filer.readInt16(); break;
        case 177: cell.overrideFlags = filer.readUInt16(); break;
        case 91: cell.overrideFlags = filer.readInt32(); break;
        case 92: cell.extraFlags = filer.readInt32(); break;
        case 178: cell.virtualEdgeFlags = filer.readUInt8(); break;
        case 145: cell.rotation = filer.readDouble(); break;
        case 144: cell.blockScale = filer.readDouble(); break;
        case 344:
        case 340: cell.contentId = filer.readObjectId(); break;
        case 1:
        case 3: text += std::u16string_view(filer.readStringInPieces(1)); break;
        case 301:
            filer.readString();
            cell.value.readDxfFields(filer);
            hasValue = true;
            break;
        case 179: readCellAttributes(filer, cell); break;
        default: break;
        }
    }
    // From 2007 on a cell files its value; one written in the older way without it keeps its text.
    if (filer.version() <= DwgVersion::R2004 || (!hasValue && !text.empty()))
        cell.value.setString(text);
}

void writeCellText(PvDbDxfFiler& filer, const PvString& text)
{
    std::u16string_view rest = text;
    if (rest.size() > kLongText) {
        while (rest.size() > kTextPiece) {
            std::size_t piece = kTextPiece;
            // A piece never ends between the two halves of a character.
            if (rest[piece - 1] >= 0xD800 && rest[piece - 1] <= 0xDBFF)
                --piece;
            filer.writeString(3, PvString(rest.substr(0, piece)));
            rest.remove_prefix(piece);
        }
    }
    filer.writeString(1, PvString(rest));
}

/// `text` is the text that a cell without a field keeps in files before 2007.
void writeCell(PvDbDxfFiler& filer, const PvDbLegacyTableCell& cell, const PvString& text)
{
    const bool isBefore2007 = filer.version() <= DwgVersion::R2004;
    filer.writeInt16(kCellStart, static_cast<std::int16_t>(cell.cellType));
    filer.writeInt16(172, cell.edgeFlags);
    filer.writeInt16(173, cell.merged);
    filer.writeInt16(174, cell.autoFit);
    filer.writeInt16(175, static_cast<std::int16_t>(cell.mergedWidth));
    filer.writeInt16(176, static_cast<std::int16_t>(cell.mergedHeight));
    if (isBefore2007)
        filer.writeInt16(177, static_cast<std::int16_t>(cell.overrideFlags));
    else
        filer.writeInt32(91, cell.overrideFlags);
    filer.writeInt16(178, cell.virtualEdgeFlags);
    filer.writeDouble(145, cell.rotation);
    if (cell.cellType == PvDbLegacyTableCell::kBlock) {
        filer.writeObjectIdOpt(340, cell.contentId);
        filer.writeDouble(144, cell.blockScale);
    } else {
        filer.writeObjectIdOpt(344, cell.contentId);
        if (isBefore2007 && !cell.contentId)
            writeCellText(filer, text);
    }
    const auto flags = static_cast<std::uint32_t>(cell.overrideFlags);
    const auto find = [&cell](std::int32_t code) { return pvDbFindTableOverride(cell.overrides, code); };
    const auto has = [flags](std::int32_t code) {
        return (flags & (std::uint32_t{1} << (code - kFirstCellCode))) != 0;
    };
    if (flags != 0) {
        if (has(130))
            filer.writeInt16(170, pvDbOverrideInt16(find(130)));
        if (has(131))
            filer.writeInt8(283, pvDbOverrideBool(find(131)));
        if (has(132))
            pvDbOverrideColor(find(132)).dxfOut(filer, 1);
        if (has(133))
            pvDbOverrideColor(find(133)).dxfOut(filer, 2);
        if (has(134))
            filer.writeString(7, textStyleNameOf(find(134)));
        if (has(135))
            filer.writeDouble(140, pvDbOverrideDouble(find(135)));
    }
    if (cell.edgeFlags != 0 || cell.virtualEdgeFlags != 0) {
        // Edges that are another cell's, or carry nothing, file no overrides.
        const unsigned foreign = (cell.virtualEdgeFlags | ~cell.edgeFlags) & PvDbCellEdge::kAll;
        const auto edgeOf = [](std::int32_t code) { return (code - kFirstCellCode - kCellEdgeColorBit) % 4; };
        const auto filed = [&](std::int32_t code) { return has(code) && !(foreign & (1u << edgeOf(code))); };
        for (const CellSlot& slot : std::span(kCellColors).subspan(2))
            if (filed(slot.code))
                pvDbOverrideColor(find(slot.code)).dxfOut(filer, slot.group - 62);
        for (const CellSlot& slot : kCellLineweights)
            if (filed(slot.code))
                filer.writeInt16(slot.group, pvDbOverrideInt16(find(slot.code)));
        for (const CellSlot& slot : kCellVisibilities)
            if (filed(slot.code))
                filer.writeInt8(slot.group, pvDbOverrideBool(find(slot.code), true) ? 0 : 1);
    }
    if (cell.cellType == PvDbLegacyTableCell::kBlock && !cell.attributeValues.empty()) {
        filer.writeInt16(179, static_cast<std::int16_t>(cell.attributeValues.size()));
        for (const PvDbLegacyTableCell::AttributeValue& attribute : cell.attributeValues) {
            filer.writeObjectId(331, attribute.definitionId);
            filer.writeString(300, attribute.text);
        }
    }
    if (!isBefore2007) {
        filer.writeInt32(92, cell.extraFlags);
        filer.writeString(301, kCellValueMarker);
        cell.value.writeDxfFields(filer);
    }
}

/// Reads the cells as they come, keeping at most as many as the counts say, and returns how many there were.
std::size_t readCells(PvDbDxfFiler& filer, const PvDbLegacyTable& table, PvArray<PvDbLegacyTableCell>& cells)
{
    const std::uint64_t expected = std::uint64_t{table.numRows} * table.numColumns;
    for (std::size_t seen = 1;; ++seen) {
        PvDbLegacyTableCell surplus;
        readCell(filer, cells.size() < expected ? cells.emplace_back() : surplus);
        if (filer.atEndOfSubclass() || filer.peekItem() != kCellStart)
            return seen;
        filer.nextItem();
    }
}

} // namespace

void PvDbTable::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbBlockReference::readDxfFields(filer);
    m_createdInMemory = false;
    if (!filer.enterSubclass(kSubclass))
        return;
    PvDbLegacyTable table;
    Pending pending;
    PvArray<PvDbLegacyTableCell> cells;
    std::size_t cellsSeen = 0;
    PvTableFormatData format;
    const auto set = [&table](std::int32_t code, const PvTableVariant& value) {
        pvDbSetTableOverride(table.tableOverrides, code, value);
    };
    for (const int code : filer.groups()) {
        if (const auto single = std::ranges::find(kSingles, code, &SingleSlot::group); single != std::end(kSingles)) {
            const PvTableVariant value = code == 70   ? variantOf(PvVariant(filer.readInt16()))
                                         : code <= 41 ? variantOf(PvVariant(filer.readDouble()))
                                                      : variantOf(PvVariant(filer.readBool()));
            set(single->slot.code, value);
            continue;
        }
        const auto walk = std::ranges::find_if(kTableWalks, [code](const Walk& w) { return w.group == code; });
        const auto borderWalk =
            std::ranges::find_if(kBorderColorWalks, [code](const Walk& w) { return w.group == code; });
        if (walk != std::end(kTableWalks) || borderWalk != std::end(kBorderColorWalks)) {
            const Walk& found = walk != std::end(kTableWalks) ? *walk : *borderWalk;
            std::optional<std::int32_t> target = takePending(found.table, pending.table);
            if (!target)
                target = takePending(found.border, pending.borderColor);
            PvTableVariant value;
            switch (code) {
            case 283: value = variantOf(PvVariant(filer.readBool())); break;
            case 170: value = variantOf(PvVariant(filer.readInt16())); break;
            case 7: value = textStyleValue(filer); break;
            case 140: value = variantOf(PvVariant(filer.readDouble())); break;
            default: value = colorValue(filer, code); break;
            }
            set(target.value_or(0), value);
            continue;
        }
        if (code >= kFirstLineweightGroup && code < kFirstLineweightGroup + kBordersPerRowType) {
            const std::int32_t target =
                takeBorderCode(pending.borderLineweight, code - kFirstLineweightGroup, kFirstBorderLineweightCode);
            set(target, variantOf(PvVariant(filer.readInt16())));
            continue;
        }
        if (code >= kFirstVisibilityGroup && code < kFirstVisibilityGroup + kBordersPerRowType) {
            const std::int32_t target =
                takeBorderCode(pending.borderVisibility, code - kFirstVisibilityGroup, kFirstBorderVisibilityCode);
            set(target, visibilityValue(filer));
            continue;
        }
        switch (code) {
        case 342: table.tableStyleId = filer.readObjectId(); break;
        case 343: setBlockTableRecord(filer.readObjectId()); break;
        case 11: m_direction = filer.readVector3d(); break;
        case 90: table.valueFlags = filer.readInt32(); break;
        // A count can claim no more than the record has groups.
        case 91: table.numRows = static_cast<std::uint32_t>(filer.readCount()); break;
        case 92: table.numColumns = static_cast<std::uint32_t>(filer.readCount()); break;
        case 93: pending.table = static_cast<std::uint32_t>(table.tableOverrideFlags = filer.readInt32()); break;
        case 94:
            pending.borderColor = static_cast<std::uint32_t>(table.borderColorOverrideFlags = filer.readInt32());
            break;
        case 95:
            pending.borderLineweight =
                static_cast<std::uint32_t>(table.borderLineweightOverrideFlags = filer.readInt32());
            break;
        case 96:
            pending.borderVisibility =
                static_cast<std::uint32_t>(table.borderVisibilityOverrideFlags = filer.readInt32());
            break;
        case 97: format.dataType = filer.readInt32(); break;
        case 98: format.unitType = filer.readInt32(); break;
        case 4: {
            format.dataFormat = filer.readString();
            PvTableVariant value;
            value.setFormatData(format);
            set(takePending(kFormatSlots, pending.table).value_or(0), value);
            format = {};
            break;
        }
        case 141: table.rowHeights.push_back(filer.readDouble()); break;
        case 142: table.columnWidths.push_back(filer.readDouble()); break;
        case kCellStart: cellsSeen += readCells(filer, table, cells); break;
        default: break;
        }
    }
    placeCells(table, std::move(cells), cellsSeen, filer);
}

void PvDbTable::placeCells(PvDbLegacyTable& table, PvArray<PvDbLegacyTableCell> cells, std::size_t cellsSeen,
                           const PvDbFiler& filer)
{
    // Counts that the cells do not bear out are damage: the grid keeps the rows that the cells fill.
    const std::uint64_t expected = std::uint64_t{table.numRows} * table.numColumns;
    if (cellsSeen != expected) {
        if (const PvDbDatabase* drawing = filer.database())
            drawing->warning(PvResult::ObjectImproperlyRead, objectId());
        if (table.numColumns == 0 || cells.size() < expected)
            table.numRows = table.numColumns == 0 ? 0 : static_cast<std::uint32_t>(cells.size() / table.numColumns);
    }
    table.cells.clear();
    table.cells.reserve(table.numRows);
    for (std::uint32_t row = 0; row < table.numRows; ++row) {
        const auto first = cells.begin() + static_cast<std::ptrdiff_t>(std::size_t{row} * table.numColumns);
        table.cells.emplace_back(std::make_move_iterator(first), std::make_move_iterator(first + table.numColumns));
    }
    table.rowHeights.resize(table.numRows);
    table.columnWidths.resize(table.numColumns);
    m_legacy = std::move(table);
    contentFromFiledLegacy(filer);
}

void PvDbTable::writeDxfFields(PvDbDxfFiler& filer) const
{
    checkReadAccess();
    PvDbBlockReference::writeDxfFields(filer);
    const PvDbLegacyTable& table = m_legacy;
    filer.writeSubclassName(kSubclass);
    filer.writeObjectId(342, table.tableStyleId);
    filer.writeObjectId(343, blockTableRecord());
    filer.writeVector3d(11, m_direction);
    filer.writeInt32(90, table.valueFlags);
    filer.writeInt32(91, static_cast<std::int32_t>(table.numRows));
    filer.writeInt32(92, static_cast<std::int32_t>(table.numColumns));
    filer.writeInt32(93, table.tableOverrideFlags);
    filer.writeInt32(94, table.borderColorOverrideFlags);
    filer.writeInt32(95, table.borderLineweightOverrideFlags);
    filer.writeInt32(96, table.borderVisibilityOverrideFlags);

    const auto find = [&table](std::int32_t code) { return pvDbFindTableOverride(table.tableOverrides, code); };
    const auto tableFlags = static_cast<std::uint32_t>(table.tableOverrideFlags);
    const auto writeValue = [&](int group, std::int32_t code) {
        const PvTableVariant* value = find(code);
        switch (group) {
        case 283: filer.writeInt8(group, pvDbOverrideBool(value)); break;
        case 170: filer.writeInt16(group, pvDbOverrideInt16(value)); break;
        case 7: filer.writeString(group, textStyleNameOf(value)); break;
        case 140: filer.writeDouble(group, pvDbOverrideDouble(value)); break;
        default: pvDbOverrideColor(value).dxfOut(filer, group - 62); break;
        }
    };
    if (tableFlags != 0) {
        for (const SingleSlot& single : kSingles) {
            if (!(tableFlags & single.slot.bit))
                continue;
            const PvTableVariant* value = find(single.slot.code);
            if (single.group == 70)
                filer.writeInt16(70, pvDbOverrideInt16(value));
            else if (single.group <= 41)
                filer.writeDouble(single.group, pvDbOverrideDouble(value));
            else
                filer.writeInt8(single.group, pvDbOverrideBool(value));
        }
        for (const Walk& walk : kTableWalks) {
            for (const Slot& slot : walk.table)
                if (tableFlags & slot.bit)
                    writeValue(walk.group, slot.code);
        }
        if (filer.version() >= DwgVersion::R2007Beta) {
            for (const Slot& slot : kFormatSlots) {
                if (!(tableFlags & slot.bit))
                    continue;
                const PvTableFormatData format = pvDbOverrideFormat(find(slot.code));
                filer.writeInt32(97, format.dataType);
                filer.writeInt32(98, format.unitType);
                filer.writeString(4, format.dataFormat);
            }
        }
    }
    const auto borderColors = static_cast<std::uint32_t>(table.borderColorOverrideFlags);
    if (borderColors != 0) {
        const Walk* colorWalks[] = {&kTableWalks[2],       &kTableWalks[0],       &kBorderColorWalks[0],
                                    &kBorderColorWalks[1], &kBorderColorWalks[2], &kBorderColorWalks[3]};
        for (const Walk* walk : colorWalks) {
            for (const Slot& slot : walk->border)
                if (borderColors & slot.bit)
                    writeValue(walk->group, slot.code);
        }
    }
    const auto writeBorders = [&](std::int32_t flags, int firstGroup, std::int32_t firstCode, bool isVisibility) {
        for (int rowType = 0; flags != 0 && rowType < kRowTypes; ++rowType) {
            for (int border = 0; border < kBordersPerRowType; ++border) {
                const int index = rowType * kBordersPerRowType + border;
                if (!(static_cast<std::uint32_t>(flags) & (std::uint32_t{1} << index)))
                    continue;
                const PvTableVariant* value = find(firstCode + index);
                if (isVisibility)
                    filer.writeInt8(firstGroup + border, pvDbOverrideBool(value, true) ? 0 : 1);
                else
                    filer.writeInt16(firstGroup + border, pvDbOverrideInt16(value));
            }
        }
    };
    writeBorders(table.borderLineweightOverrideFlags, kFirstLineweightGroup, kFirstBorderLineweightCode, false);
    writeBorders(table.borderVisibilityOverrideFlags, kFirstVisibilityGroup, kFirstBorderVisibilityCode, true);

    for (std::uint32_t row = 0; row < table.numRows; ++row)
        filer.writeDouble(141, table.rowHeight(row));
    for (std::uint32_t column = 0; column < table.numColumns; ++column)
        filer.writeDouble(142, table.columnWidth(column));
    for (std::uint32_t row = 0; row < table.numRows; ++row) {
        for (std::uint32_t column = 0; column < table.numColumns; ++column)
            writeCell(filer, *table.cellAt(row, column), legacyCellTextForFiler(row, column, filer));
    }
}
