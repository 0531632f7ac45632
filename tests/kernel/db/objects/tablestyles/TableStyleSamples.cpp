#include "kernel/db/objects/tablestyles/PvDbCellStyleMap.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "tests/kernel/db/ClassSamples.h"

/// A cell style with every field away from its default, as the 2010 format files it.
PvCellFormat sampleCellStyle(PvDbObjectId textStyle, PvDbObjectId linetype)
{
    PvCellFormat style;
    style.hasData = 1;
    style.cellOverrides = 0x200;
    style.cellFlags = PvCellFormat::kFlowsUp;
    style.backgroundColor = PvCmColor::fromIndex(3);
    style.backgroundFilled = 1;
    style.contentLayout = 2;
    style.contentOverrides = 0x80;
    style.contentFlags = 0x100;
    style.dataType = 2;
    style.unitType = 1;
    style.dataFormat = u"%lu2";
    style.rotation = 0.5;
    style.blockScale = 2;
    style.alignment = 5;
    style.contentColor = PvCmColor::fromRGB(1, 2, 3);
    style.textStyleId = textStyle;
    style.textHeight = 3.5;
    style.hasMargins = 1;
    style.margins = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    PvGridFormat& bottom = *style.gridFormat(static_cast<std::int32_t>(PvGridLineKind::Bottom));
    bottom.isSet = true;
    bottom.lineWeight = 35;
    bottom.visibility = 1;
    bottom.color = PvCmColor::fromIndex(5);
    bottom.lineStyle = 2;
    bottom.linetypeId = linetype;
    bottom.doubleLineSpacing = 0.25;
    bottom.gridOverrides = 0x3;
    style.cellStyleId = 101;
    style.cellStyleClass = 2;
    style.cellStyleName = u"Totals";
    return style;
}

void addTableStyleSamples(ClassSamples& samples)
{
    samples.add<PvDbCellStyleMap>([](PvDbCellStyleMap& map, TestDatabase& drawing) {
        PvArray<PvCellFormat> styles(3);
        styles[1] = sampleCellStyle(drawing.add(), drawing.add());
        styles[1].cellStyleId = 1;
        styles[2].cellStyleName = u"_HEADER";
        styles.push_back(sampleCellStyle(drawing.add(), drawing.add()));
        map.setCellStyles(styles);
    });
    // DXF keeps only the three rows of the older formats.
    samples
        .add<PvDbTableStyle>([](PvDbTableStyle& style, TestDatabase& drawing) {
            constexpr int kAllRows = 7;
            style.setDescription(u"Schedules");
            style.setFlowDirection(1);
            style.setBitFlags(5);
            style.setHorizontalCellMargin(0.25);
            style.setVerticalCellMargin(0.125);
            style.setTitleRowSuppressed(true);
            style.setTextStyle(drawing.add(), kAllRows);
            style.setTextHeight(2.5, static_cast<int>(PvTableRowType::Header));
            style.setAlignment(7, static_cast<int>(PvTableRowType::Title));
            style.setColor(PvCmColor::fromIndex(1), kAllRows);
            style.setBackgroundColor(PvCmColor::fromRGB(200, 100, 50), static_cast<int>(PvTableRowType::Data));
            style.setGridLineweight(50, 1 | 4, kAllRows);
            style.setGridVisibility(1, 8, static_cast<int>(PvTableRowType::Data));
            style.setGridColor(PvCmColor::fromIndex(6), 32, kAllRows);
            style.setDataType(2, 1, static_cast<int>(PvTableRowType::Data));
            style.setFormat(u"%lu2%pr3", static_cast<int>(PvTableRowType::Data));
        })
        .dxfKeepsEverything = false;
}
