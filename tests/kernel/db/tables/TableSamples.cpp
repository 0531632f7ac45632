#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbFontTable.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "tests/kernel/db/ClassSamples.h"

void addTableSamples(ClassSamples& samples)
{
    samples.addWithoutFields<PvDbBlockTable>();
    samples.addWithoutFields<PvDbLayerTable>();
    samples.addWithoutFields<PvDbLinetypeTable>();
    samples.addWithoutFields<PvDbTextStyleTable>();
    samples.addWithoutFields<PvDbRegAppTable>();
    samples.addWithoutFields<PvDbFontTable>();
    samples.addWithoutFields<PvDbDimStyleTable>();

    samples.add<PvDbSymbolTableRecord>([](PvDbSymbolTableRecord& record, TestDatabase&) { record.setName(u"Plain"); });
    samples.add<PvDbRegAppTableRecord>([](PvDbRegAppTableRecord& app, TestDatabase&) { app.setName(u"SURVEY"); });
    samples.add<PvDbFontTableRecord>([](PvDbFontTableRecord& font, TestDatabase&) { font.setName(u"simplex"); });
    samples.add<PvDbLayerTableRecord>([](PvDbLayerTableRecord& layer, TestDatabase& drawing) {
        layer.setName(u"Walls");
        layer.setColor(PvCmColor::fromIndex(3));
        layer.setOff(true);
        layer.setFrozen(true);
        layer.setLocked(true);
        layer.setPlottable(false);
        layer.setLineweight(PvLineWeight::W050);
        layer.setMaterialId(drawing.add());
        layer.setPlotStyleNameId(drawing.add());
    });
    samples.add<PvDbLinetypeTableRecord>([](PvDbLinetypeTableRecord& linetype, TestDatabase& drawing) {
        linetype.setName(u"Fence");
        linetype.setDescription(u"--x--x--");
        linetype.setNumDashes(3);
        linetype.setDashAt(0, 0.5);
        linetype.setDashAt(1, -0.25);
        linetype.setDashAt(2, {.length = -0.25,
                               .shapeScale = 0.1,
                               .rotation = 0.5,
                               .flags = PvGiLinetypeDash::Flag::Text,
                               .offset = {-0.1, 0.05},
                               .text = u"x",
                               .styleId = drawing.add().stub()});
        linetype.setPatternLength(1.0);
    });
    samples.add<PvDbTextStyleTableRecord>([](PvDbTextStyleTableRecord& style, TestDatabase&) {
        style.setName(u"Notes");
        style.setFileName(u"romans.shx");
        style.setBigFontFileName(u"bigfont.shx");
        style.setTextSize(2.5);
        style.setXScale(0.8);
        style.setObliquingAngle(0.25);
        style.setIsBackwards(true);
        style.setPriorSize(3);
    });
    samples
        .add<PvDbDimStyleTableRecord>([](PvDbDimStyleTableRecord& style, TestDatabase& drawing) {
            style.setName(u"Architectural");
            PvDbDimVars vars;
            vars.dimscale = 48;
            vars.dimtxt = 0.125;
            vars.dimpost = u"<> mm";
            vars.dimclrd = PvCmColor::fromIndex(1);
            vars.dimtad = 1;
            vars.dimtzin = 8;
            vars.dimsah = true;
            vars.dimlwd = PvLineWeight::W025;
            vars.dimblk1 = drawing.add();
            vars.dimtxsty = drawing.add();
            vars.dimjogang = 0.5;
            vars.dimtfill = 2;
            vars.dimtfillclr = PvCmColor::fromIndex(5);
            vars.dimmzs = u"cm";
            style.setDimVars(vars);
        })
        .dxfKeepsEverything = false; // DXF has no group for the sub-unit suffix.
}
