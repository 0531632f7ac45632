/// The picture of a table as the entities of its block: a solid for each coloured cell background, an MText or
/// a block reference for each cell's content and a line for each segment of the grid, all in the table's own
/// coordinates with the block's base point at its first cell's reference corner.
#pragma once

#include "kernel/db/entities/table/PvDbTableLayout.h"

class PvDbBlockReference;
class PvDbBlockTableRecord;

/// The table's kinds of content in a cell.
struct PvDbCellType {
    /// One content of no type, which shows nothing.
    static constexpr std::int32_t kUntyped = 0;
    /// Text, also a cell without contents.
    static constexpr std::int32_t kText = 1;
    static constexpr std::int32_t kBlock = 2;
    static constexpr std::int32_t kSeveral = 3;
};

std::int32_t pvDbTableCellType(const PvDbTableContent& table, std::int32_t row, std::int32_t column);

/// Builds the entities of one table's block. Grows the rows and columns of the content to what the cells need.
class PvDbTableBlockBuilder
{
public:
    /// `properties` gives every entity its layer, linetype and the rest; `defpointsLayer` takes invisible grid
    /// lines. `database` gives new entities its defaults and may be null.
    PvDbTableBlockBuilder(PvDbTableContent& table, const PvDbEntity& properties, PvDbDatabase* database,
                          PvDbObjectId defpointsLayer, const PvDbTableAxes& axes);

    /// Cuts the table into fragments as the settings ask when it is built.
    void setBreaking(const PvDbTableBreakSettings& settings) { m_breaking = settings; }
    /// The fragments of the last build; none without breaking.
    const PvArray<PvDbTableFragment>& fragments() const { return m_fragments; }

    /// Lays every cell out, grows the rows and columns that are too small and lays them out once more for the
    /// final sizes. Then the entities, in the block's order: cell by cell, row by row, each cell's background
    /// before its content, then the grid. A broken table repeats its title and header rows in each fragment as
    /// asked, with copies of their contents, and closes each fragment with a bottom border.
    PvDbEntityPtrArray build();

    /// The layout of one cell's single text content in a cell `width` by `height`: the MText, the room that
    /// it needs and where it goes.
    /// With a content index, the natural size of that content alone, as a cell of several lays it out.
    void layOutText(std::int32_t row, std::int32_t column, double width, double height, PvDbCellContentLayout& layout,
                    std::int32_t index = -1) const;
    /// The same for one block content: a block reference at the origin that the caller scales and moves. Measured
    /// alone, its position is its lower corner and a scale of 0 asks for it to be fitted.
    void layOutBlock(std::int32_t row, std::int32_t column, double width, double height, PvDbCellContentLayout& layout,
                     std::int32_t index = -1) const;
    /// A cell of several contents: a reference to a new "*U" block that holds them stacked down, stacked across or
    /// flowing, as the cell's content layout says. Its rows and columns never grow for it. The "*U" blocks join
    /// the drawing's block table when `addBlocksToDrawing` is set; without it, as nothing can refer to a block
    /// outside the drawing, the contents stand in the table's block as a group, placed where the block would be.
    void layOutSeveral(std::int32_t row, std::int32_t column, double width, double height,
                       PvDbCellContentLayout& layout) const;
    void setAddsBlocksToDrawing(bool adds) { m_addsBlocksToDrawing = adds; }
    /// Which content of a cell of several lies under a point of the cell, u across its columns from its left and
    /// v along its rows from its start: for contents stacked across or down, the first that ends beyond it, else
    /// the last; 0 for a cell of one content.
    std::int32_t contentAtPoint(std::int32_t row, std::int32_t column, double u, double v) const;

    /// The least width of a column and the least height of a row: what the widest or tallest of their cells' single
    /// contents needs, and no less than a line of the row's text height. A column or row beyond the table answers
    /// for a line of the table's text height. The table's top margin pads widths and its left margin heights.
    double minimumColumnWidth(std::int32_t column) const;
    double minimumRowHeight(std::int32_t row) const;

private:
    /// Lays out the single content of a cell by its type; a cell of several contents is left as it is.
    void layOutCell(std::int32_t row, std::int32_t column, double width, double height,
                    PvDbCellContentLayout& layout) const;
    /// Gives a block content's reference an attribute for each definition of the block, with the cell's text for
    /// it, turned as the content is; their extents join the block's.
    void addAttributes(std::int32_t row, std::int32_t column, std::int32_t content, const PvDbBlockTableRecord& block,
                       const PvGeMatrix3d& rotation, PvDbBlockReference& reference, PvGeExtents3d& extents) const;
    /// The measured contents of a cell of several, arranged in the cell.
    PvArray<PvDbCellContentLayout> arrangedContents(std::int32_t row, std::int32_t column, double width,
                                                    double height) const;
    /// Puts the measured contents of a cell of several where their arrangement says, in the "*U" block's
    /// coordinates.
    void arrangeContents(std::int32_t row, std::int32_t column, std::int32_t arrangement, double itemWidth,
                         double itemHeight, bool narrow, PvArray<PvDbCellContentLayout>& items) const;
    /// Measures the texts of a cell whose contents flow side by side again, in what the blocks beside them leave
    /// of the inner width, shared evenly.
    void fitFlowingTexts(std::int32_t row, std::int32_t column, double innerWidth, double itemWidth, double innerHeight,
                         int texts, PvArray<PvDbCellContentLayout>& items) const;
    void buildCells(PvDbTableLayoutGrid& grid) const;
    /// The backgrounds and contents of a row, and its top, left and right grid lines; with `copyContents` the
    /// contents are copies, and the laid-out ones stay as they are.
    void emitRow(std::int32_t row, const PvGePoint3d& origin, bool copyContents, const PvDbTableLayoutGrid& grid,
                 PvDbEntityPtrArray& entities, PvArray<PvDbGridSegment>& segments) const;
    PvDbEntityPtr gridLine(const PvDbGridSegment& segment) const;

    PvDbTableContent& m_table;
    const PvDbEntity& m_properties;
    PvDbDatabase* m_database;
    PvDbObjectId m_defpointsLayer;
    PvDbTableAxes m_axes;
    PvDbTableBreakSettings m_breaking;
    PvArray<PvDbTableFragment> m_fragments;
    bool m_addsBlocksToDrawing = false;
    /// The angle of the columns' direction from the X axis, about +Z.
    double m_angle = 0.0;
};

/// Gives a block the new entities: each takes the id of the old entity in its place, in order; new ones are
/// appended and the old ones left over are erased. `undoScale`, when it scales by other than 1, is applied to
/// every entity, so that a table inserted at a scale still shows its cells at their own sizes.
void pvDbTableFillBlock(PvDbBlockTableRecord& block, const PvDbEntityPtrArray& entities, const PvGeMatrix3d& undoScale);
