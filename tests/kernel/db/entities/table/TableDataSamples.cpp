#include "kernel/db/entities/table/PvDbDataLink.h"
#include "kernel/db/entities/table/PvDbDataTable.h"
#include "kernel/db/entities/table/PvDbTableContent.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/ClassSamples.h"

namespace {

/// A grid with a merged title, texts, a value with a format, custom data, a tooltip and set formats.
void fillTable(PvDbLinkedTableData& table)
{
    table.setName(u"Parts");
    table.setDescription(u"Bill of materials");
    table.setSize(3, 2);
    table.addMergedRange({0, 0, 0, 1});
    table.setText(0, 0, u"Title");
    table.setText(1, 1, u"Bolt");
    table.setValue(2, 0, PvValue(12.5));
    table.setDataFormat(2, 0, u"%lu2%pr1");
    table.setColumnName(1, u"Part");
    table.setToolTip(2, 1, u"tip");
    const PvValue key(u"value");
    table.setCustomDataValue(-1, 1, u"Key", &key);
    table.setCustomData(1, -1, 7);
    table.setCellState(2, 1, 0x10);
    table.cellAt(1, 0)->format.backgroundColor = PvCmColor::fromIndex(3);
    table.cellAt(1, 0)->format.cellOverrides = static_cast<std::uint32_t>(PvCellProperty::BackgroundColor);
    table.cellAt(1, 0)->format.hasData = 1;
}

} // namespace

void addTableDataSamples(ClassSamples& samples)
{
    samples.add<PvDbLinkedData>([](PvDbLinkedData& data, TestDatabase&) {
        data.setName(u"Data");
        data.setDescription(u"Of a table");
    });
    samples.add<PvDbLinkedTableData>([](PvDbLinkedTableData& table, TestDatabase&) { fillTable(table); });
    samples.add<PvDbFormattedTableData>([](PvDbFormattedTableData& table, TestDatabase&) {
        fillTable(table);
        table.setAlignment(-1, 0, 5);
        table.setFlowDirection(1);
    });
    samples.add<PvDbTableContent>([](PvDbTableContent& table, TestDatabase& drawing) {
        fillTable(table);
        table.setTableStyleId(drawing.add());
        table.setRowHeight(1, 0.5);
        table.setColumnWidth(0, 3.0);
    });
    samples.add<PvDbDataTable>([](PvDbDataTable& table, TestDatabase& drawing) {
        table.setTableName(u"Values");
        table.appendColumn(PvDataCellType::String, u"Name");
        table.appendColumn(PvDataCellType::SoftPointerId, u"Object");
        PvDbDataCell name;
        name.setString(u"bolt");
        PvDbDataCell object;
        object.setObjectId(drawing.add(), PvDataCellType::SoftPointerId);
        const PvDbDataCell row[] = {name, object};
        table.appendRow(row);
    });
    // A data link has no setters: it takes its fields as a file gives them.
    samples.add<PvDbDataLink>([](PvDbDataLink& link, TestDatabase& drawing) {
        PvResBufChain groups;
        groups.append(100, PvString(u"AcDbDataLink"))
            .append(1, PvString(u"Parts list"))
            .append(300, PvString(u"C:\\parts.xlsx"))
            .append(91, std::int32_t{2})
            .append(170, std::int16_t{2024})
            .append(171, std::int16_t{3})
            .append(172, std::int16_t{9})
            .append(175, std::int16_t{30})
            .append(330, drawing.add())
            .append(305, PvString(u"CUSTOMDATA"));
        PvBagFiler map(drawing.database.get());
        pvWriteDataMapDxf(map, PvDataMap{{u"Sheet", PvValue(u"Sheet1")}});
        groups.append(map.head());
        PvBagFiler filer(drawing.database.get(), groups.head());
        link.readDxfFields(filer);
    });
}
