#include "kernel/db/entities/table/PvDbTableBlock.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/objects/tablestyles/PvCellFormat.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

namespace {

/// What an invisible grid line looks like: still made, but on a layer that does not plot.
constexpr int kInvisibleGridColorIndex = 8;

/// The field that an MText shows in place of its contents.
constexpr PvStringView kTextFieldName = u"TEXT";

/// The field that a cell's content shows, open for the MText that shows it; none for a content without one, and for
/// one whose field a damaged file lost or gave as an object of another kind, which leaves the content its text.
PvDbObjectPtr openField(PvDbObjectId id)
{
    PvDbObjectPtr field = id.openObject(PvDbOpenMode::Write);
    return field && field->isKindOf<PvDbField>() ? field : nullptr;
}

/// A cell's alignment as its text takes it: one of the nine, or top left, as a cell without one has it, for another
/// value that a damaged file may give.
std::int32_t textAlignment(std::int32_t alignment)
{
    constexpr std::int32_t kTopLeft = 1;
    constexpr std::int32_t kBottomRight = 9;
    return alignment >= kTopLeft && alignment <= kBottomRight ? alignment : kTopLeft;
}

} // namespace

std::int32_t pvDbTableCellType(const PvDbTableContent& table, std::int32_t row, std::int32_t column)
{
    if (table.contentCount(row, column) > 1)
        return PvDbCellType::kSeveral;
    switch (table.contentType(row, column)) {
    case PvCellContentType::Block: return PvDbCellType::kBlock;
    case PvCellContentType::Unset: return PvDbCellType::kUntyped;
    default: return PvDbCellType::kText;
    }
}

PvDbTableBlockBuilder::PvDbTableBlockBuilder(PvDbTableContent& table, const PvDbEntity& properties,
                                             PvDbDatabase* database, PvDbObjectId defpointsLayer,
                                             const PvDbTableAxes& axes)
    : m_table(table), m_properties(properties), m_database(database), m_defpointsLayer(defpointsLayer), m_axes(axes)
{
    m_angle = PvGeVector3d::kXAxis.angleTo(axes.dirX, PvGeVector3d::kZAxis);
}

void PvDbTableBlockBuilder::layOutText(std::int32_t row, std::int32_t column, double width, double height,
                                       PvDbCellContentLayout& layout, std::int32_t index) const
{
    const bool measuring = index >= 0;
    const std::int32_t content = measuring ? index : 0;
    if (pvDbTableIsCoveredByMerge(m_table, row, column)) {
        layout.isCreated = false;
        layout.height = layout.width = 0.0;
        return;
    }
    const double rotation = measuring ? m_table.rotation(row, column, index) : m_table.rotation(row, column);
    const int turns = pvDbTableQuarterTurns(m_table.rotation(row, column));
    const bool upright = turns % 2 == 0;
    const double leftMargin = m_table.margin(row, column, 2);
    const double topMargin = m_table.margin(row, column, 1);
    const double horizontalMargins = 2 * leftMargin;
    const double verticalMargins = 2 * topMargin;
    const PvString text = m_table.text(row, column, content);
    const PvDbObjectPtr field = openField(m_table.fieldId(row, column, content));
    const double textHeight = measuring ? m_table.textHeight(row, column, index) : m_table.textHeight(row, column);
    if (text.isEmpty() && !field) {
        pvDbTableEmptyTextRoom(textHeight, horizontalMargins, verticalMargins, turns, layout);
        return;
    }
    auto mtext = pvCreate<PvDbMText>();
    mtext->applyDatabaseDefaults(m_database);
    mtext->setTextStyle(measuring ? m_table.textStyle(row, column, index) : m_table.textStyle(row, column));
    mtext->setTextHeight(textHeight);
    mtext->setColor(measuring ? m_table.contentColor(row, column, index) : m_table.contentColor(row, column));
    mtext->setRotation(rotation);
    const std::int32_t alignment = textAlignment(m_table.alignment(row, column));
    mtext->setAttachment(static_cast<PvDbMText::Attachment>(alignment));
    mtext->setFlowDirection(PvDbMText::FlowDirection::ByStyle);
    const double room = upright ? width - horizontalMargins : height - verticalMargins;
    mtext->setWidth(room > kPvTableTolerance ? room : 0.0);
    if (field)
        mtext->setField(kTextFieldName, field.get());
    else
        mtext->setContents(text);
    if (measuring) {
        // The natural size of the text, with a little room so that it keeps its lines.
        constexpr double kRoomToSpare = 0.1;
        mtext->setWidth(width);
        layout.height = mtext->actualHeight();
        layout.width = mtext->actualWidth();
        mtext->setWidth(layout.width + kRoomToSpare);
        layout.entity = mtext;
        layout.isCreated = true;
        return;
    }
    // A cell's own text is measured as the table's block will show it; those of a cell of several stand in a block
    // of their own.
    mtext->setCutsLongWords(true);
    const double laidOut = mtext->actualHeight();
    if (upright) {
        layout.height = verticalMargins + laidOut;
        layout.width = horizontalMargins + textHeight;
    } else {
        layout.width = horizontalMargins + laidOut;
        layout.height = verticalMargins + textHeight;
    }
    layout.position = pvDbTableTextPositionInCell(turns, alignment, width, height, leftMargin, topMargin,
                                                  m_table.flowDirection() == 1);
    layout.entity = mtext;
    layout.isCreated = true;
}

void PvDbTableBlockBuilder::addAttributes(std::int32_t row, std::int32_t column, std::int32_t content,
                                          const PvDbBlockTableRecord& block, const PvGeMatrix3d& rotation,
                                          PvDbBlockReference& reference, PvGeExtents3d& extents) const
{
    // The reference stands at the origin, so its attributes move by as much as the block's base point is away.
    const PvGeMatrix3d toReference = PvGeMatrix3d::translation(PvGePoint3d::kOrigin - block.basePoint());
    for (PvDbObjectIterator it = block.newIterator(true, true); !it.done(); it.step()) {
        const auto definition = pvCast<PvDbAttributeDefinition>(it.entity());
        if (!definition)
            continue;
        auto attribute = pvCreate<PvDbAttribute>();
        attribute->setFromDefinition(*definition, toReference);
        attribute->setTextString(m_table.blockAttributeValue(row, column, content, definition->objectId()));
        if (std::optional<PvGeExtents3d> own = attribute->getGeomExtents(); own && own->isValidExtents()) {
            own->transformBy(rotation);
            extents.addExt(*own);
        }
        attribute->transformBy(rotation);
        reference.appendAttribute(attribute.get());
    }
}

void PvDbTableBlockBuilder::layOutBlock(std::int32_t row, std::int32_t column, double width, double height,
                                        PvDbCellContentLayout& layout, std::int32_t index) const
{
    const bool measuring = index >= 0;
    const std::int32_t content = measuring ? index : 0;
    // A block that does not open, as a damaged file may name, shows nothing, as no block does.
    const PvDbObjectId blockId = m_table.blockTableRecordId(row, column, content);
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    if (!block) {
        layout.height = layout.width = 0.0;
        return;
    }
    auto reference = pvCreate<PvDbBlockReference>();
    reference->setBlockTableRecord(blockId);
    reference->applyDatabaseDefaults(m_database);
    PvGeExtents3d extents = reference->getGeomExtents().value_or(PvGeExtents3d());
    const double angle = measuring ? m_table.rotation(row, column, index) : m_table.rotation(row, column);
    const PvGeMatrix3d rotation = PvGeMatrix3d::rotation(angle, PvGeVector3d::kZAxis, block->basePoint());
    extents.transformBy(rotation);
    reference->transformBy(rotation);
    if (block->hasAttributeDefinitions())
        addAttributes(row, column, content, *block, rotation, *reference, extents);
    if (measuring) {
        // The natural size, at the content's scale; a scale of 0 asks the arrangement to fit the block.
        const PvGeVector3d size = extents.isValidExtents() ? extents.diagonal() : PvGeVector3d();
        const double scale = m_table.isAutoScale(row, column, index) ? 0.0 : m_table.blockScale(row, column, index);
        const double factor = scale == 0.0 ? 1.0 : scale;
        layout.height = size.y * factor;
        layout.width = size.x * factor;
        layout.position = extents.isValidExtents()
                              ? PvGePoint3d(extents.minPoint().x * factor, extents.minPoint().y * factor,
                                            extents.minPoint().z * factor)
                              : PvGePoint3d();
        layout.scale = scale;
        layout.entity = reference;
        layout.isCreated = true;
        return;
    }
    const double horizontalMargins = 2 * m_table.margin(row, column, 2);
    const double verticalMargins = 2 * m_table.margin(row, column, 1);
    const bool autoScale = m_table.isAutoScale(row, column);
    const double scale = autoScale
                             ? pvDbTableAutoBlockScale(extents, width - horizontalMargins, height - verticalMargins)
                             : m_table.blockScale(row, column);
    extents.transformBy(PvGeMatrix3d::scaling(scale));
    const PvDbCellMargins margins{m_table.margin(row, column, 1), m_table.margin(row, column, 2),
                                  m_table.margin(row, column, 4), m_table.margin(row, column, 8)};
    layout.position = pvDbTableBlockPositionInCell(m_table.alignment(row, column), margins, width, height, extents,
                                                   m_table.flowDirection() == 1);
    const PvGeVector3d size = extents.isValidExtents() ? extents.diagonal() : PvGeVector3d();
    layout.height = autoScale ? 0.0 : verticalMargins + size.y;
    layout.width = autoScale ? 0.0 : horizontalMargins + size.x;
    layout.scale = scale;
    layout.entity = reference;
    layout.isCreated = true;
}

void PvDbTableBlockBuilder::layOutCell(std::int32_t row, std::int32_t column, double width, double height,
                                       PvDbCellContentLayout& layout) const
{
    switch (pvDbTableCellType(m_table, row, column)) {
    case PvDbCellType::kUntyped:
    case PvDbCellType::kText: return layOutText(row, column, width, height, layout);
    case PvDbCellType::kBlock: return layOutBlock(row, column, width, height, layout);
    case PvDbCellType::kSeveral: return layOutSeveral(row, column, width, height, layout);
    default: return;
    }
}

namespace {

// The content layouts of a cell of several contents; any other value flows.
constexpr std::int32_t kStackedAcross = 2;
constexpr std::int32_t kStackedDown = 4;
// Margin kinds: the cell's top and left, and the room between contents across and down.
constexpr std::int32_t kTopMarginKind = 1;
constexpr std::int32_t kLeftMarginKind = 2;
constexpr std::int32_t kSpacingAcross = 16;
constexpr std::int32_t kSpacingDown = 32;
constexpr PvStringView kContentsBlockName = u"*U";

/// An alignment's column, 0 left, 1 centre, 2 right, and its row, 0 top, 1 middle, 2 bottom.
struct Placement {
    int across = 0;
    int down = 0;
};

Placement placementOf(std::int32_t alignment)
{
    constexpr std::int32_t kAlignments = 9;
    const std::int32_t index = alignment >= 1 && alignment <= kAlignments ? alignment - 1 : 0;
    return {index % 3, index / 3};
}

bool isAutomatic(double scale)
{
    return std::abs(scale) <= kPvTableTolerance;
}

/// A measured block content at its scale: the given one, or `automatic` for a content that asks to be fitted.
/// Answers the offset of its lower corner, which its position takes away.
PvGeVector3d scaleItem(PvDbCellContentLayout& item, double automatic)
{
    if (isAutomatic(item.scale)) {
        item.scale = automatic;
        item.width *= automatic;
        item.height *= automatic;
        item.position =
            PvGePoint3d(item.position.x * automatic, item.position.y * automatic, item.position.z * automatic);
    }
    static_cast<PvDbBlockReference&>(*item.entity).setScaleFactors(PvGeScale3d(item.scale));
    return item.position.asVector();
}

/// The scale that fits a measured size into the room; 1 for a content of no size.
double fitting(double room, double size)
{
    return size > kPvTableTolerance ? room / size : 1.0;
}

/// A flowing block content that asks to be fitted takes its share of the width, and no more than the cell's inner
/// height while the contents stand side by side.
double flowingScale(const PvDbCellContentLayout& item, double itemWidth, double innerHeight, bool narrow)
{
    const double across = fitting(itemWidth, item.width);
    return narrow ? across : std::min(across, fitting(innerHeight, item.height));
}

void placeText(PvDbCellContentLayout& item, const PvGePoint3d& location)
{
    static_cast<PvDbMText&>(*item.entity).setLocation(location);
}

void placeBlock(PvDbCellContentLayout& item, const PvGePoint3d& point, const PvGeVector3d& offset)
{
    static_cast<PvDbBlockReference&>(*item.entity).setPosition(point - offset);
}

} // namespace

void PvDbTableBlockBuilder::arrangeContents(std::int32_t row, std::int32_t column, std::int32_t arrangement,
                                            double itemWidth, double itemHeight, bool narrow,
                                            PvArray<PvDbCellContentLayout>& items) const
{
    const Placement placement = placementOf(m_table.alignment(row, column));
    const double innerWidth = itemWidth;
    const double innerHeight = itemHeight;
    // Across a row of contents, a text stands by the height of the first.
    const auto acrossText = [&](const PvDbCellContentLayout& item, double x, double y, double reference) {
        const double dx = placement.across == 0 ? 0.0 : placement.across == 1 ? item.width / 2 : item.width;
        const double first = reference > 0 ? reference : item.height;
        const double dy = placement.down == 0   ? (reference > 0 ? reference : 0.0)
                          : placement.down == 1 ? first / 2
                                                : 0.0;
        return PvGePoint3d(x + dx, y + dy, 0.0);
    };
    const auto acrossOffset = [&](const PvDbCellContentLayout& item, PvGeVector3d offset, double reference) {
        if (reference > 0 && placement.down == 1)
            offset.y += (item.height - reference) / 2;
        else if (reference > 0 && placement.down == 0)
            offset.y += item.height - reference;
        return offset;
    };
    if (arrangement == kStackedDown) {
        const double gap = m_table.margin(row, column, kSpacingDown);
        double cursor = 0.0;
        double firstWidth = 0.0;
        for (PvDbCellContentLayout& item : items) {
            if (!item.isCreated)
                continue;
            if (item.entity->isKindOf<PvDbMText>()) {
                const double reference = firstWidth > 0 ? firstWidth : item.width;
                const double x = placement.across == 0 ? 0.0 : placement.across == 1 ? reference / 2 : reference;
                const double y = cursor - (placement.down == 0   ? 0.0
                                           : placement.down == 1 ? item.height / 2
                                                                 : item.height);
                placeText(item, {x, y, 0.0});
            } else {
                PvGeVector3d offset =
                    scaleItem(item, std::min(fitting(innerWidth, item.width), fitting(itemHeight, item.height)));
                offset.y += item.height;
                if (firstWidth > 0 && placement.across == 1)
                    offset.x += (item.width - firstWidth) / 2;
                else if (firstWidth > 0 && placement.across == 2)
                    offset.x += item.width - firstWidth;
                placeBlock(item, {0.0, cursor, 0.0}, offset);
            }
            cursor -= item.height;
            if (firstWidth == 0.0)
                firstWidth = item.width;
            cursor -= gap;
        }
    } else if (arrangement == kStackedAcross) {
        const double gap = m_table.margin(row, column, kSpacingAcross);
        double cursor = 0.0;
        double firstHeight = 0.0;
        for (PvDbCellContentLayout& item : items) {
            if (!item.isCreated)
                continue;
            if (item.entity->isKindOf<PvDbMText>()) {
                placeText(item, acrossText(item, cursor, 0.0, firstHeight));
            } else {
                const PvGeVector3d offset =
                    scaleItem(item, std::min(fitting(itemWidth, item.width), fitting(innerHeight, item.height)));
                placeBlock(item, {cursor, 0.0, 0.0}, acrossOffset(item, offset, firstHeight));
            }
            cursor += item.width;
            if (firstHeight == 0.0)
                firstHeight = item.height;
            cursor += gap;
        }
    } else {
        const double gap = m_table.margin(row, column, kSpacingDown);
        PvGePoint3d cursor;
        double firstHeight = 0.0;
        for (PvDbCellContentLayout& item : items) {
            if (!item.isCreated)
                continue;
            if (item.entity->isKindOf<PvDbMText>()) {
                placeText(item, acrossText(item, cursor.x, cursor.y, firstHeight));
            } else {
                PvGeVector3d offset = scaleItem(item, flowingScale(item, itemWidth, itemHeight, narrow));
                if (narrow)
                    offset.y += item.height;
                else
                    offset = acrossOffset(item, offset, firstHeight);
                placeBlock(item, cursor, offset);
            }
            if (narrow) {
                cursor.y -= item.height + gap;
            } else {
                if (firstHeight == 0.0)
                    firstHeight = item.height;
                cursor.x += item.width + gap;
            }
        }
    }
}

PvArray<PvDbCellContentLayout> PvDbTableBlockBuilder::arrangedContents(std::int32_t row, std::int32_t column,
                                                                       double width, double height) const
{
    const std::int32_t count = m_table.contentCount(row, column);
    const std::int32_t arrangement = m_table.contentLayout(row, column);
    const double gap = m_table.margin(row, column, arrangement == kStackedDown ? kSpacingAcross : kSpacingDown);
    PvArray<PvDbCellContentLayout> items(static_cast<std::size_t>(count));
    double blocksHeight = 0.0;
    double blocksWidth = 0.0;
    int fitted = 0;
    int texts = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        PvDbCellContentLayout& item = items[static_cast<std::size_t>(i)];
        if (m_table.contentType(row, column, i) == PvCellContentType::Block) {
            layOutBlock(row, column, width, height, item, i);
            if (item.isCreated && isAutomatic(item.scale)) {
                ++fitted;
            } else if (item.isCreated) {
                blocksHeight += item.height;
                blocksWidth += item.width;
            }
        } else {
            layOutText(row, column, arrangement == kStackedAcross ? width / count : width,
                       arrangement == kStackedDown ? height / count : height, item, i);
            texts += item.isCreated ? 1 : 0;
        }
    }
    const double top = m_table.margin(row, column, kTopMarginKind);
    const double left = m_table.margin(row, column, kLeftMarginKind);
    const double gaps = (count - 1) * gap;
    const auto shared = [&](double room) { return fitted != 0 ? room / (texts + fitted) : room; };
    if (arrangement == kStackedDown) {
        arrangeContents(row, column, arrangement, width - 2 * left, shared(height - gaps - blocksHeight - 2 * top),
                        false, items);
    } else {
        double itemWidth = shared(width - gaps - blocksWidth - 2 * left);
        const bool narrow = arrangement != kStackedAcross && itemWidth < 2 * m_table.textHeight(row, column);
        if (narrow)
            itemWidth = width - 2 * left;
        if (arrangement != kStackedAcross && !narrow && texts != 0)
            fitFlowingTexts(row, column, width - gaps - 2 * left, itemWidth, height - 2 * top, texts, items);
        arrangeContents(row, column, arrangement, itemWidth, height - 2 * top, narrow, items);
    }
    return items;
}

void PvDbTableBlockBuilder::fitFlowingTexts(std::int32_t row, std::int32_t column, double innerWidth, double itemWidth,
                                            double innerHeight, int texts, PvArray<PvDbCellContentLayout>& items) const
{
    // The texts share what the blocks beside them leave of the line, so that they wrap within the cell.
    double room = innerWidth;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PvDbCellContentLayout& item = items[i];
        if (!item.isCreated || item.entity->isKindOf<PvDbMText>())
            continue;
        room -= isAutomatic(item.scale) ? item.width * flowingScale(item, itemWidth, innerHeight, false) : item.width;
    }
    if (room <= kPvTableTolerance)
        return;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].isCreated && items[i].entity->isKindOf<PvDbMText>())
            layOutText(row, column, room / texts, innerHeight, items[i], static_cast<std::int32_t>(i));
    }
}

std::int32_t PvDbTableBlockBuilder::contentAtPoint(std::int32_t row, std::int32_t column, double u, double v) const
{
    const std::int32_t count = m_table.contentCount(row, column);
    if (count <= 1)
        return 0;
    const std::int32_t arrangement = m_table.contentLayout(row, column);
    const double width = pvDbTableColumnsWidth(m_table, column, pvDbTableMergedColumnSpan(m_table, row, column));
    const double height = pvDbTableRowsHeight(m_table, row, pvDbTableMergedRowSpan(m_table, row, column));
    const PvArray<PvDbCellContentLayout> items = arrangedContents(row, column, width, height);
    if (arrangement == kStackedAcross || arrangement == kStackedDown) {
        // Each content takes its size and the spacing after it, from the cell's start.
        const bool across = arrangement == kStackedAcross;
        const double gap = m_table.margin(row, column, across ? kSpacingAcross : kSpacingDown);
        const double picked = across ? u : v;
        double start = 0.0;
        for (std::int32_t i = 0; i < count; ++i) {
            const PvDbCellContentLayout& item = items[static_cast<std::size_t>(i)];
            const double end = start + (across ? item.width : item.height);
            if (end > picked)
                return i;
            start = end + gap;
        }
    }
    return count - 1;
}

void PvDbTableBlockBuilder::layOutSeveral(std::int32_t row, std::int32_t column, double width, double height,
                                          PvDbCellContentLayout& layout) const
{
    const PvArray<PvDbCellContentLayout> items = arrangedContents(row, column, width, height);
    const PvDbCellMargins margins{m_table.margin(row, column, 1), m_table.margin(row, column, 2),
                                  m_table.margin(row, column, 4), m_table.margin(row, column, 8)};
    if (!m_addsBlocksToDrawing || !m_database) {
        // Without a block table for the group's own block, its entities stand in the table's block as a group.
        PvGeExtents3d extents;
        for (const PvDbCellContentLayout& item : items) {
            if (!item.isCreated || !item.entity)
                continue;
            if (const std::optional<PvGeExtents3d> own = item.entity->getGeomExtents())
                extents.addExt(*own);
            layout.group.push_back(item.entity);
        }
        if (layout.group.empty())
            return;
        layout.position = pvDbTableBlockPositionInCell(m_table.alignment(row, column), margins, width, height, extents,
                                                       m_table.flowDirection() == 1);
        layout.entity = layout.group.front();
        layout.scale = 1.0;
        layout.isCreated = true;
        return;
    }
    PvDbObjectId blockId;
    {
        auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(kContentsBlockName);
        blockId = m_database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
        for (const PvDbCellContentLayout& item : items) {
            if (item.isCreated)
                block->appendEntity(item.entity);
        }
    }
    auto reference = pvCreate<PvDbBlockReference>();
    reference->applyDatabaseDefaults(m_database);
    reference->setBlockTableRecord(blockId);
    const PvGeExtents3d extents = reference->getGeomExtents().value_or(PvGeExtents3d());
    layout.position = pvDbTableBlockPositionInCell(m_table.alignment(row, column), margins, width, height, extents,
                                                   m_table.flowDirection() == 1);
    layout.entity = reference;
    layout.scale = 1.0;
    layout.isCreated = true;
}

void PvDbTableBlockBuilder::buildCells(PvDbTableLayoutGrid& grid) const
{
    grid = pvDbTableEmptyLayoutGrid(m_table);
    for (std::int32_t r = 0; r < m_table.rowCount(); ++r) {
        for (std::int32_t c = 0; c < m_table.columnCount(); ++c) {
            if (pvDbTableIsCoveredByMerge(m_table, r, c))
                continue;
            const double width = pvDbTableColumnsWidth(m_table, c, pvDbTableMergedColumnSpan(m_table, r, c));
            const double height = pvDbTableRowsHeight(m_table, r, pvDbTableMergedRowSpan(m_table, r, c));
            layOutCell(r, c, width, height, grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
        }
    }
}

double PvDbTableBlockBuilder::minimumColumnWidth(std::int32_t column) const
{
    const double margins = 2 * m_table.margin(-1, -1, 1);
    if (column < 0 || column >= m_table.columnCount())
        return m_table.textHeight(-1, -1) + margins;
    double least = 0.0;
    for (std::int32_t r = 0; r < m_table.rowCount(); ++r) {
        PvDbCellContentLayout layout;
        layOutCell(r, column, 0.0, 0.0, layout);
        least = std::max({least, layout.width, m_table.textHeight(r, -1) + margins});
    }
    return least;
}

double PvDbTableBlockBuilder::minimumRowHeight(std::int32_t row) const
{
    const double margins = 2 * m_table.margin(-1, -1, 2);
    if (row < 0 || row >= m_table.rowCount())
        return m_table.textHeight(-1, -1) * kPvTableLineHeightPerTextHeight + margins;
    double least = 0.0;
    for (std::int32_t c = 0; c < m_table.columnCount(); ++c) {
        const double height = pvDbTableRowsHeight(m_table, row, pvDbTableMergedRowSpan(m_table, row, c));
        const double width = pvDbTableColumnsWidth(m_table, c, pvDbTableMergedColumnSpan(m_table, row, c));
        PvDbCellContentLayout layout;
        layOutCell(row, c, width, height, layout);
        least = std::max(least, layout.height);
    }
    return std::max(least, margins + m_table.textHeight(row, -1) * kPvTableLineHeightPerTextHeight);
}

void PvDbTableBlockBuilder::emitRow(std::int32_t row, const PvGePoint3d& origin, bool copyContents,
                                    const PvDbTableLayoutGrid& grid, PvDbEntityPtrArray& entities,
                                    PvArray<PvDbGridSegment>& segments) const
{
    double x = 0.0;
    for (std::int32_t c = 0; c < m_table.columnCount(); ++c) {
        const double columnWidth = m_table.columnWidth(c);
        if (pvDbTableIsCoveredByMerge(m_table, row, c)) {
            x += columnWidth;
            continue;
        }
        const PvGePoint3d corner = origin + m_axes.dirX * x;
        const PvCmColor background = m_table.backgroundColor(row, c);
        if (background.colorMethod() != PvCmEntityColor::Method::None) {
            const double w = pvDbTableColumnsWidth(m_table, c, pvDbTableMergedColumnSpan(m_table, row, c));
            const double h = pvDbTableRowsHeight(m_table, row, pvDbTableMergedRowSpan(m_table, row, c));
            auto solid = pvCreate<PvDbSolid>();
            solid->copyPropertiesFrom(m_properties);
            solid->setColor(background);
            solid->setPointAt(0, corner);
            solid->setPointAt(1, corner + m_axes.dirX * w);
            solid->setPointAt(2, corner + m_axes.dirY * h);
            solid->setPointAt(3, corner + m_axes.dirX * w + m_axes.dirY * h);
            entities.push_back(solid);
        }
        const PvDbCellContentLayout& record = grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
        x += columnWidth;
        if (!record.isCreated || !record.entity)
            continue;
        const PvGePoint3d position =
            corner + PvGeVector3d(record.position.asVector()).rotateBy(m_angle, PvGeVector3d::kZAxis);
        const PvGeMatrix3d placement = PvGeMatrix3d::translation(position.asVector()) *
                                       PvGeMatrix3d::scaling(record.scale) *
                                       PvGeMatrix3d::rotation(m_angle, PvGeVector3d::kZAxis);
        if (!record.group.empty()) {
            // The contents of a group that has no block of its own keep their own properties.
            for (const PvDbEntityPtr& part : record.group) {
                PvDbEntityPtr placed = copyContents ? pvCast<PvDbEntity>(part->clone()) : part;
                placed->transformBy(placement);
                entities.push_back(placed);
            }
            continue;
        }
        PvDbEntityPtr entity = copyContents ? pvCast<PvDbEntity>(record.entity->clone()) : record.entity;
        entity->copyPropertiesFrom(m_properties);
        entity->setColor(m_table.contentColor(row, c));
        switch (pvDbTableCellType(m_table, row, c)) {
        case PvDbCellType::kText: {
            auto& mtext = *pvStrictCast<PvDbMText>(entity.get());
            mtext.setLocation(position);
            mtext.setDirection(PvGeVector3d(mtext.direction()).rotateBy(m_angle, PvGeVector3d::kZAxis));
            break;
        }
        case PvDbCellType::kBlock:
        case PvDbCellType::kSeveral: entity->transformBy(placement); break;
        default: continue;
        }
        entities.push_back(entity);
    }
    const PvGePoint3d rowEnd = pvDbTableRowGridSegments(m_table, origin, row, m_axes, segments);
    pvDbTableRightBorderSegments(m_table, rowEnd, row, m_axes, segments);
}

PvDbEntityPtr PvDbTableBlockBuilder::gridLine(const PvDbGridSegment& segment) const
{
    // One property of the line: what a facing cell edge sets of its own where it differs, else the segment's edge's.
    const auto shown = [&](PvGridProperty property, auto get) {
        auto value = (m_table.*get)(segment.row, segment.column, segment.edge);
        for (const PvDbGridEdgeOfCell& facing : segment.facing) {
            if (facing.edge == 0 ||
                !(m_table.gridOverrides(facing.row, facing.column, facing.edge) & static_cast<std::uint32_t>(property)))
                continue;
            if (auto own = (m_table.*get)(facing.row, facing.column, facing.edge); !(own == value))
                return own;
        }
        return value;
    };
    auto line = pvCreate<PvDbLine>(segment.start, segment.end);
    line->copyPropertiesFrom(m_properties);
    if (shown(PvGridProperty::Visibility, &PvDbTableContent::gridVisibility) != 0) {
        line->setLayer(m_defpointsLayer);
        line->setColorIndex(kInvisibleGridColorIndex);
        line->setLineWeight(PvLineWeight::W000);
        return line;
    }
    line->setLineWeight(
        static_cast<PvLineWeight>(shown(PvGridProperty::LineWeight, &PvDbTableContent::gridLineWeight)));
    line->setColor(shown(PvGridProperty::Color, &PvDbTableContent::gridColor));
    return line;
}

PvDbEntityPtrArray PvDbTableBlockBuilder::build()
{
    PvDbEntityPtrArray entities;
    m_fragments.clear();
    const std::int32_t rows = m_table.rowCount();
    if (rows <= 0 || m_table.columnCount() <= 0)
        return entities;
    PvDbTableLayoutGrid grid;
    buildCells(grid);
    // Once: the second layout is for the final sizes, which it does not change.
    if (pvDbTableFitRowsAndColumns(m_table, grid))
        buildCells(grid);
    m_fragments = pvDbTableBreakRows(m_table, m_breaking, m_axes);
    const PvDbRepeatedRows repeated =
        m_fragments.empty() ? PvDbRepeatedRows{} : pvDbTableRepeatedRows(m_table, m_breaking);
    // Rows that every fragment repeats are drawn from copies each time, so that their laid-out contents stay put.
    const auto isRepeated = [&](std::int32_t r) { return r < repeated.top || r >= rows - repeated.bottom; };
    PvArray<PvDbGridSegment> segments;
    PvGePoint3d origin = PvGePoint3d::kOrigin;
    const auto drawRows = [&](std::int32_t first, std::int32_t end) {
        for (std::int32_t r = first; r < end; ++r) {
            emitRow(r, origin, true, grid, entities, segments);
            origin += m_axes.dirY * m_table.rowHeight(r);
        }
    };
    std::size_t fragment = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        if (fragment + 1 < m_fragments.size() && r + repeated.bottom < rows && r > m_fragments[fragment].endRow) {
            ++fragment;
            if (repeated.bottom != 0) {
                drawRows(rows - repeated.bottom, rows);
                pvDbTableBottomBorderSegments(m_table, origin, rows - 1, m_axes, segments);
            } else {
                pvDbTableBottomBorderSegments(m_table, origin, r - 1, m_axes, segments);
            }
            origin = m_fragments[fragment].position;
            drawRows(0, repeated.top);
        }
        emitRow(r, origin, isRepeated(r), grid, entities, segments);
        origin += m_axes.dirY * m_table.rowHeight(r);
    }
    pvDbTableBottomBorderSegments(m_table, origin, rows - 1, m_axes, segments);
    for (const PvDbGridSegment& segment : segments)
        entities.push_back(gridLine(segment));
    return entities;
}

void pvDbTableFillBlock(PvDbBlockTableRecord& block, const PvDbEntityPtrArray& entities, const PvGeMatrix3d& undoScale)
{
    std::vector<PvDbObjectId> old;
    if (block.isDBRO()) {
        for (PvDbObjectIterator it = block.newIterator(true, true); !it.done(); it.step())
            old.push_back(it.objectId());
    }
    // Any axis of its own: a table scaled only across its plane keeps 1 along its normal.
    const bool rescale = !undoScale.isIdentity(PvGeTolerance(kPvTableTolerance));
    std::size_t next = 0;
    for (const PvDbEntityPtr& entity : entities) {
        if (rescale)
            entity->transformBy(undoScale);
        if (next < old.size()) {
            if (const PvDbObjectPtr previous = old[next].openObject(PvDbOpenMode::Write)) {
                previous->transferIdentityTo(*entity, false, false);
                ++next;
                continue;
            }
            ++next;
        }
        block.appendEntity(entity);
    }
    for (; next < old.size(); ++next) {
        if (const PvDbObjectPtr surplus = old[next].openObject(PvDbOpenMode::Write))
            surplus->erase();
    }
}
