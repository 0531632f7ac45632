#include "kernel/gi/linetypes/PvGiLinetypeRedir.h"
#include "kernel/gi/traits/PvGiLinetypeTraits.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

namespace {

/// A linetype with dashes, or one that only a DGN linetyper can draw.
struct TestLinetype : TestDrawable {
    bool isDgn = false;

    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (isDgn)
            return PvGiAttribute::LinetypeDgn;
        if (auto* traits = pvGiTraitsCast<PvGiLinetypeTraits>(target))
            traits->linetype.dashes() = {{.length = 0.5}, {.length = -0.5}};
        return {};
    }
};

/// Keeps what it was told, and takes everything into `received` while a line style is current.
class FakeDgLinetyper final : public PvGiDgLinetyper
{
    PV_DECLARE_CLASS(FakeDgLinetyper, PvGiDgLinetyper);

    PvGiAttributes setLinetype(PvDbStub*, double, double minPatternLength) override
    {
        ++linetypesSet;
        finestPattern = minPatternLength;
        return PvGiAttribute::LinetypeDgn;
    }
    void clearCache() override { ++cacheClears; }
    void enableCache() override { cache = true; }
    void disableCache() override { cache = false; }
    bool isCacheEnabled() const override { return cache; }
    void enable(bool on) override { enabled = on; }
    bool isEnabled() const override { return enabled; }
    bool isDashing() const override { return enabled; }
    void setAnalyticCircles(bool on) override { analytic = on; }
    bool analyticCircles() const override { return analytic; }
    void setAnalyticCurves(bool on) override { curves = on; }
    bool analyticCurves() const override { return curves; }
    void setDrawContext(PvGiConveyorContext* draw) override { context = draw; }
    void setDeviation(const PvGiDeviation&) override {}
    void setDeviation(const PvGiDeviationTable& table) override { deviations = table; }
    PvGiConveyorGeometry& activeGeometry() override { return enabled ? received : destGeometry(); }
    PvGiDrawableTraits& dgLinetypeTraits() override { return traits; }

    bool enabled = true;
    bool analytic = false;
    bool curves = false;
    bool cache = false;
    int linetypesSet = 0;
    int cacheClears = 0;
    double finestPattern = 0;
    PvGiConveyorContext* context = nullptr;
    std::optional<PvGiDeviationTable> deviations;
    RecordingGeometry received;
    PvGiDrawableTraits traits;
};

PV_DEFINE_CLASS(FakeDgLinetyper, .name = PvGiDgLinetyper::kClassName);

class LinetypeRedir : public testing::Test
{
protected:
    LinetypeRedir()
    {
        vectorizer.setGiContext(&context);
        stage.setDrawContext(&vectorizer);
        stage.setDeviation(kDeviations);
        stage.setDestGeometry(output);
        stage.addSourceNode(entry);
        dgn.isDgn = true;
    }

    void registerDgnClass()
    {
        pvClassDictionary().add(FakeDgLinetyper::classDescriptor());
        m_registered = true;
    }
    ~LinetypeRedir() override
    {
        if (m_registered)
            pvClassDictionary().remove(FakeDgLinetyper::classDescriptor());
    }

    FakeDgLinetyper& made() { return *static_cast<FakeDgLinetyper*>(stage.dgLinetyper()); }
    void drawLine() { entry.destGeometry().polylineProc(std::array{PvGePoint3d(0, 0, 0), PvGePoint3d(4, 0, 0)}); }

    static constexpr PvGiDeviationTable kDeviations{1e-5, 1e-5, 1e-5, 1e-5, 1e-5};
    TestContext context;
    TestLinetype dashed;
    TestLinetype dgn;
    PvGiBaseVectorizer vectorizer;
    RecordingGeometry output;
    PvGiConveyorOutput entry;
    PvGiLinetypeRedir stage;

private:
    bool m_registered = false;
};

TEST_F(LinetypeRedir, OrdinaryLinetypesNeverMakeTheDgnLinetyper)
{
    stage.setLinetype(dashed.id(), 1);
    drawLine();

    EXPECT_EQ(stage.linetyperMode(), PvGiLinetypeRedir::Mode::Ordinary);
    EXPECT_EQ(stage.dgLinetyper(), nullptr);
    EXPECT_EQ(output.primitives.size(), 5u) << "the ordinary linetyper dashes";
    EXPECT_PV_ERROR(stage.dgLinetypeTraits(), PvResult::NullObjectPointer);
}

TEST_F(LinetypeRedir, AnIdleStageLetsGeometryPass)
{
    stage.setLinetype(nullptr, 1);
    EXPECT_EQ(&entry.destGeometry(), &output);
}

TEST_F(LinetypeRedir, TheFirstDgnLinetypeMakesTheDgnLinetyperWithTheOrdinarySettings)
{
    registerDgnClass();
    stage.enable(false);
    stage.setAnalyticCircles(true);
    stage.setAnalyticCurves(true);
    stage.enable(true);
    stage.enableCache();

    EXPECT_TRUE(stage.setLinetype(dgn.id(), 1).has(PvGiAttribute::LinetypeDgn));
    ASSERT_NE(stage.dgLinetyper(), nullptr);
    EXPECT_EQ(stage.linetyperMode(), PvGiLinetypeRedir::Mode::Dgn);
    EXPECT_EQ(made().linetypesSet, 1);
    EXPECT_TRUE(made().analytic);
    EXPECT_TRUE(made().curves);
    EXPECT_TRUE(made().cache);
    EXPECT_TRUE(made().enabled);
    EXPECT_EQ(made().context, &vectorizer);
    EXPECT_EQ(made().deviations, kDeviations);
    EXPECT_EQ(&made().destGeometry(), &output);
    EXPECT_EQ(&stage.dgLinetypeTraits(), &made().traits);

    drawLine();
    EXPECT_EQ(made().received.primitives.size(), 1u) << "the source draws into the DGN linetyper";
    EXPECT_TRUE(output.primitives.empty());

    stage.setLinetype(dashed.id(), 1);
    drawLine();
    EXPECT_EQ(stage.linetyperMode(), PvGiLinetypeRedir::Mode::Ordinary);
    EXPECT_EQ(output.primitives.size(), 5u) << "the next ordinary linetype switches back";
    EXPECT_EQ(made().received.primitives.size(), 1u);
}

/// A DGN line style is as fine as the screen shows it along the direction that shows it longest: in a space that the
/// screen shows four times as long as it is, a quarter of the length that it would be.
TEST_F(LinetypeRedir, TheDgnLinetyperJudgesAPatternByTheDirectionThatShowsItLongest)
{
    registerDgnClass();
    stage.setScreenStretch(PvGiScreenStretch(PvGeMatrix3d::scaling(PvGeScale3d{4, 0.5, 1})));
    stage.setLinetype(dgn.id(), 1, 2);
    EXPECT_DOUBLE_EQ(made().finestPattern, 0.5);
}

TEST_F(LinetypeRedir, SettingsReachBothLinetypers)
{
    registerDgnClass();
    stage.setLinetype(dgn.id(), 1);
    stage.setLinetype(dashed.id(), 1);

    stage.enable(false);
    EXPECT_FALSE(made().enabled);
    EXPECT_FALSE(stage.isEnabled());
    EXPECT_EQ(&entry.destGeometry(), &output) << "a disabled stage costs nothing";
    stage.enable(true);
    EXPECT_TRUE(made().enabled);
    stage.clearCache();
    EXPECT_EQ(made().cacheClears, 1);
    stage.setAnalyticCircles(true);
    EXPECT_TRUE(made().analytic);
    stage.setAnalyticCurves(true);
    EXPECT_TRUE(made().curves);
    EXPECT_TRUE(stage.analyticCurves());
    stage.enableCache();
    EXPECT_TRUE(made().cache);
    EXPECT_TRUE(stage.isCacheEnabled());
    stage.disableCache();
    EXPECT_FALSE(made().cache);
}

TEST_F(LinetypeRedir, ADgnLinetypeWithoutItsClassFails)
{
    EXPECT_PV_ERROR(stage.setLinetype(dgn.id(), 1), PvResult::NotInitializedYet);
}

TEST_F(LinetypeRedir, SwitchingToTheModeInForceChangesNothing)
{
    stage.switchLinetyper(PvGiLinetypeRedir::Mode::Ordinary);
    EXPECT_EQ(stage.dgLinetyper(), nullptr);
    registerDgnClass();
    stage.switchLinetyper(PvGiLinetypeRedir::Mode::Dgn);
    PvGiDgLinetyper* first = stage.dgLinetyper();
    stage.switchLinetyper(PvGiLinetypeRedir::Mode::Ordinary);
    stage.switchLinetyper(PvGiLinetypeRedir::Mode::Dgn);
    EXPECT_EQ(stage.dgLinetyper(), first) << "made once";
}

} // namespace
