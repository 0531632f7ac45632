#include "kernel/gs/model/PvGsMInsertBlockNode.h"

#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsDisplayContext.h"
#include "kernel/gs/model/PvGsEntityMetafile.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvError.h"

void PvGsMInsertBlockNode::invalidate(PvGsView& view, PvGiViewDependencies changed)
{
    if (!isReachedBy(view, changed))
        return;
    if (m_cells) {
        const bool isSame = !m_cells->empty() && attributesMatch(m_cells->front().attributes);
        for (CellItem& cell : *m_cells) {
            if (cell.impl)
                cell.impl->invalidate(&view, changed);
            if (!isSame)
                destroyAttributes(cell.attributes);
            for (const std::unique_ptr<PvGsEntityNode>& attribute : cell.attributes)
                attribute->invalidate(view, changed);
        }
    }
    PvGsBlockReferenceNode::invalidate(view, changed);
}

void PvGsMInsertBlockNode::invalidateAll()
{
    if (m_cells) {
        for (CellItem& cell : *m_cells) {
            if (cell.impl)
                cell.impl->invalidate(nullptr, {});
            destroyAttributes(cell.attributes);
        }
    }
    PvGsBlockReferenceNode::invalidateAll();
}

void PvGsMInsertBlockNode::forgetRecordingsUsing(const PvGsNode& node)
{
    if (m_cells) {
        for (CellItem& cell : *m_cells) {
            if (cell.impl)
                cell.impl->forgetRecordingsUsing(node);
            for (const std::unique_ptr<PvGsEntityNode>& attribute : cell.attributes)
                attribute->forgetRecordingsUsing(node);
        }
    }
    PvGsBlockReferenceNode::forgetRecordingsUsing(node);
}

void PvGsMInsertBlockNode::playAs(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType)
{
    if (m_cells) {
        PvGsEntityNode::playAs(vectorizer, playType);
        for (const CellItem& cell : *m_cells) {
            if (cell.impl)
                cell.impl->playback(vectorizer, playType);
            for (const std::unique_ptr<PvGsEntityNode>& attribute : cell.attributes)
                attribute->playAs(vectorizer, playType);
        }
        return;
    }
    if (!m_impl) {
        PvGsEntityNode::playAs(vectorizer, playType);
        return;
    }
    // The extents of the four corner cells are those of the grid.
    const bool isMeasured = playType == PvGsPlayType::Extents;
    const int columnStep = isMeasured && m_columns > 1 ? m_columns - 1 : 1;
    const int rowStep = isMeasured && m_rows > 1 ? m_rows - 1 : 1;
    PvGsEntityNode::playAs(vectorizer, playType);
    for (int row = 0; row < m_rows; row += rowStep) {
        for (int column = 0; column < m_columns; column += columnStep) {
            const PvGsBaseVectorizer::PlaybackPlacement inCell(vectorizer, vectorizer.playbackWorldToEye() *
                                                                               cellTransform(row, column));
            m_impl->playback(vectorizer, playType);
            for (const std::unique_ptr<PvGsEntityNode>& attribute : m_attributes)
                attribute->playAs(vectorizer, playType);
        }
    }
}

bool PvGsMInsertBlockNode::hasInvalidLayerTraits(const PvGsView& view) const
{
    if (PvGsBlockReferenceNode::hasInvalidLayerTraits(view))
        return true;
    if (!m_cells)
        return false;
    return std::any_of(m_cells->begin(), m_cells->end(), [&](const CellItem& cell) {
        return (cell.impl && cell.impl->hasInvalidLayerTraits(view)) ||
               std::any_of(cell.attributes.begin(), cell.attributes.end(),
                           [&](const auto& attribute) { return attribute->hasInvalidLayerTraits(view); });
    });
}

std::size_t PvGsMInsertBlockNode::moveCacheToPrevious()
{
    std::size_t kept = PvGsBlockReferenceNode::moveCacheToPrevious();
    if (m_cells) {
        for (CellItem& cell : *m_cells) {
            kept += cell.impl ? cell.impl->backupMetafiles() : 0;
            for (const std::unique_ptr<PvGsEntityNode>& attribute : cell.attributes)
                kept += attribute->moveCacheToPrevious();
        }
    }
    return kept;
}

void PvGsMInsertBlockNode::releasePreviousCache()
{
    PvGsBlockReferenceNode::releasePreviousCache();
    if (m_cells) {
        for (CellItem& cell : *m_cells) {
            if (cell.impl)
                cell.impl->discardBackup();
            for (const std::unique_ptr<PvGsEntityNode>& attribute : cell.attributes)
                attribute->releasePreviousCache();
        }
    }
}

void PvGsMInsertBlockNode::prunePreviousCache()
{
    PvGsBlockReferenceNode::prunePreviousCache();
    if (m_cells) {
        for (CellItem& cell : *m_cells) {
            if (cell.impl)
                cell.impl->pruneBackup();
            for (const std::unique_ptr<PvGsEntityNode>& attribute : cell.attributes)
                attribute->prunePreviousCache();
        }
    }
}

bool PvGsMInsertBlockNode::recordsEachCell(const PvGsBaseVectorizer& vectorizer)
{
    return vectorizer.isClipping() || vectorizer.isViewFarForSharedBlocks();
}

PvGeMatrix3d PvGsMInsertBlockNode::cellTransform(int row, int column) const
{
    // The block transform's own turn of the offset: taking the block transform off again, where it lies far out,
    // would leave its rounding.
    return PvGeMatrix3d::translation(m_blockTransform * PvGeVector3d(column * m_columnSpacing, row * m_rowSpacing, 0));
}

void PvGsMInsertBlockNode::displaySubitems(PvGsDisplayContext& context)
{
    if (m_cells) {
        for (const CellItem& cell : *m_cells) {
            if (cell.impl && cell.impl->hasEntities())
                cell.impl->display(context);
            displayAttributes(context, cell.attributes);
        }
        return;
    }
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns && !context.vectorizer().regenAbort(); ++column) {
            if (row == 0 && column == 0)
                PvGsBlockReferenceNode::displaySubitems(context);
            else
                displayCell(context, row, column);
        }
    }
}

void PvGsMInsertBlockNode::displayCell(PvGsDisplayContext& context, int row, int column)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    // A shared definition plays where the transform of the cell places it, as if the cell had been drawn.
    const PvGeVector3d offset(column * m_columnSpacing, row * m_rowSpacing, 0.0);
    const std::optional<PvGsBlockPlacement> placed =
        m_impl && m_impl->isSharedReference()
            ? pvGsSplitBlockTransform(m_blockTransform * PvGeMatrix3d::translation(offset))
            : std::nullopt;
    if (placed)
        static_cast<PvGsSharedReferenceImpl&>(*m_impl).displayPlaced(context, placed->placement);
    const PvGsBaseVectorizer::PlaybackPlacement inCell(vectorizer,
                                                       vectorizer.playbackWorldToEye() * cellTransform(row, column));
    if (!placed && m_impl && m_impl->hasEntities())
        m_impl->display(context);
    displayAttributes(context, m_attributes);
}

void PvGsMInsertBlockNode::updateSubitems(PvGsThreadUpdateContext& context, const PvGiDrawable& block,
                                          std::size_t blockDraw)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    if (blockDraw == 0) {
        m_blockTransform = vectorizer.currentModelToWorld();
        m_firstCell = {};
        if (!recordsEachCell(vectorizer)) {
            releasePerCellContents();
            PvGsBlockReferenceNode::updateSubitems(context, block, blockDraw);
            return;
        }
        if (!m_cells)
            m_cells.emplace();
        // One entry plays every cell.
        vectorizer.addNestedContent(*this);
    }
    if (!m_cells)
        return;
    updateImplementation(context, cellItem(blockDraw).impl, block, false);
}

void PvGsMInsertBlockNode::onNestedResult(const PvGsNestedUpdateResult& result)
{
    if (!m_cells)
        m_firstCell.add(result);
}

void PvGsMInsertBlockNode::collectNestedLights(std::int32_t localId, PvArray<PvGsNestedLight>& lights) const
{
    if (m_cells) {
        for (const CellItem& cell : *m_cells) {
            if (cell.impl)
                cell.impl->collectLights(localId, lights);
        }
        return;
    }
    PvArray<PvGsNestedLight> firstCell;
    PvGsBlockReferenceNode::collectNestedLights(localId, firstCell);
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const PvGeMatrix3d toCell = cellTransform(row, column);
            for (const PvGsNestedLight& light : firstCell)
                lights.push_back({light.lightId, toCell * light.blockTransform});
        }
    }
}

PvGsMInsertBlockNode::CellItem& PvGsMInsertBlockNode::cellItem(std::size_t index)
{
    if (!m_cells)
        m_cells.emplace();
    if (index == m_cells->size())
        m_cells->push_back({std::make_shared<PvGsReferenceImpl>(baseModel()), {}});
    if (index >= m_cells->size())
        pvThrowError(PvResult::InvalidIndex);
    return (*m_cells)[index];
}

void PvGsMInsertBlockNode::releasePerCellContents()
{
    if (!m_cells)
        return;
    for (CellItem& cell : *m_cells) {
        if (cell.impl)
            cell.impl->destroyNodes();
    }
    m_cells.reset();
}

void PvGsMInsertBlockNode::updateCellAttribute(PvGsThreadUpdateContext& context, const PvGiDrawable& attribute,
                                               std::size_t cell, std::size_t number)
{
    updateAttributeIn(cellItem(cell).attributes, context, attribute, number);
}

void PvGsMInsertBlockNode::setGrid(const PvGeMatrix3d& firstCellTransform, int columns, int rows, double columnSpacing,
                                   double rowSpacing)
{
    m_firstCellTransform = firstCellTransform;
    m_columns = columns;
    m_rows = rows;
    m_columnSpacing = columnSpacing;
    m_rowSpacing = rowSpacing;
}

void PvGsMInsertBlockNode::extendOverGrid(PvGsBaseVectorizer& vectorizer) const
{
    if (!m_firstCell.eyeExtents.isValidExtents() || m_columns < 1 || m_rows < 1)
        return;
    const double lastColumn = (m_columns - 1) * m_columnSpacing;
    const double lastRow = (m_rows - 1) * m_rowSpacing;
    const PvGeMatrix3d toEye = vectorizer.view().viewingMatrix() * m_blockTransform;
    for (const PvGeVector3d& corner :
         {PvGeVector3d(lastColumn, lastRow, 0), PvGeVector3d(lastColumn, 0, 0), PvGeVector3d(0, lastRow, 0)}) {
        PvGsNestedUpdateResult cell = m_firstCell;
        cell.dependencies = {};
        cell.eyeParts.clear();
        cell.worldParts.clear();
        const PvGeVector3d move = toEye * corner;
        const PvGeExtents3d& first = m_firstCell.eyeExtents;
        cell.eyeExtents = {first.minPoint() + move, first.maxPoint() + move};
        for (const PvGeExtents3d& part : m_firstCell.eyeParts.boxes())
            cell.eyeParts.add(PvGeExtents3d(part.minPoint() + move, part.maxPoint() + move));
        const PvGeVector3d worldMove = m_blockTransform * corner;
        if (const PvGeExtents3d& world = m_firstCell.worldExtents; world.isValidExtents())
            cell.worldExtents = {world.minPoint() + worldMove, world.maxPoint() + worldMove};
        for (const PvGeExtents3d& part : m_firstCell.worldParts.boxes())
            cell.worldParts.add(PvGeExtents3d(part.minPoint() + worldMove, part.maxPoint() + worldMove));
        vectorizer.addNestedResult(cell);
    }
}

void PvGsMInsertBlockNode::releaseNestedContent()
{
    if (m_cells) {
        for (CellItem& cell : *m_cells) {
            if (cell.impl)
                cell.impl->releaseContent();
            destroyAttributes(cell.attributes);
        }
    }
    PvGsBlockReferenceNode::releaseNestedContent();
}

void PvGsMInsertBlockNode::destroyChildNodes()
{
    if (m_cells) {
        for (CellItem& cell : *m_cells) {
            if (cell.impl)
                cell.impl->destroyNodes();
            destroyAttributes(cell.attributes);
        }
    }
    PvGsBlockReferenceNode::destroyChildNodes();
}

const PvGsEntityNode* PvGsMInsertBlockNode::firstNestedEntity() const
{
    if (m_cells)
        return m_cells->empty() || !m_cells->front().impl ? nullptr : m_cells->front().impl->firstEntity();
    return PvGsBlockReferenceNode::firstNestedEntity();
}
