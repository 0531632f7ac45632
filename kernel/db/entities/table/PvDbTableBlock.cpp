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
#include "kernel/runtime/PvError.h"

#include <cmath>

namespace {

/// What an invisible grid line looks like: still made, but on a layer that does not plot.
constexpr int kInvisibleGridColorIndex = 8;

/// The field that an MText shows in place of its contents.
constexpr PvStringView kTextFieldName = u"TEXT";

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
                                       PvDbCellContentLayout& layout) const
{
    if (pvDbTableIsCoveredByMerge(m_table, row, column)) {
        layout.isCreated = false;
        layout.height = layout.width = 0.0;
        return;
    }
    const int turns = pvDbTableQuarterTurns(m_table.rotation(row, column));
    const bool upright = turns % 2 == 0;
    const double leftMargin = m_table.margin(row, column, 2);
    const double topMargin = m_table.margin(row, column, 1);
    const double horizontalMargins = 2 * leftMargin;
    const double verticalMargins = 2 * topMargin;
    const PvString text = m_table.text(row, column);
    const PvDbObjectId fieldId = m_table.fieldId(row, column);
    const double textHeight = m_table.textHeight(row, column);
    if (text.isEmpty() && fieldId.isNull()) {
        pvDbTableEmptyTextRoom(textHeight, horizontalMargins, verticalMargins, turns, layout);
        return;
    }
    auto mtext = pvCreate<PvDbMText>();
    mtext->applyDatabaseDefaults(m_database);
    mtext->setTextStyle(m_table.textStyle(row, column));
    mtext->setTextHeight(textHeight);
    mtext->setColor(m_table.contentColor(row, column));
    mtext->setRotation(m_table.rotation(row, column));
    const std::int32_t alignment = m_table.alignment(row, column);
    mtext->setAttachment(static_cast<PvDbMText::Attachment>(alignment));
    mtext->setFlowDirection(PvDbMText::FlowDirection::ByStyle);
    const double room = upright ? width - horizontalMargins : height - verticalMargins;
    mtext->setWidth(room > kPvTableTolerance ? room : 0.0);
    if (fieldId.isNull()) {
        mtext->setContents(text);
    } else {
        const PvDbObjectPtr field = fieldId.safeOpenObject(PvDbOpenMode::Write);
        if (!field->isKindOf<PvDbField>())
            throw PvError_NotThatKindOfClass(field->rxClass(), PvDbField::classDescriptor());
        mtext->setField(kTextFieldName, field.get());
    }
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

void PvDbTableBlockBuilder::addAttributes(std::int32_t row, std::int32_t column, const PvDbBlockTableRecord& block,
                                          const PvGeMatrix3d& rotation, PvDbBlockReference& reference,
                                          PvGeExtents3d& extents) const
{
    // The reference stands at the origin, so its attributes move by as much as the block's base point is away.
    const PvGeMatrix3d toReference = PvGeMatrix3d::translation(PvGePoint3d::kOrigin - block.basePoint());
    for (PvDbObjectIterator it = block.newIterator(true, true); !it.done(); it.step()) {
        const auto definition = pvCast<PvDbAttributeDefinition>(it.entity());
        if (!definition)
            continue;
        auto attribute = pvCreate<PvDbAttribute>();
        attribute->setFromDefinition(*definition, toReference);
        attribute->setTextString(m_table.blockAttributeValue(row, column, definition->objectId()));
        if (std::optional<PvGeExtents3d> own = attribute->getGeomExtents(); own && own->isValidExtents()) {
            own->transformBy(rotation);
            extents.addExt(*own);
        }
        attribute->transformBy(rotation);
        reference.appendAttribute(attribute.get());
    }
}

void PvDbTableBlockBuilder::layOutBlock(std::int32_t row, std::int32_t column, double width, double height,
                                        PvDbCellContentLayout& layout) const
{
    const PvDbObjectId blockId = m_table.blockTableRecordId(row, column);
    if (blockId.isNull()) {
        layout.height = layout.width = 0.0;
        return;
    }
    const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Read);
    auto reference = pvCreate<PvDbBlockReference>();
    reference->setBlockTableRecord(blockId);
    reference->applyDatabaseDefaults(m_database);
    PvGeExtents3d extents = reference->getGeomExtents().value_or(PvGeExtents3d());
    const PvGeMatrix3d rotation =
        PvGeMatrix3d::rotation(m_table.rotation(row, column), PvGeVector3d::kZAxis, block->basePoint());
    extents.transformBy(rotation);
    reference->transformBy(rotation);
    if (block->hasAttributeDefinitions())
        addAttributes(row, column, *block, rotation, *reference, extents);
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
    default: return;
    }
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
        case PvDbCellType::kSeveral:
            entity->transformBy(PvGeMatrix3d::translation(position.asVector()) * PvGeMatrix3d::scaling(record.scale) *
                                PvGeMatrix3d::rotation(m_angle, PvGeVector3d::kZAxis));
            break;
        default: continue;
        }
        entities.push_back(entity);
    }
    const PvGePoint3d rowEnd = pvDbTableRowGridSegments(m_table, origin, row, m_axes, segments);
    pvDbTableRightBorderSegments(m_table, rowEnd, row, m_axes, segments);
}

PvDbEntityPtr PvDbTableBlockBuilder::gridLine(const PvDbGridSegment& segment) const
{
    auto line = pvCreate<PvDbLine>(segment.start, segment.end);
    line->copyPropertiesFrom(m_properties);
    if (m_table.gridVisibility(segment.row, segment.column, segment.edge) != 0) {
        line->setLayer(m_defpointsLayer);
        line->setColorIndex(kInvisibleGridColorIndex);
        line->setLineWeight(PvLineWeight::W000);
        return line;
    }
    line->setLineWeight(static_cast<PvLineWeight>(m_table.gridLineWeight(segment.row, segment.column, segment.edge)));
    line->setColor(m_table.gridColor(segment.row, segment.column, segment.edge));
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
    const bool rescale = std::abs(undoScale.scale() - 1.0) > kPvTableTolerance;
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
