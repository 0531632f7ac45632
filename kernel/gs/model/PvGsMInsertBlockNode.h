/// The node of a multiple insert: a block reference node that records the block once and repeats it in every cell of
/// the grid, unless a clip boundary is in effect or the view lies far from the world's origin, when each cell keeps
/// graphics of its own.
#pragma once

#include "kernel/gs/model/PvGsBlockReferenceNode.h"

#include <optional>

class PvGsMInsertBlockNode final : public PvGsBlockReferenceNode
{
public:
    using PvGsBlockReferenceNode::PvGsBlockReferenceNode;

    /// The graphics and attributes of one cell, in the mode where each cell has its own.
    struct CellItem {
        /// Always an own copy.
        Impl impl;
        Attributes attributes;
    };

    bool isMInsert() const override { return true; }
    /// Whether each cell that the vectorizer draws now keeps graphics of its own: where a clip boundary cuts each cell
    /// in its own place, and in a view far from the world's origin, where the first cell's graphics, recorded in the
    /// eye, would be moved to the others by the difference of two far placements, which keeps only their rounding.
    static bool recordsEachCell(const PvGsBaseVectorizer& vectorizer);

    void invalidate(PvGsView& view, PvGiViewDependencies changed) override;
    void invalidateAll() override;
    void forgetRecordingsUsing(const PvGsNode& node) override;
    /// Each cell's, or the first cell's over the grid; to be measured, over its corner cells only.
    void playAs(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType) override;
    bool hasInvalidLayerTraits(const PvGsView& view) const override;
    std::size_t moveCacheToPrevious() override;
    void releasePreviousCache() override;
    void prunePreviousCache() override;
    /// Each cell's, or the first cell's repeated at the offset of every cell.
    void displaySubitems(PvGsDisplayContext& context) override;
    /// The first block drawn chooses the mode: one cell each where recordsEachCell, else shared graphics.
    void updateSubitems(PvGsThreadUpdateContext& context, const PvGiDrawable& block, std::size_t blockDraw) override;
    void releaseNestedContent() override;
    void destroyChildNodes() override;
    const PvGsEntityNode* firstNestedEntity() const override;

    /// That of the cell; the index one past the last adds a cell. InvalidIndex beyond that.
    CellItem& cellItem(std::size_t index);
    bool hasPerCellContents() const { return m_cells.has_value(); }
    std::size_t cellItemCount() const { return m_cells ? m_cells->size() : 0; }
    /// Every cell's graphics and attributes go, and the node repeats the first cell again.
    void releasePerCellContents();
    /// The attribute of a cell in the mode where each cell has its own.
    void updateCellAttribute(PvGsThreadUpdateContext& context, const PvGiDrawable& attribute, std::size_t cell,
                             std::size_t number);

    /// As the drawing's transforms gave it: the transform of the first cell, and the cells' counts and spacing in
    /// the block's axes.
    void setGrid(const PvGeMatrix3d& firstCellTransform, int columns, int rows, double columnSpacing,
                 double rowSpacing);
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    double columnSpacing() const { return m_columnSpacing; }
    double rowSpacing() const { return m_rowSpacing; }
    /// From the first cell to the cell: in the world, the offset applied in the block's own axes.
    PvGeMatrix3d cellTransform(int row, int column) const;
    /// What the recording being made measures grows over the grid by copies of the first cell at the three other
    /// corner cells.
    void extendOverGrid(PvGsBaseVectorizer& vectorizer) const;

private:
    /// Any cell but the first, from the first cell's graphics and attributes.
    void displayCell(PvGsDisplayContext& context, int row, int column);
    void onNestedResult(const PvGsNestedUpdateResult& result) override;
    /// Each cell's, or the first cell's at the place of every cell.
    void collectNestedLights(std::int32_t localId, PvArray<PvGsNestedLight>& lights) const override;

    std::optional<std::vector<CellItem>> m_cells;
    /// The model transform under which the first cell was drawn.
    PvGeMatrix3d m_blockTransform;
    PvGeMatrix3d m_firstCellTransform;
    int m_columns = 0;
    int m_rows = 0;
    double m_columnSpacing = 0.0;
    double m_rowSpacing = 0.0;
    /// What the first cell drew in this regeneration, in the eye.
    PvGsNestedUpdateResult m_firstCell;
};
