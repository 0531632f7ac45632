#include "kernel/db/tables/views/PvDbUCSTable.h"
#include "kernel/db/tables/views/PvDbVXTable.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/kernel/db/ClassSamples.h"

namespace {

const PvUcsAxes kTurned{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}};

void fillView(PvViInfo& view, TestDatabase& drawing)
{
    view.ucs = {kTurned, PvDbOrthographicView::Right, 4, drawing.add(), drawing.add()};
    view.viewCenter = {5, 6};
    view.viewDirection = {7, 8, 9};
    view.viewTarget = {10, 11, 12};
    view.viewHeight = 16;
    view.lensLength = 35;
    view.frontClipDistance = 13;
    view.backClipDistance = 14;
    view.twistAngle = 0.5;
    view.renderMode = PvGiRenderMode::HiddenLine;
    view.backgroundId = drawing.add();
    view.visualStyleId = drawing.add();
    view.sunId = drawing.add();
}

void fillViewport(PvViInfo& view, TestDatabase& drawing)
{
    fillView(view, drawing);
    view.defaultLightingOn = false;
    view.defaultLightingType = 0;
    view.brightness = 15;
    view.contrast = 17;
    view.ambientLightColor = PvCmColor::fromRGB(1, 2, 3);
    view.gridMajor = 18;
}

} // namespace

void addViewSamples(ClassSamples& samples)
{
    samples.addWithoutFields<PvDbUCSTable>();
    samples.addWithoutFields<PvDbViewTable>();
    samples.addWithoutFields<PvDbViewportTable>();
    samples.addWithoutFields<PvDbVXTable>();

    samples.add<PvDbUCSTableRecord>([](PvDbUCSTableRecord& ucs, TestDatabase&) {
        ucs.setName(u"Turned");
        ucs.setAxes(kTurned);
    });
    // DXF shows the record's links, but does not read them back.
    samples.add<PvDbVXTableRecord>([](PvDbVXTableRecord& record, TestDatabase&) { record.setName(u"1"); });

    samples.add<PvDbViewTableRecord>([](PvDbViewTableRecord& view, TestDatabase& drawing) {
        view.setName(u"Detail");
        view.setUcs(kTurned);
        fillView(view.editViewInfo(), drawing);
        view.setWidth(20);
        view.setBackClipEnabled(true);
        view.setFrontClipAtEye(false);
    });
    samples.add<PvDbViewportTableRecord>([](PvDbViewportTableRecord& tile, TestDatabase& drawing) {
        tile.setName(u"Split");
        fillViewport(tile.editViewInfo(), drawing);
        tile.setWidth(20);
        tile.setLowerLeftCorner({0.25, 0.5});
        tile.setPerspectiveEnabled(true);
        tile.setUcsFollowMode(true);
        tile.setUcsIconVisible(false);
        tile.setSnapEnabled(true);
        tile.setSnapBase({21, 22});
        tile.setSnapIncrements({23, 24});
        tile.setSnapAngle(0.25);
        tile.setSnapIsoPair(2);
        tile.setGridIncrements({25, 26});
        tile.setGridFollow(true);
    });
    samples.add<PvDbViewport>([](PvDbViewport& viewport, TestDatabase& drawing) {
        fillViewport(viewport.editViewInfo(), drawing);
        viewport.setCenterPoint({19, 20, 21});
        viewport.setWidth(22);
        viewport.setHeight(23);
        viewport.setNonRectClipEntityId(drawing.add());
        viewport.setPerspectiveOn();
        viewport.setSnapOn();
        viewport.setSnapBasePoint({24, 25});
        viewport.setSnapIncrement({26, 27});
        viewport.setSnapAngle(0.25);
        viewport.setGridIncrement({28, 29});
        viewport.setPlotStyleSheet(u"grey.ctb");
        viewport.setShadePlot(2, drawing.add());
    });
}
