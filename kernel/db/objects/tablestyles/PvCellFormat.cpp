#include "kernel/db/objects/tablestyles/PvCellFormat.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

namespace {

constexpr int kBlockEnd = 309;
constexpr PvStringView kTableFormatBegin = u"TABLEFORMAT_BEGIN";
constexpr PvStringView kTableFormatEnd = u"TABLEFORMAT_END";
constexpr PvStringView kContentFormat = u"CONTENTFORMAT";
constexpr PvStringView kContentFormatBegin = u"CONTENTFORMAT_BEGIN";
constexpr PvStringView kContentFormatEnd = u"CONTENTFORMAT_END";
constexpr PvStringView kMargin = u"MARGIN";
constexpr PvStringView kMarginBegin = u"CELLMARGIN_BEGIN";
constexpr PvStringView kMarginEnd = u"CELLMARGIN_END";
constexpr PvStringView kGridFormat = u"GRIDFORMAT";
constexpr PvStringView kGridFormatBegin = u"GRIDFORMAT_BEGIN";
constexpr PvStringView kGridFormatEnd = u"GRIDFORMAT_END";
constexpr PvStringView kCellStyleBegin = u"CELLSTYLE_BEGIN";
constexpr PvStringView kCellStyleEnd = u"CELLSTYLE_END";

/// Files of other programs hold colour indexes that no colour has; they mean ByLayer.
void readDwgColor(PvCmColor& color, PvDbDwgFiler& filer)
{
    color.dwgInAsTrueColor(filer);
    if (color.isByACI() && (color.colorIndex() < 0 || color.colorIndex() > PvCmEntityColor::kAciNone))
        color.setColorIndex(PvCmEntityColor::kAciByLayer);
}

void readDxfColor(PvCmColor& color, PvDbDxfFiler& filer)
{
    filer.pushBackItem();
    color.dxfIn(filer);
}

/// Steps into a block that opens with group 1 and its begin text. Leaves a group other than 1 unread.
bool enterDxfBlock(PvDbDxfFiler& filer, PvStringView beginText)
{
    if (filer.atEndOfSubclass())
        return false;
    if (filer.nextItem() != 1) {
        filer.pushBackItem();
        return false;
    }
    return filer.readString() == beginText;
}

/// Takes the next group up to the block's end; false at the end, having read the end group.
bool nextInDxfBlock(PvDbDxfFiler& filer, int& code)
{
    if (filer.atEndOfSubclass())
        return false;
    code = filer.nextItem();
    if (code != kBlockEnd)
        return true;
    filer.readString();
    return false;
}

} // namespace

// Grid lines

bool PvGridFormat::readDwg(PvDbDwgFiler& filer)
{
    gridLineType = filer.readInt32();
    if (gridLineType == 0)
        return false;
    gridOverrides = filer.readUInt32();
    lineStyle = filer.readInt32();
    readDwgColor(color, filer);
    lineWeight = filer.readInt32();
    linetypeId = filer.readHardPointerId();
    visibility = filer.readInt32();
    doubleLineSpacing = filer.readDouble();
    return true;
}

void PvGridFormat::writeDwg(PvDbDwgFiler& filer) const
{
    filer.writeInt32(gridLineType);
    filer.writeUInt32(gridOverrides);
    filer.writeInt32(lineStyle);
    color.dwgOutAsTrueColor(filer);
    filer.writeInt32(lineWeight);
    filer.writeHardPointerId(linetypeId);
    filer.writeInt32(visibility != 0 ? 1 : 0);
    filer.writeDouble(doubleLineSpacing);
}

void PvGridFormat::readDxf(PvDbDxfFiler& filer)
{
    if (!enterDxfBlock(filer, kGridFormatBegin))
        return;
    int code = 0;
    while (nextInDxfBlock(filer, code)) {
        switch (pvDbDxfColorIndexGroup(code)) {
        case 40: doubleLineSpacing = filer.readDouble(); break;
        case 62: readDxfColor(color, filer); break;
        case 90: gridOverrides = filer.readUInt32(); break;
        case 91: lineStyle = filer.readInt32(); break;
        case 92: lineWeight = filer.readInt32(); break;
        case 93: visibility = filer.readInt32() != 0 ? 1 : 0; break;
        case 340: linetypeId = filer.readObjectId(); break;
        default: break;
        }
    }
}

void PvGridFormat::writeDxf(PvDbDxfFiler& filer) const
{
    filer.writeString(302, kGridFormat);
    filer.writeString(1, kGridFormatBegin);
    filer.writeUInt32(90, gridOverrides);
    filer.writeInt32(91, lineStyle);
    color.dxfOut(filer);
    filer.writeInt32(92, lineWeight);
    filer.writeObjectId(340, linetypeId);
    filer.writeInt32(93, visibility != 0 ? 1 : 0);
    filer.writeDouble(40, doubleLineSpacing);
    filer.writeString(kBlockEnd, kGridFormatEnd);
}

// Content

void PvContentFormat::readDwgContent(PvDbDwgFiler& filer)
{
    contentOverrides = filer.readUInt32();
    contentFlags = filer.readUInt32();
    dataType = filer.readInt32();
    unitType = filer.readInt32();
    dataFormat = filer.readString();
    rotation = filer.readDouble();
    blockScale = filer.readDouble();
    alignment = filer.readInt32();
    readDwgColor(contentColor, filer);
    textStyleId = filer.readHardPointerId();
    textHeight = filer.readDouble();
}

void PvContentFormat::writeDwgContent(PvDbDwgFiler& filer) const
{
    filer.writeUInt32(contentOverrides);
    filer.writeUInt32(contentFlags);
    filer.writeInt32(dataType);
    filer.writeInt32(unitType);
    filer.writeString(dataFormat);
    filer.writeDouble(rotation);
    filer.writeDouble(blockScale);
    filer.writeInt32(alignment);
    contentColor.dwgOutAsTrueColor(filer);
    filer.writeHardPointerId(textStyleId);
    filer.writeDouble(textHeight);
}

void PvContentFormat::readDxf(PvDbDxfFiler& filer)
{
    if (!enterDxfBlock(filer, kContentFormatBegin))
        return;
    int code = 0;
    while (nextInDxfBlock(filer, code)) {
        switch (pvDbDxfColorIndexGroup(code)) {
        case 40: rotation = filer.readDouble(); break;
        case 62: readDxfColor(contentColor, filer); break;
        case 90: contentOverrides = filer.readUInt32(); break;
        case 91: contentFlags = filer.readUInt32(); break;
        case 92: dataType = filer.readInt32(); break;
        case 93: unitType = filer.readInt32(); break;
        case 94: alignment = filer.readInt32(); break;
        case 140: blockScale = filer.readDouble(); break;
        case 144: textHeight = filer.readDouble(); break;
        case 300: dataFormat = filer.readString(); break;
        case 340: textStyleId = filer.readObjectId(); break;
        default: break;
        }
    }
}

void PvContentFormat::writeDxf(PvDbDxfFiler& filer) const
{
    filer.writeString(300, kContentFormat);
    filer.writeString(1, kContentFormatBegin);
    filer.writeUInt32(90, contentOverrides);
    filer.writeUInt32(91, contentFlags);
    filer.writeInt32(92, dataType);
    filer.writeInt32(93, unitType);
    filer.writeString(300, dataFormat);
    filer.writeDouble(40, rotation);
    filer.writeDouble(140, blockScale);
    filer.writeInt32(94, alignment);
    contentColor.dxfOut(filer);
    filer.writeObjectId(340, textStyleId);
    filer.writeDouble(144, textHeight);
    filer.writeString(kBlockEnd, kContentFormatEnd);
}

// Cell

PvCellFormat::PvCellFormat()
{
    for (std::size_t i = 0; i < kGridLines; ++i)
        gridFormats[i].gridLineType = std::int32_t{1} << i;
    margins.fill(0.06);
}

std::size_t PvCellFormat::indexOfKind(std::int32_t kind)
{
    for (std::size_t i = 0; i < kGridLines; ++i) {
        if (kind == std::int32_t{1} << i)
            return i;
    }
    return kGridLines;
}

PvGridFormat* PvCellFormat::gridFormat(std::int32_t kind)
{
    for (PvGridFormat& grid : gridFormats) {
        if (grid.gridLineType == kind)
            return &grid;
    }
    return nullptr;
}

const PvGridFormat* PvCellFormat::gridFormat(std::int32_t kind) const
{
    return const_cast<PvCellFormat*>(this)->gridFormat(kind);
}

double* PvCellFormat::margin(std::int32_t kind)
{
    const std::size_t index = indexOfKind(kind);
    return index < kMargins ? &margins[index] : nullptr;
}

const double* PvCellFormat::margin(std::int32_t kind) const
{
    return const_cast<PvCellFormat*>(this)->margin(kind);
}

void PvCellFormat::readDwg(PvDbDwgFiler& filer)
{
    ownerKind = filer.readInt32();
    hasData = filer.readInt16();
    if (hasData == 0)
        return;
    cellOverrides = filer.readUInt32();
    cellFlags = filer.readUInt32();
    readDwgColor(backgroundColor, filer);
    if (!backgroundColor.isNone())
        backgroundFilled = 1;
    contentLayout = filer.readInt32();
    readDwgContent(filer);
    hasMargins = filer.readInt16();
    if (hasMargins == 1) {
        for (double& value : margins)
            value = filer.readDouble();
    }
    constexpr int kMinBitsPerGridLine = 8;
    const std::size_t count = filer.readCount(kMinBitsPerGridLine);
    for (std::size_t i = 0; i < count; ++i) {
        PvGridFormat grid;
        if (!grid.readDwg(filer))
            continue;
        // A kind that names no slot goes into the first, as other readers place it.
        PvGridFormat* slot = gridFormat(grid.gridLineType);
        grid.isSet = true;
        *(slot ? slot : &gridFormats[0]) = grid;
    }
}

void PvCellFormat::writeDwg(PvDbDwgFiler& filer) const
{
    filer.writeInt32(ownerKind);
    filer.writeInt16(static_cast<std::int16_t>(hasData));
    if (hasData == 0)
        return;
    filer.writeUInt32(cellOverrides);
    filer.writeUInt32(cellFlags);
    backgroundColor.dwgOutAsTrueColor(filer);
    filer.writeInt32(contentLayout);
    writeDwgContent(filer);
    filer.writeInt16(static_cast<std::int16_t>(hasMargins));
    if (hasMargins == 1) {
        for (const double value : margins)
            filer.writeDouble(value);
    }
    const auto setLines = std::ranges::count_if(gridFormats, &PvGridFormat::isSet);
    filer.writeInt32(static_cast<std::int32_t>(setLines));
    for (const PvGridFormat& grid : gridFormats) {
        if (grid.isSet)
            grid.writeDwg(filer);
    }
}

void PvCellFormat::readDxf(PvDbDxfFiler& filer)
{
    std::int32_t nextGridKind = 0;
    int code = 0;
    while (nextInDxfBlock(filer, code)) {
        switch (pvDbDxfColorIndexGroup(code)) {
        case 1: filer.readString(); break;
        case 62:
            readDxfColor(backgroundColor, filer);
            if (!backgroundColor.isNone())
                backgroundFilled = 1;
            break;
        case 90: ownerKind = filer.readInt32(); break;
        case 91: cellOverrides = filer.readUInt32(); break;
        case 92: cellFlags = filer.readUInt32(); break;
        case 93: contentLayout = filer.readInt32(); break;
        case 95: nextGridKind = filer.readInt32(); break;
        case 170: hasData = filer.readInt16(); break;
        case 171: hasMargins = filer.readInt16(); break;
        case 300:
            if (filer.readString() == kContentFormat)
                PvContentFormat::readDxf(filer);
            break;
        case 301:
            if (filer.readString() == kMargin)
                readMarginsDxf(filer);
            break;
        case 302:
            if (filer.readString() == kGridFormat) {
                PvGridFormat* slot = gridFormat(nextGridKind);
                if (!slot) {
                    slot = &gridFormats[0];
                    slot->gridLineType = nextGridKind;
                }
                slot->isSet = true;
                slot->readDxf(filer);
            }
            break;
        default: break;
        }
    }
}

void PvCellFormat::writeDxf(PvDbDxfFiler& filer) const
{
    filer.writeString(1, kTableFormatBegin);
    filer.writeInt32(90, ownerKind);
    filer.writeInt16(170, static_cast<std::int16_t>(hasData));
    if (hasData != 0) {
        filer.writeUInt32(91, cellOverrides);
        filer.writeUInt32(92, cellFlags);
        backgroundColor.dxfOut(filer);
        filer.writeInt32(93, contentLayout);
        PvContentFormat::writeDxf(filer);
        filer.writeInt16(171, static_cast<std::int16_t>(hasMargins));
        if (hasMargins != 0)
            writeMarginsDxf(filer);
        const auto setLines = std::ranges::count_if(gridFormats, &PvGridFormat::isSet);
        filer.writeInt32(94, static_cast<std::int32_t>(setLines));
        for (const PvGridFormat& grid : gridFormats) {
            if (!grid.isSet)
                continue;
            filer.writeInt32(95, grid.gridLineType);
            grid.writeDxf(filer);
        }
    }
    filer.writeString(kBlockEnd, kTableFormatEnd);
}

void PvCellFormat::readMarginsDxf(PvDbDxfFiler& filer)
{
    if (!enterDxfBlock(filer, kMarginBegin))
        return;
    std::size_t next = 0;
    int code = 0;
    while (nextInDxfBlock(filer, code)) {
        if (code != 40)
            continue;
        const double value = filer.readDouble();
        if (next < kMargins)
            margins[next++] = value;
    }
}

void PvCellFormat::writeMarginsDxf(PvDbDxfFiler& filer) const
{
    filer.writeString(301, kMargin);
    filer.writeString(1, kMarginBegin);
    for (const double value : margins)
        filer.writeDouble(40, value);
    filer.writeString(kBlockEnd, kMarginEnd);
}

void PvCellFormat::readCellStyleDxf(PvDbDxfFiler& filer)
{
    int code = 0;
    while (nextInDxfBlock(filer, code)) {
        switch (code) {
        case 90: cellStyleId = filer.readInt32(); break;
        case 91: cellStyleClass = filer.readInt32(); break;
        case 300: cellStyleName = filer.readString(); break;
        default: break;
        }
    }
}

void PvCellFormat::writeCellStyleDxf(PvDbDxfFiler& filer) const
{
    filer.writeString(1, kCellStyleBegin);
    filer.writeInt32(90, cellStyleId);
    filer.writeInt32(91, cellStyleClass);
    filer.writeString(300, cellStyleName);
    filer.writeString(kBlockEnd, kCellStyleEnd);
}
