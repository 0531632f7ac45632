/// The formatting of a table cell, row, column or cell style: content, background, grid lines and margins.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/runtime/PvLineWeight.h"

#include <array>
#include <cstdint>

class PvDbDwgFiler;
class PvDbDxfFiler;

/// Which properties a format sets. The same bit names the same property in the content's and the cell's masks.
enum class PvCellProperty : std::uint32_t {
    Rotation = 0x4,
    BlockScale = 0x8,
    Alignment = 0x10,
    ContentColor = 0x20,
    TextStyle = 0x40,
    TextHeight = 0x80,
    AutoScale = 0x100,
    BackgroundColor = 0x200,
    // The margin bits do not follow the margin kinds in order.
    TopMargin = 0x800,
    LeftMargin = 0x400,
    BottomMargin = 0x2000,
    RightMargin = 0x1000,
    ContentLayout = 0x4000,
    FlowDirection = 0x10000,
    VerticalSpacing = 0x20000,
    HorizontalSpacing = 0x40000,
};

/// Which properties a grid line sets.
enum class PvGridProperty : std::uint32_t {
    LineStyle = 0x1,
    LineWeight = 0x2,
    Linetype = 0x4,
    Color = 0x8,
    Visibility = 0x10,
    DoubleLineSpacing = 0x20,
};

/// The six grid lines of a cell, and the bit that names each.
enum class PvGridLineKind : std::int32_t {
    Top = 1,
    HorizontalInside = 2,
    Bottom = 4,
    Left = 8,
    VerticalInside = 16,
    Right = 32,
};

/// What a cell format belongs to.
enum class PvCellFormatOwner : std::int32_t { CellOrContent = 1, Row, Column, TableData, CellStyle };

/// One grid line. Only one that is set is filed.
struct PvGridFormat {
    static constexpr std::int32_t kSingleLine = 1;

    explicit PvGridFormat(std::int32_t kind = 0) : gridLineType(kind) {}
    bool operator==(const PvGridFormat&) const = default;

    std::int32_t lineWeight = static_cast<std::int32_t>(PvLineWeight::ByBlock);
    /// 0 visible, 1 invisible.
    std::int32_t visibility = 0;
    PvCmColor color{PvCmColor::Method::ByBlock};
    /// A PvGridLineKind.
    std::int32_t gridLineType = 0;
    std::int32_t lineStyle = kSingleLine;
    PvDbObjectId linetypeId;
    double doubleLineSpacing = 0.045;
    std::uint32_t gridOverrides = 0;
    bool isSet = false;

    /// False when the stored kind is 0, which ends the record.
    bool readDwg(PvDbDwgFiler& filer);
    void writeDwg(PvDbDwgFiler& filer) const;
    void readDxf(PvDbDxfFiler& filer);
    void writeDxf(PvDbDxfFiler& filer) const;
};

/// The formatting of a cell's content.
struct PvContentFormat {
    /// The data type of a value that is text.
    static constexpr std::int32_t kStringData = 4;
    static constexpr std::int32_t kUnknownData = 512;

    bool operator==(const PvContentFormat&) const = default;

    std::uint32_t contentOverrides = 0;
    /// Bit 0x100: a block content scales itself to the cell.
    std::uint32_t contentFlags = 0;
    PvDbObjectId textStyleId;
    double textHeight = 0.18;
    /// 1 top left to 9 bottom right, as multiline text attaches.
    std::int32_t alignment = 1;
    PvCmColor contentColor{PvCmColor::Method::ByBlock};
    std::int32_t dataType = kUnknownData;
    std::int32_t unitType = 0;
    PvString dataFormat;
    double rotation = 0.0;
    double blockScale = 1.0;
    /// Non-zero once any property is set: a format without data files its owner kind and this flag only.
    std::int32_t hasData = 0;

    /// The fields from the overrides to the text height, as a cell content files them too.
    void readDwgContent(PvDbDwgFiler& filer);
    void writeDwgContent(PvDbDwgFiler& filer) const;
    /// The block "CONTENTFORMAT_BEGIN" to "CONTENTFORMAT_END".
    void readDxf(PvDbDxfFiler& filer);
    void writeDxf(PvDbDxfFiler& filer) const;
};

/// A content format with the cell's own properties. As a cell style it also has an id, a class and a name, which
/// only the cell style map and the table style file.
struct PvCellFormat : PvContentFormat {
    static constexpr std::size_t kGridLines = 6;
    static constexpr std::size_t kMargins = 6;
    /// `cellFlags` bit: the table's rows run from the bottom up.
    static constexpr std::uint32_t kFlowsUp = 0x10000;

    PvCellFormat();
    bool operator==(const PvCellFormat&) const = default;

    /// The grid line of a kind (a PvGridLineKind), or null for a value that names none.
    PvGridFormat* gridFormat(std::int32_t kind);
    const PvGridFormat* gridFormat(std::int32_t kind) const;
    /// The margin of a kind (the bits 1 to 32 of the grid kinds), or null.
    double* margin(std::int32_t kind);
    const double* margin(std::int32_t kind) const;

    void readDwg(PvDbDwgFiler& filer);
    void writeDwg(PvDbDwgFiler& filer) const;
    /// Reads the block after its group 1 "TABLEFORMAT_BEGIN", up to its 309.
    void readDxf(PvDbDxfFiler& filer);
    /// Writes the block from its group 1 "TABLEFORMAT_BEGIN".
    void writeDxf(PvDbDxfFiler& filer) const;
    void readMarginsDxf(PvDbDxfFiler& filer);
    void writeMarginsDxf(PvDbDxfFiler& filer) const;
    /// The block "CELLSTYLE_BEGIN" to "CELLSTYLE_END" of a cell style's id, class and name; the reader starts after
    /// the begin group.
    void readCellStyleDxf(PvDbDxfFiler& filer);
    void writeCellStyleDxf(PvDbDxfFiler& filer) const;

    PvCmColor backgroundColor{PvCmColor::Method::None};
    std::int32_t backgroundFilled = 0;
    std::array<PvGridFormat, kGridLines> gridFormats;
    std::int32_t cellStyleId = 0;
    /// 1 for the title and header styles, 2 for the data style.
    std::int32_t cellStyleClass = 0;
    std::uint32_t cellFlags = 0;
    PvString cellStyleName;
    /// By the index of the margin kind: top, left, bottom, right, then the spacings of stacked contents.
    std::array<double, kMargins> margins;
    std::int32_t hasMargins = 0;
    /// A PvCellFormatOwner.
    std::int32_t ownerKind = static_cast<std::int32_t>(PvCellFormatOwner::CellOrContent);
    std::uint32_t cellOverrides = 0;
    /// 1 flowing, 2 stacked horizontally, 4 stacked vertically.
    std::int32_t contentLayout = 1;

private:
    /// Where a kind of grid line or margin lives in its array, or kGridLines for a value that is no kind.
    static std::size_t indexOfKind(std::int32_t kind);
};
