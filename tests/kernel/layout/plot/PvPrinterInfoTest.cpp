#include "kernel/layout/plot/PvPrinterInfo.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/plot/PvDbPlotSettingsValidator.h"
#include "kernel/layout/plot/PvPlotSettingsValidatorModule.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <new>
#include <set>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

/// A printer as the print system describes it; each query can be made to fail.
struct PrinterDescription {
    std::string name;
    std::vector<PvPrinterPaper> papers;
    std::vector<std::string> forms;
    std::string defaultForm;
    std::map<std::uint16_t, PvPrinterPage> pages;
    bool failsPort = false;
    bool failsPapers = false;
    bool failsForms = false;
    bool failsDefaultForm = false;
    bool runsOutOfMemory = false;
};

/// Printers in memory that count the ones left open.
class FakePrinters final : public PvPrinters
{
public:
    std::optional<std::vector<std::string>> names() const override
    {
        if (runsOutOfMemory)
            throw std::bad_alloc();
        if (failsListing)
            return std::nullopt;
        std::vector<std::string> names;
        for (const PrinterDescription& printer : printers)
            names.push_back(printer.name);
        return names;
    }

    std::unique_ptr<PvPrinter> open(const std::string& name) const override
    {
        for (const PrinterDescription& printer : printers) {
            if (printer.name == name)
                return std::make_unique<Open>(printer, openCount);
        }
        return nullptr;
    }

    std::vector<PrinterDescription> printers;
    bool failsListing = false;
    bool runsOutOfMemory = false;
    mutable int openCount = 0;

private:
    class Open final : public PvPrinter
    {
    public:
        Open(const PrinterDescription& printer, int& openCount) : m_printer(printer), m_openCount(openCount)
        {
            ++m_openCount;
        }
        ~Open() override { --m_openCount; }

        std::optional<std::string> portName() const override
        {
            return m_printer.failsPort ? std::nullopt : std::optional<std::string>("LPT1:");
        }
        std::optional<std::vector<PvPrinterPaper>> papers() const override
        {
            if (m_printer.runsOutOfMemory)
                throw std::bad_alloc();
            return m_printer.failsPapers ? std::nullopt : std::optional(m_printer.papers);
        }
        std::optional<std::vector<std::string>> formNames() const override
        {
            return m_printer.failsForms ? std::nullopt : std::optional(m_printer.forms);
        }
        std::optional<std::string> defaultFormName() const override
        {
            return m_printer.failsDefaultForm ? std::nullopt : std::optional(m_printer.defaultForm);
        }
        std::optional<PvPrinterPage> page(std::uint16_t paperId) const override
        {
            const auto found = m_printer.pages.find(paperId);
            return found == m_printer.pages.end() ? std::nullopt : std::optional(found->second);
        }

    private:
        const PrinterDescription& m_printer;
        int& m_openCount;
    };
};

/// 254 dots an inch are 10 a millimetre, 508 are 20.
PrinterDescription officeLaser()
{
    PrinterDescription printer;
    printer.name = "Office Laser";
    printer.papers = {
        {"A4", 9, 2100, 2970},
        {"Letter", 1, 2159, 2794},
        {"Custom", 256, 1000, 2000},
        {"Banner", 300, 3000, 9000},
    };
    // The print server lists A4 in another letter case, and not Letter.
    printer.forms = {"a4", "Banner"};
    printer.defaultForm = "A4";
    // A4: 5 mm at the left and the top, a printable area of 198 by 282 mm.
    printer.pages[9] = {254, 508, 50, 100, 2100, 5940, 1980, 5640};
    // Letter: 6.35 mm all round.
    printer.pages[1] = {254, 254, 64, 64, 2159, 2794, 2032, 2667};
    printer.pages[300] = {254, 254, 0, 0, 3000, 9000, 3000, 8900};
    return printer;
}

class Printers : public testing::Test
{
protected:
    Printers() { printers.printers = {officeLaser()}; }
    ~Printers() override { EXPECT_EQ(printers.openCount, 0) << "every query closes its printer"; }

    PrinterDescription& laser() { return printers.printers[0]; }

    FakePrinters printers;
    const PvPlotSettingsValidatorPEImpl platform{printers};
};

std::array<double, 4> marginsOf(const PvPlotMediaRecord& record)
{
    return {record.leftMargin, record.topMargin, record.rightMargin, record.bottomMargin};
}

TEST(StandardPapers, HaveTheirNamesAndTheirUnitsById)
{
    // The ids whose sizes are metric, as ranges.
    const std::pair<int, int> kMetric[] = {{8, 13},  {15, 15}, {27, 36}, {42, 43}, {47, 47}, {55, 55},
                                           {57, 58}, {60, 70}, {76, 83}, {88, 89}, {93, 118}};
    std::set<int> metric;
    for (const auto& [first, last] : kMetric)
        for (int id = first; id <= last; ++id)
            metric.insert(id);
    for (std::uint16_t id = 0; id < kStandardPaperIdLimit; ++id)
        EXPECT_EQ(pvStandardPaper(id).isMillimeters, metric.contains(id)) << id;
    EXPECT_EQ(metric.size(), 70u);

    const std::pair<std::uint16_t, PvStringView> kNames[] = {
        {0, u""},
        {1, u"Letter"},
        {9, u"A4"},
        {38, u"6 3/4 Envelope"},
        {48, u"Reserved48"},
        {82, u"Double Japan Postcard Rotated"},
        {95, u"PRC 32K(Big)"},
        {108, u"PRC 32K(Big) Rotated"},
        {109, u"PRC Envelope #1 Rotated"},
        {118, u"PRC Envelope #10 Rotated"},
    };
    for (const auto& [id, name] : kNames)
        EXPECT_EQ(pvStandardPaper(id).name, name) << id;

    // A standard paper of kind 0 takes the standard name; one beyond the table the printer's.
    EXPECT_EQ(pvPsvCanonicalMediaName(9, PvPaperNameKind::Standard, u"x"), u"A4");
    EXPECT_EQ(pvPsvCanonicalMediaName(119, PvPaperNameKind::Standard, u"Poster"), u"Poster");
    EXPECT_EQ(pvPsvCanonicalMediaName(9, PvPaperNameKind::User, u"x"), u"USER9");
}

TEST_F(Printers, TheDevicesAreThePrintersThenThePdfDevice)
{
    PvArray<PvString> devices{u"None"};
    EXPECT_EQ(platform.getDeviceList(devices), PvResult::Ok);
    EXPECT_EQ(devices, (PvArray<PvString>{u"None", u"Office Laser", u"DWG To PDF.pc3"}));

    // When the printers cannot be listed, nothing is added, not even the PDF device.
    const std::pair<void (*)(FakePrinters&), PvResult> kFailures[] = {
        {[](FakePrinters& p) { p.failsListing = true; }, PvResult::ExtendedError},
        {[](FakePrinters& p) { p.runsOutOfMemory = true; }, PvResult::OutOfMemory},
    };
    for (const auto& [fail, expected] : kFailures) {
        FakePrinters failing;
        failing.printers = {officeLaser()};
        fail(failing);
        PvArray<PvString> none{u"None"};
        EXPECT_EQ(PvPlotSettingsValidatorPEImpl(failing).getDeviceList(none), expected);
        EXPECT_EQ(none, PvArray<PvString>{u"None"});
    }

    // This system has no print spooler.
    PvArray<PvString> system;
    EXPECT_EQ(PvPlotSettingsValidatorPEImpl().getDeviceList(system), PvResult::Ok);
    EXPECT_EQ(system, PvArray<PvString>{u"DWG To PDF.pc3"});
}

// A4 is a form of the printer, so it keeps its standard name; Letter is not, so it is "USER1". The user-defined
// paper has no margins; Letter is an inch paper by the standard table, and papers beyond it are metric.
TEST_F(Printers, APrintersPapersAreNamedByTheirIdsAndFormsAndMeasured)
{
    PvArray<PvPlotMediaRecord> media{PvPlotMediaRecord{.canonicalName = u"stale"}};
    ASSERT_EQ(platform.getMediaList(u"Office Laser", media, true), PvResult::Ok);
    ASSERT_EQ(media.size(), 4u) << "the printer's papers replace what was there";

    const struct {
        PvStringView canonical;
        PvStringView local;
        PvPlotMediaRecord::Units units;
        double width, height;
        std::array<double, 4> margins;
    } kExpected[] = {
        {u"A4", u"A4", PvPlotMediaRecord::Units::Millimeters, 210, 297, {5, 5, 7, 10}},
        {u"USER1",
         u"Letter",
         PvPlotMediaRecord::Units::Inches,
         8.5,
         11,
         {6.4 / 25.4, 6.4 / 25.4, 6.3 / 25.4, 6.3 / 25.4}},
        {u"USER256", u"Custom", PvPlotMediaRecord::Units::Millimeters, 100, 200, {0, 0, 0, 0}},
        {u"USER300", u"Banner", PvPlotMediaRecord::Units::Millimeters, 300, 900, {0, 0, 0, 10}},
    };
    for (std::size_t i = 0; i < std::size(kExpected); ++i) {
        const auto& expected = kExpected[i];
        const PvPlotMediaRecord& paper = media[i];
        SCOPED_TRACE(paper.localName.toUtf8());
        EXPECT_EQ(paper.canonicalName, expected.canonical);
        EXPECT_EQ(paper.localName, expected.local);
        EXPECT_EQ(paper.units, expected.units);
        EXPECT_NEAR(paper.width, expected.width, 1e-9);
        EXPECT_NEAR(paper.height, expected.height, 1e-9);
        for (int side = 0; side < 4; ++side)
            EXPECT_NEAR(marginsOf(paper)[side], expected.margins[side], 1e-9) << side;
    }

    // Without margins asked for, none is measured.
    ASSERT_EQ(platform.getMediaList(u"Office Laser", media, false), PvResult::Ok);
    for (const PvPlotMediaRecord& paper : media)
        EXPECT_EQ(marginsOf(paper), (std::array{-kInf, -kInf, -kInf, -kInf}));
}

TEST_F(Printers, PaperNamesAreCutAndFormsThatCannotBeListedChangeNoName)
{
    laser().papers = {{std::string(70, 'x'), 9, 2100, 2970}, {"Banner", 300, 3000, 9000}};
    laser().failsForms = true;
    PvArray<PvPlotMediaRecord> media;
    ASSERT_EQ(platform.getMediaList(u"Office Laser", media, false), PvResult::Ok);
    EXPECT_EQ(media[0].localName, PvString(std::u16string(64, u'x')));
    EXPECT_EQ(media[0].canonicalName, u"A4");
    EXPECT_EQ(media[1].canonicalName, u"Banner");
}

// Whatever fails, the caller's records stay as they were.
TEST_F(Printers, AMediaListFailsWhenThePrinterFailsAQuery)
{
    const std::pair<void (*)(PrinterDescription&), PvResult> kFailures[] = {
        {[](PrinterDescription& p) { p.name = "Elsewhere"; }, PvResult::InvalidInput},
        {[](PrinterDescription& p) { p.failsPort = true; }, PvResult::InvalidInput},
        {[](PrinterDescription& p) { p.failsPapers = true; }, PvResult::InvalidInput},
        {[](PrinterDescription& p) { p.pages.erase(1); }, PvResult::InvalidInput},
        {[](PrinterDescription& p) { p.pages[9].dotsPerInchX = 0; }, PvResult::InvalidInput},
        {[](PrinterDescription& p) { p.runsOutOfMemory = true; }, PvResult::OutOfMemory},
    };
    for (std::size_t i = 0; i < std::size(kFailures); ++i) {
        laser() = officeLaser();
        kFailures[i].first(laser());
        PvArray<PvPlotMediaRecord> media{PvPlotMediaRecord{.canonicalName = u"kept"}};
        EXPECT_EQ(platform.getMediaList(u"Office Laser", media, true), kFailures[i].second) << i;
        ASSERT_EQ(media.size(), 1u) << i;
        EXPECT_EQ(media[0].canonicalName, u"kept") << i;
    }
}

TEST_F(Printers, OnePapersMarginsAreMeasuredByItsExactName)
{
    PvPlotMediaRecord letter{.localName = u"Letter", .units = PvPlotMediaRecord::Units::Inches};
    EXPECT_EQ(platform.getMediaMargins(u"Office Laser", letter), PvResult::Ok);
    EXPECT_NEAR(letter.leftMargin, 6.4 / 25.4, 1e-9);
    EXPECT_NEAR(letter.bottomMargin, 6.3 / 25.4, 1e-9);
    PvPlotMediaRecord a4{.localName = u"A4", .units = PvPlotMediaRecord::Units::Millimeters};
    EXPECT_EQ(platform.getMediaMargins(u"Office Laser", a4), PvResult::Ok);
    EXPECT_EQ(marginsOf(a4), (std::array{5.0, 5.0, 7.0, 10.0}));

    // A name in another letter case, or a paper that the printer cannot measure, leaves the margins unmeasured.
    laser().pages.erase(1);
    for (PvStringView name : {u"a4", u"Letter"}) {
        PvPlotMediaRecord paper{.localName = PvString(name), .leftMargin = 1, .topMargin = 1};
        EXPECT_EQ(platform.getMediaMargins(u"Office Laser", paper), PvResult::InvalidInput);
        EXPECT_EQ(marginsOf(paper), (std::array{-kInf, -kInf, -kInf, -kInf}));
    }

    // No printer of that name, the PDF device's among them: the record is not touched.
    for (PvStringView device : {u"Elsewhere", u"DWG To PDF.pc3"}) {
        PvPlotMediaRecord kept = a4;
        EXPECT_EQ(platform.getMediaMargins(device, kept), PvResult::InvalidInput);
        EXPECT_EQ(marginsOf(kept), marginsOf(a4));
    }
}

TEST_F(Printers, ThePrintersDefaultMediaIsTheFormOfItsDefaultSettings)
{
    PvString media = u"stale";
    EXPECT_EQ(platform.getDefaultMedia(u"Office Laser", media), PvResult::Ok);
    EXPECT_EQ(media, u"A4");

    const std::pair<void (*)(PrinterDescription&), PvStringView> kFailures[] = {
        {[](PrinterDescription& p) { p.failsDefaultForm = true; }, u"a failing query"},
        {[](PrinterDescription& p) { p.failsPort = true; }, u"a port that cannot be read"},
        {[](PrinterDescription& p) { p.name = "Elsewhere"; }, u"no such printer"},
    };
    for (const auto& [fail, what] : kFailures) {
        fail(laser());
        media = u"stale";
        EXPECT_EQ(platform.getDefaultMedia(u"Office Laser", media), PvResult::InvalidInput) << PvString(what).toUtf8();
        EXPECT_TRUE(media.isEmpty());
    }
}

/// The host's validator with the fake printers as its platform's.
class ValidatorOnPrinters : public testing::Test
{
protected:
    ValidatorOnPrinters()
    {
        printers.printers = {officeLaser()};
        database->initialize();
        validator.deviceList();
        previous = PvDbPlotSettingsValidator::classDescriptor()->addExtension(
            PvDbPlotSettingsValidatorPE::classDescriptor(), pvCreate<PvPlotSettingsValidatorPEImpl>(printers));
    }
    ~ValidatorOnPrinters() override
    {
        PvDbPlotSettingsValidator::classDescriptor()->addExtension(PvDbPlotSettingsValidatorPE::classDescriptor(),
                                                                   previous);
    }

    PvDbLayoutPtr model()
    {
        return pvDbFindLayoutNamed(*database, u"Model").safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    const PvDbPlotSettingsValidator& validator = host.service<PvDbPlotSettingsValidator>();
    FakePrinters printers;
    PvSmartPtr<PvRxObject> previous;
};

// The papers come without margins, and the one that is chosen is measured: A4, the default form, in millimetres.
TEST_F(ValidatorOnPrinters, APrinterTakesItsDefaultPaperWithItsMeasuredMargins)
{
    EXPECT_EQ(validator.deviceList(),
              (PvArray<PvString>{u"None", u"DWF6 ePlot.pc3", u"Office Laser", u"DWG To PDF.pc3"}));
    const auto layout = model();
    ASSERT_EQ(validator.setPlotCfgName(*layout, u"Office Laser"), PvResult::Ok);
    EXPECT_EQ(layout->getCanonicalMediaName(), u"A4");
    EXPECT_EQ(validator.mediaNameList(*layout), (PvArray<PvString>{u"A4", u"USER1", u"USER256", u"USER300"}));
    EXPECT_EQ(layout->getPlotPaperSize(), (PvPaperSize{210, 297}));
    EXPECT_EQ(layout->getPlotPaperMargins(), (PvPaperMargins{5, 10, 7, 5}));
    EXPECT_EQ(printers.openCount, 0);

    // Letter cannot be measured now, so it is refused and A4 stays.
    printers.printers[0].pages.erase(1);
    EXPECT_EQ(validator.setCanonicalMediaName(*layout, u"USER1"), PvResult::InvalidInput);
    EXPECT_EQ(layout->getCanonicalMediaName(), u"A4");
    // Of the papers that can be measured, USER256's whole sheet is nearest to 100 by 200 printable millimetres.
    EXPECT_EQ(validator.setClosestMediaName(*layout, {100, 200}, PvPlotPaperUnits::Millimeters, true), PvResult::Ok);
    EXPECT_EQ(layout->getCanonicalMediaName(), u"USER256");
}

// Without a default form that the printer has, the first of its papers.
TEST_F(ValidatorOnPrinters, APrinterWithoutADefaultFormTakesItsFirstPaper)
{
    const std::pair<std::string, PvStringView> kCases[] = {{"Letter", u"USER1"}, {"", u"A4"}, {"Tabloid", u"A4"}};
    for (const auto& [form, expected] : kCases) {
        printers.printers[0].defaultForm = form;
        const auto layout = model();
        layout->editPageSetup().preferredMediaName.clear();
        ASSERT_EQ(validator.setPlotCfgName(*layout, u"Office Laser"), PvResult::Ok) << form;
        EXPECT_EQ(layout->getCanonicalMediaName(), expected) << form;
    }
}

} // namespace
