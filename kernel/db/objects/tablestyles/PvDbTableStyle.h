/// The formatting that tables draw with: the cell styles of their title, header and data rows, and of the table.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/objects/tablestyles/PvCellFormat.h"
#include "kernel/runtime/PvArray.h"

/// The row types of a table, as bits: setters take a mask of them.
enum class PvTableRowType : std::int32_t { Data = 1, Title = 2, Header = 4 };

/// Held in the table style dictionary under its name; CTABLESTYLE names the current one.
///
/// Files before the 2010 format give each row type a fixed set of properties; later ones a list of cell styles, of
/// which "_DATA", "_TITLE" and "_HEADER" stand for the row types. The row properties here read and write those
/// three, and the style's own cell style "Table" holds what belongs to the table as a whole. Setters take masks of
/// PvTableRowType bits (at most 7) and of grid line kinds (at most 63); more throws InvalidInput. Queries of a row
/// or cell style that does not exist give a fallback rather than throw.
class PvDbTableStyle : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbTableStyle, PvDbObject);

    static constexpr std::size_t kMaxDescription = 255;
    static constexpr PvStringView kTableCellStyle = u"Table";

    /// "_DATA", "_TITLE" and "_HEADER" with their ids and classes, and the "Table" cell style.
    PvDbTableStyle();

    /// Whether a table or multileader style may have this name in a drawing of the database (or null).
    static bool isValidStyleName(PvStringView name, const PvDbDatabase* database);

    // Name and description

    /// The key under which the owner dictionary holds the style. Throws OwnerNotSet or InvalidOwnerObject.
    PvString name() const;
    /// Renames the style's entry; InvalidInput for a bad name or one that another style has.
    void setName(PvStringView name);
    const PvString& description() const { return checked(m_description); }
    void setDescription(PvStringView text);
    /// Puts the style in the database's table style dictionary, if it is not resident yet.
    PvDbObjectId addToDatabase(PvDbDatabase& database, PvStringView name);
    /// Resets the style-wide and row properties to those of a new style of the database, or of its own if null.
    void setDatabaseDefaults(PvDbDatabase* database = nullptr);

    // Style-wide properties

    std::int16_t bitFlags() const { return checked(m_bitFlags); }
    void setBitFlags(int flags);
    /// 0 down, 1 up.
    int flowDirection() const;
    void setFlowDirection(int direction);
    double horizontalCellMargin() const;
    void setHorizontalCellMargin(double margin);
    double verticalCellMargin() const;
    void setVerticalCellMargin(double margin);
    bool titleRowSuppressed() const { return checked(m_titleSuppressed); }
    void setTitleRowSuppressed(bool suppressed);
    bool headerRowSuppressed() const { return checked(m_headerSuppressed); }
    void setHeaderRowSuppressed(bool suppressed);

    // Row properties: `row` is one row type bit, `rows` a mask of them

    PvDbObjectId textStyle(int row) const;
    void setTextStyle(PvDbObjectId id, int rows);
    /// The fixed height of the row's text style if it has one, else the row's own.
    double textHeight(int row) const;
    void setTextHeight(double height, int rows);
    int alignment(int row) const;
    void setAlignment(int alignment, int rows);
    PvCmColor color(int row) const;
    void setColor(const PvCmColor& color, int rows);
    PvCmColor backgroundColor(int row) const;
    void setBackgroundColor(const PvCmColor& color, int rows);
    bool backgroundFillOff(int row) const;
    void setBackgroundFillOff(bool off, int rows);
    int gridLineweight(int kind, int row) const;
    void setGridLineweight(int lineweight, int kinds, int rows);
    PvCmColor gridColor(int kind, int row) const;
    void setGridColor(const PvCmColor& color, int kinds, int rows);
    int gridVisibility(int kind, int row) const;
    void setGridVisibility(int visibility, int kinds, int rows);
    /// These two throw InvalidInput for a row that does not exist.
    void dataType(std::int32_t& dataType, std::int32_t& unitType, int row) const;
    void setDataType(std::int32_t dataType, std::int32_t unitType, int rows);
    PvString format(int row) const;
    void setFormat(PvStringView format, int rows);

    // Cell styles by name: "Table" or the empty name is the style's own, others are looked up in the list

    /// These three search the list only.
    std::int32_t cellStyleId(PvStringView name) const;
    PvString cellStyleName(std::int32_t id) const;
    PvDbObjectId cellTextStyle(PvStringView name) const;
    double cellTextHeight(PvStringView name) const;
    int cellAlignment(PvStringView name) const;
    PvCmColor cellContentColor(PvStringView name) const;
    PvCmColor cellBackgroundColor(PvStringView name) const;
    double cellRotation(PvStringView name) const;
    double cellMargin(int kind, PvStringView name) const;
    int cellGridLineweight(int kind, PvStringView name) const;
    PvCmColor cellGridColor(int kind, PvStringView name) const;
    int cellGridVisibility(int kind, PvStringView name) const;
    double cellGridDoubleLineSpacing(int kind, PvStringView name) const;
    int cellGridLineStyle(int kind, PvStringView name) const;
    PvDbObjectId cellGridLinetype(int kind, PvStringView name) const;

    /// "_DATA", "_TITLE" and "_HEADER", then those that files of the 2010 format and later add.
    const PvArray<PvCellFormat>& cellStyles() const { return checked(m_cellStyles); }
    const PvCellFormat& tableCellStyle() const { return checked(m_tableCellStyle); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doAudit(PvDbAuditInfo& info) override;

private:
    static constexpr std::size_t kBuiltInStyles = 3;

    /// The index of a row type's cell style in the list, or -1.
    int rowCellStyleIndex(int row) const;
    const PvCellFormat* rowCellStyle(int row) const;
    const PvCellFormat* cellStyleByName(PvStringView name) const;
    int findCellStyle(PvStringView name) const;
    /// Writes a change to the cell style of each row type in the mask, after checking the mask.
    template <class Change>
    void changeRows(int rows, Change change);
    template <class Change>
    void changeGrids(int kinds, int rows, Change change);
    double heightOf(const PvCellFormat& style) const;

    void readDwg2010(PvDbDwgFiler& filer);
    void writeDwg2010(PvDbDwgFiler& filer) const;
    void readDwgUnfiledProperties(PvDbDwgFiler& filer);
    void writeDwgUnfiledProperties(PvDbDwgFiler& filer) const;
    void readDwgLegacy(PvDbDwgFiler& filer);
    void writeDwgLegacy(PvDbDwgFiler& filer) const;
    /// The three built-in cell styles, then those a cell style map adds, placed by their ids.
    void placeCellStyles(const PvArray<PvCellFormat>& styles, bool keepLegacyRowData);
    void applyLegacyMargins();
    void takeLegacyMargins();
    /// Derives the cell styles from the properties that files before the 2010 format keep.
    void upgradeLegacyCellStyles(const PvDbConversion& from);
    /// What older versions or DXF keep in the style's extension dictionary.
    void writeRoundTripRows();
    void writeCellStyleMap();
    bool isListedForRecompose() const;

    PvString m_description;
    std::int32_t m_legacyFlowDirection = 0;
    std::int16_t m_bitFlags = 0;
    double m_legacyHorizontalMargin = 0.06;
    double m_legacyVerticalMargin = 0.06;
    bool m_titleSuppressed = false;
    bool m_headerSuppressed = false;
    PvArray<PvCellFormat> m_cellStyles;
    PvCellFormat m_tableCellStyle;
    // The 2010 DWG form files these and nothing reads them.
    std::uint8_t m_headerByte = 0;
    std::int32_t m_headerValue1 = 8;
    std::int32_t m_headerValue2 = 101;
    PvDbObjectId m_ownedObjectId;
};

using PvDbTableStylePtr = PvSmartPtr<PvDbTableStyle>;
