#include "kernel/layout/plot/PvPlotSettingsValidatorModule.h"
#include "kernel/layout/plot/PvDbPlotSettingsValidator.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PlotSettingsValidatorModule, AttachesThePlatformToTheValidatorWhenItIsFirstNeeded)
{
    const RunningKernel kernel;
    RecordingHost host;
    const auto& validator = host.service<PvDbPlotSettingsValidator>();
    EXPECT_EQ(validator.deviceList(), (PvArray<PvString>{u"None", u"DWF6 ePlot.pc3", u"DWG To PDF.pc3"}));
    const PvSmartPtr<PvRxModule> module = pvDynamicLinker().findModule(PvPlotSettingsValidatorModule::kName);
    ASSERT_TRUE(module);
    EXPECT_TRUE(pvQuery<PvDbPlotSettingsValidatorPE>(&validator));
}

TEST(PlotSettingsValidatorModule, ThePdfDeviceHasItsTableOfPapersAndNoPrinterToMeasure)
{
    const PvPlotSettingsValidatorPEImpl platform;
    PvArray<PvPlotMediaRecord> papers;
    // The table's margins come whether they are asked for or not; the name is known in any letter case.
    ASSERT_EQ(platform.getMediaList(u"dwg to pdf.PC3", papers, false), PvResult::Ok);
    ASSERT_EQ(papers.size(), 48u);
    const PvPlotMediaRecord& isoA4 = papers[17];
    EXPECT_EQ(isoA4.canonicalName, u"ISO_A4_(210.00_x_297.00_MM)");
    EXPECT_EQ(isoA4.localName, u"ISO A4 (210.00 x 297.00 MM)");
    EXPECT_EQ(isoA4.units, PvPlotMediaRecord::Units::Millimeters);
    EXPECT_EQ((std::array{isoA4.leftMargin, isoA4.topMargin, isoA4.rightMargin, isoA4.bottomMargin}),
              (std::array{5.79375, 17.79376, 17.79375, 5.793747}));
    const PvPlotMediaRecord& ansiA = papers[46];
    EXPECT_EQ(ansiA.localName, u"ANSI A (11.00 x 8.50 Inches)");
    EXPECT_EQ(ansiA.units, PvPlotMediaRecord::Units::Inches);
    EXPECT_EQ((std::array{ansiA.width, ansiA.height}), (std::array{11.0, 8.5}));

    // Every paper of a family: ISO in millimetres with expanded margins of about 10.7937 at the right and the top.
    for (const PvPlotMediaRecord& paper : papers) {
        const bool isIso = paper.canonicalName.startsWith(u"ISO");
        EXPECT_EQ(paper.units == PvPlotMediaRecord::Units::Millimeters, isIso) << paper.canonicalName.toUtf8();
        const bool isExpanded = paper.canonicalName.contains(u"_expand_");
        const double right = isIso ? (isExpanded ? 10.7937 : 17.7938) : (isExpanded ? 0.4250 : 0.7005);
        EXPECT_NEAR(paper.rightMargin, right, 1e-4) << paper.canonicalName.toUtf8();
    }

    PvString media = u"stale";
    EXPECT_EQ(platform.getDefaultMedia(u"DWG TO PDF.pc3", media), PvResult::Ok);
    EXPECT_EQ(media, u"ANSI A (11.00 x 8.50 Inches)");
    EXPECT_EQ(platform.getDefaultMedia(u"Printer", media), PvResult::InvalidInput);
    EXPECT_TRUE(media.isEmpty());

    PvPlotMediaRecord measured = isoA4;
    EXPECT_EQ(platform.getMediaMargins(u"DWG To PDF.pc3", measured), PvResult::InvalidInput);
    EXPECT_EQ(measured.leftMargin, isoA4.leftMargin);
    PvArray<PvPlotMediaRecord> none;
    EXPECT_EQ(platform.getMediaList(u"Printer", none, true), PvResult::InvalidInput);
    EXPECT_TRUE(none.empty());
}

} // namespace
