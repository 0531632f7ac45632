#include "kernel/layout/PvDbLayout.h"
#include "tests/kernel/db/ClassSamples.h"

namespace {

/// Every field that files keep, each away from its default.
void fillPageSetup(PvDbPlotSettings& settings, TestDatabase& drawing)
{
    PvPageSetup& setup = settings.editPageSetup();
    setup.name = u"Sheet";
    setup.deviceName = u"DWF6 ePlot.pc3";
    setup.mediaName = u"ISO_A3_(420.00_x_297.00_MM)";
    setup.flags = PvFlags<PvPageSetup::Flag>::fromBits(0x4A5);
    setup.margins = {1, 2, 3, 4};
    setup.paperSize = {420, 297};
    setup.plotOrigin = {5, 6};
    setup.paperUnits = PvPlotPaperUnits::Millimeters;
    setup.rotation = PvPlotRotation::Degrees270;
    setup.plotType = PvPlotType::Window;
    setup.window = {{7, 8}, {9, 10}};
    setup.customScale = {11, 12};
    setup.styleSheet = u"monochrome.ctb";
    setup.stdScaleType = PvStdScaleType{21};
    setup.stdScale = 0.1;
    setup.paperImageOrigin = {13, 14};
    setup.shadePlot = {PvShadePlot::Hidden, PvShadePlotResLevel::Presentation, 150};
    setup.shadePlotId = drawing.add();
}

} // namespace

void addLayoutSamples(ClassSamples& samples)
{
    samples.add<PvDbPlotSettings>(fillPageSetup);
    samples.add<PvDbLayout>([](PvDbLayout& layout, TestDatabase& drawing) {
        fillPageSetup(layout, drawing);
        layout.setLayoutName(u"Elevations");
        layout.setTabOrder(3);
        layout.setLimitsMin({-1, -2});
        layout.setLimitsMax({30, 20});
        layout.setPSLTSCALE(false);
        layout.setUcs(
            {{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}}, PvDbOrthographicView::Front, 4, drawing.add(), drawing.add()});
    });
}
