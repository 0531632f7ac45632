#include "kernel/db/entities/lights/PvDbLight.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <numbers>
#include <tuple>

namespace {

/// Everything that files keep of a light, its photometric record included.
auto filed(const PvDbLight& light)
{
    return std::tuple(light.name(), light.lightType(), light.isOn(), light.isPlottable(), light.lightColor().color(),
                      light.intensity(), light.position(), light.targetLocation(), light.attenuation(),
                      light.hotspotAngle(), light.falloffAngle(), light.shadow(), light.hasPhotometricData(),
                      light.physicalIntensityMethod(), light.physicalIntensity(), light.lampColorType(),
                      light.lampColorPreset(), light.webFile(), light.hasTarget(), light.glyphDisplay());
}

std::vector<PvSmartPtr<PvDbLight>> lightsOf(const PvDbDatabase& drawing)
{
    std::vector<PvSmartPtr<PvDbLight>> lights;
    const auto model = drawing.getModelSpaceId().openObject<PvDbBlockTableRecord>();
    for (const auto& light : model->entities<PvDbLight>())
        lights.push_back(light);
    return lights;
}

TEST(Light, TwinsReadTheSameLightsFromDwgAndDxf)
{
    const RunningKernel kernel;
    int compared = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        for (const RecordingHost* host : {&pair.dwgHost, &pair.dxfHost})
            for (const std::string& warning : host->warnings)
                EXPECT_EQ(warning.find("AcDbLight"), std::string::npos) << pair.dwgPath << ": " << warning;
        const auto fromDwg = lightsOf(*pair.fromDwg);
        const auto fromDxf = lightsOf(*pair.fromDxf);
        // DXF files before the 2000 format leave lights out.
        if (pair.version < "AC1015")
            return;
        ASSERT_EQ(fromDwg.size(), fromDxf.size()) << pair.dwgPath;
        for (std::size_t i = 0; i < fromDwg.size(); ++i) {
            EXPECT_EQ(filed(*fromDwg[i]), filed(*fromDxf[i])) << pair.dwgPath;
            EXPECT_TRUE(fromDwg[i]->hasPhotometricData()) << "the record goes into the light";
            EXPECT_TRUE(fromDwg[i]->extensionDictionary().isNull()) << "a dictionary that held only the record goes";
            ++compared;
        }
    });
    EXPECT_GT(compared, 0);
}

class LightDxf : public testing::Test, public DxfLoad
{
protected:
    /// The one entity of a file whose ENTITIES section holds the groups.
    PvDbEntityPtr loadEntity(const std::string& groups)
    {
        database = pvCreate<PvDbDatabase>(&host);
        host.warnings.clear();
        const std::string classes = "0|SECTION|2|CLASSES|0|CLASS|1|LIGHT|2|AcDbLight|3|SCENEOE|90|1025|280|0|281|1|"
                                    "0|ENDSEC|";
        EXPECT_EQ(load(newerFile(classes + "0|SECTION|2|ENTITIES|0|LIGHT|5|80|8|0|" + groups + "0|ENDSEC|",
                                 "9|$ACADVER|1|AC1021|")),
                  PvResult::Ok);
        return database->getObjectId(PvDbHandle(0x80)).openObject<PvDbEntity>();
    }
};

TEST_F(LightDxf, GroupsWithoutTheLightsSubclassStayAProxyOfThemWithAWarning)
{
    const PvDbEntityPtr entity = loadEntity("100|AcDbEntity|90|1|1|Lamp|70|2|");
    ASSERT_TRUE(entity);
    EXPECT_TRUE(entity->isKindOf<PvDbProxyEntity>());
    EXPECT_EQ(host.warnings.size(), 1u);

    const PvDbEntityPtr cut = loadEntity("100|AcDbEntity|100|AcDbLight|90|1|295|0|290|0|70|1|40|100|");
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->isKindOf<PvDbProxyEntity>()) << "a photometric block cut short";
}

TEST_F(LightDxf, TheGroupsOfTheSubclassComeInAnyOrderAndAbsentLimitsAreTheDefaults)
{
    const PvDbEntityPtr entity =
        loadEntity("100|AcDbEntity|100|AcDbLight|90|1|70|2|1|Lamp|10|1|20|2|30|3|91|100|50|30|");
    const auto* light = pvCast<PvDbLight>(entity.get());
    ASSERT_TRUE(light);
    EXPECT_EQ(light->name(), u"Lamp");
    EXPECT_EQ(light->lightType(), PvDbLight::Type::Point);
    EXPECT_EQ(light->position(), PvGePoint3d(1, 2, 3));
    EXPECT_EQ(light->shadow().mapSize, 256) << "100 is no power of two";
    EXPECT_DOUBLE_EQ(light->hotspotAngle(), std::numbers::pi / 6);
    EXPECT_EQ(light->attenuation().startLimit, 1.0);
    EXPECT_EQ(light->attenuation().endLimit, 10.0);
}

TEST_F(LightDxf, TheColourWordOfThe2000FormatIsTakenAndOneOfNoMethodKeepsTheDefault)
{
    const PvDbEntityPtr first = loadEntity("100|AcDbEntity|100|AcDbLight|90|1|290|1|90|-1023410171|");
    const auto* blue = pvCast<PvDbLight>(first.get());
    ASSERT_TRUE(blue);
    EXPECT_EQ(blue->lightColor().colorIndex(), 5);

    const PvDbEntityPtr second = loadEntity("100|AcDbEntity|100|AcDbLight|90|1|290|1|90|-16777216|");
    const auto* kept = pvCast<PvDbLight>(second.get());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->lightColor().color(), PvCmColor::fromRGB(255, 255, 255).color());
}

/// Files keep the photometric values in a record of the light's extension dictionary, and older formats keep the light
/// in DWG only, marked by the version that saved it.
TEST(LightSaving, FilesKeepThePhotometryInARecordAndOlderFormatsTheLightOnlyInDwg)
{
    TestDatabase drawing;
    drawing.database->initialize();
    drawing.database->file().isLoading = true;
    const struct {
        PvDbFileType format;
        DwgVersion version;
        bool isErased;
        bool isStamped;
    } cases[] = {
        {PvDbFileType::Dwg, DwgVersion::R2007, false, false}, {PvDbFileType::Dwg, DwgVersion::R2004, false, true},
        {PvDbFileType::Dwg, DwgVersion::R14, false, true},    {PvDbFileType::Dxf, DwgVersion::R14, true, false},
        {PvDbFileType::Dxf, DwgVersion::R2000, false, true},  {PvDbFileType::Dwg, DwgVersion::R12, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        const auto light = pvCreate<PvDbLight>();
        drawing.database->getModelSpaceId()
            .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
            ->appendEntity(light);
        const PvDbObjectId id = light->objectId();
        light->setPhysicalIntensity(PvDbLight::IntensityMethod::Lumen, 800);
        light->setWebFile(u"lamp.ies");
        light->decomposeForSave({c.format, c.version});
        EXPECT_EQ(id.isErased(), c.isErased);
        if (c.isErased)
            continue;
        const auto record = light->findXrecord(PvDbLight::kPhotometricRecord);
        ASSERT_TRUE(record);
        const std::vector<std::string> items = groupsIn(record->resBufChain());
        EXPECT_EQ(items.front(), "300=lamp.ies");
        EXPECT_EQ(items[1], "70=1");
        const std::vector<std::string> acad = groupsIn(light->xData(u"ACAD"));
        EXPECT_EQ(std::count(acad.begin(), acad.end(), "1000=AcDbSavedByObjectVersion"), c.isStamped ? 1 : 0);

        const auto loaded = pvCreate<PvDbLight>();
        drawing.database->addPvDbObject(loaded.get());
        loaded->createXrecord(PvDbLight::kPhotometricRecord)->setFromResBufChain(record->resBufChain());
        if (c.isStamped)
            loaded->setXData(light->xData(u"ACAD"));
        loaded->composeForLoad({c.format, c.version});
        EXPECT_TRUE(loaded->hasPhotometricData());
        EXPECT_EQ(loaded->physicalIntensity(), 800.0);
        EXPECT_EQ(loaded->webFile(), u"lamp.ies");
        EXPECT_TRUE(loaded->extensionDictionary().isNull()) << "the record goes into the light";
        const std::vector<std::string> kept = groupsIn(loaded->xData(u"ACAD"));
        EXPECT_EQ(std::count(kept.begin(), kept.end(), "1000=AcDbSavedByObjectVersion"), 0);
    }
}

TEST(LightShadow, TakesOnlyAMapSizeThatIsAPowerOfTwoFrom64To4096)
{
    for (const int size : {64, 128, 256, 512, 1024, 2048, 4096}) {
        PvGiShadowSettings shadow;
        EXPECT_TRUE(shadow.setMapSize(size)) << size;
        EXPECT_EQ(shadow.mapSize, size);
    }
    for (const int size : {0, 32, 96, 8192, 1000, -64}) {
        PvGiShadowSettings shadow;
        EXPECT_FALSE(shadow.setMapSize(size)) << size;
        EXPECT_EQ(shadow.mapSize, 256) << size;
    }
}

TEST(LightPhotometry, CandelaFollowsTheMethodAndTheLightsCone)
{
    const RunningKernel kernel;
    const auto light = pvCreate<PvDbLight>();
    const double flux = 4 * std::numbers::pi * 100;
    light->setLightType(PvDbLight::Type::Point);
    light->setPhysicalIntensity(PvDbLight::IntensityMethod::Lumen, flux);
    EXPECT_NEAR(light->candelaIntensity(), 100.0, 1e-9);
    light->setLightType(PvDbLight::Type::Distant);
    EXPECT_NEAR(light->candelaIntensity(), 200.0, 1e-9);
    light->setPhysicalIntensity(PvDbLight::IntensityMethod::Illuminance, 10, 2000);
    EXPECT_NEAR(light->candelaIntensity(), 40.0, 1e-9);
    light->setPhysicalIntensity(PvDbLight::IntensityMethod::Candela, 1500);
    EXPECT_EQ(light->candelaIntensity(), 1500.0);
}

TEST(LightPhotometry, ColourTemperaturesFollowTheSplineOverTheTable)
{
    const PvGiRealRgb first = pvLampColorOfTemperature(1000);
    EXPECT_EQ(pvLampColorOfTemperature(500), first);
    EXPECT_DOUBLE_EQ(first.green, (5 * 0.75 + 0.76386) / 6) << "not the first row itself";
    const PvGiRealRgb last{0.853613, 0.879406, 1.0};
    EXPECT_EQ(pvLampColorOfTemperature(20000), last);
    EXPECT_EQ(pvLampColorOfTemperature(25000), last);
    EXPECT_EQ(pvLampColorOfPreset(15), (PvGiRealRgb{0, 0, 0}));
    EXPECT_EQ(pvLampColorOfPreset(-1), (PvGiRealRgb{0, 0, 0}));
    EXPECT_EQ(pvLampColorOfPreset(4), (PvGiRealRgb{0.975703, 1.0, 0.975703}));
}

TEST(LightTraits, EachKindFillsItsTraitsAndAnotherKindIsRefused)
{
    const RunningKernel kernel;
    const auto light = pvCreate<PvDbLight>();
    light->setPosition({1, 2, 3});
    light->setTargetLocation({1, 2, 0});

    PvGiSpotLightTraits spot;
    const PvGiAttributes flags = light->setAttributes(&spot);
    EXPECT_TRUE(flags.has(PvGiAttribute::RegenTypeDependent));
    EXPECT_EQ(spot.position(), PvGePoint3d(1, 2, 3));
    EXPECT_EQ(spot.target(), PvGePoint3d(1, 2, 0));
    EXPECT_DOUBLE_EQ(spot.falloff(), 5 * std::numbers::pi / 18);

    light->setLightType(PvDbLight::Type::Distant);
    PvGiDistantLightTraits2 distant;
    light->setPhysicalIntensity(PvDbLight::IntensityMethod::Candela, 900);
    light->setAttributes(&distant);
    EXPECT_EQ(distant.direction(), PvGeVector3d(0, 0, -3));
    EXPECT_FALSE(distant.isSunlight());
    EXPECT_EQ(distant.photometricIntensity(), 900.0);

    PvGiPointLightTraits point;
    EXPECT_EQ(errorOf([&] { light->setAttributes(&point); }), PvResult::NotThatKindOfClass);
}

TEST(LightTransform, ScalingScalesLimitsAndShapeButNotTheCone)
{
    const RunningKernel kernel;
    const auto light = pvCreate<PvDbLight>();
    PvGiShadowSettings shadow;
    shadow.shapeRadius = 3;
    light->setShadow(shadow);
    ASSERT_EQ(light->transformBy(PvGeMatrix3d::scaling(2)), PvResult::Ok);
    EXPECT_EQ(light->attenuation().startLimit, 2.0);
    EXPECT_EQ(light->attenuation().endLimit, 20.0);
    EXPECT_EQ(light->shadow().shapeRadius, 6.0);
    EXPECT_DOUBLE_EQ(light->falloffAngle(), 5 * std::numbers::pi / 18);
    EXPECT_EQ(light->targetLocation(), PvGePoint3d(2, 2, 2));
}

/// Counts what a glyph draws, in a view of one pixel per unit, for a screen or a plot.
class GlyphCount : public PvGiNullDraw, public PvGiViewport, public PvGiContext
{
public:
    explicit GlyphCount(bool isPlot, PvDbDatabase* drawing) : m_isPlot(isPlot), m_drawing(drawing)
    {
        setGiContext(this);
    }

    const PvGiViewport& viewport() const override { return *this; }
    PvGeVector2d getNumPixelsInUnitSquare(const PvGePoint3d&, bool) const override { return {1, 1}; }
    bool isPlotGeneration() const override { return m_isPlot; }
    PvRxObject* database() const override { return m_drawing; }
    void polyline(std::span<const PvGePoint3d>, const PvGeVector3d*, PvGiMarker) override { drawn(); }
    void circle(const PvGePoint3d&, double, const PvGeVector3d&) override { drawn(); }
    void circularArc(const PvGePoint3d&, const PvGePoint3d&, const PvGePoint3d&, PvGiArcType) override { drawn(); }

    /// The parts drawn in that colour.
    int partsIn(int red, int green, int blue) const
    {
        return static_cast<int>(std::count(colors.begin(), colors.end(), PvCmEntityColor(red, green, blue)));
    }

    int parts = 0;
    std::vector<PvCmEntityColor> colors;

private:
    void drawn()
    {
        ++parts;
        colors.push_back(subEntityTraits().trueColor());
    }

    bool m_isPlot;
    PvDbDatabase* m_drawing;
};

TEST(LightGlyph, ShowsAsTheGlyphDisplayTheDrawingAndThePlottableFlagSay)
{
    TestDatabase drawing;
    const TemporaryFolder folder;
    // A single horizontal angle: 16 meridians of three vertical angles.
    const std::string web = folder
                                .write("lamp.ies", "IESNA:LM-63-1995\nTILT=NONE\n1 1000 1 3 1 1 1 0 0 0\n1 1 100\n"
                                                   "0 45 90\n0\n100 50 10\n")
                                .string();
    struct Case {
        PvDbLight::Type type;
        const char* webFile;
        PvDbLight::GlyphDisplay display;
        int lightGlyphDisplay;
        bool plottable;
        bool isPlot;
        int parts;
    };
    using enum PvDbLight::Type;
    using Display = PvDbLight::GlyphDisplay;
    const Case cases[] = {
        {Point, "", Display::FollowDrawing, 1, false, false, 4}, // a cross and a circle
        {Point, "", Display::FollowDrawing, 0, false, false, 0},
        {Point, "", Display::Always, 0, false, false, 4},
        {Point, "", Display::FollowDrawing, 1, false, true, 0}, // plots show only plottable lights
        {Point, "", Display::FollowDrawing, 1, true, true, 4},
        {Point, "", Display::OnlyInPlots, 1, true, false, 0},
        {Point, "", Display::OnlyInPlots, 1, true, true, 4},
        {Spot, "", Display::FollowDrawing, 1, false, false, 9}, // five circles and four side lines
        {Distant, "", Display::Always, 1, true, true, 0},
        {Web, "missing.ies", Display::FollowDrawing, 1, false, false, 7}, // the wire sphere
        {Web, web.c_str(), Display::FollowDrawing, 1, false, false, 16 * 3 * 3 - 16 * 2},
        {Web, web.c_str(), Display::FollowDrawing, 1, false, true, 0},
    };
    for (const Case& c : cases) {
        const auto light = pvCreate<PvDbLight>();
        light->setLightType(c.type);
        light->setWebFile(PvString::fromUtf8(c.webFile));
        light->setGlyphDisplay(c.display);
        light->setPlottable(c.plottable);
        drawing.database->header().setLIGHTGLYPHDISPLAY(static_cast<std::int8_t>(c.lightGlyphDisplay));
        drawing.database->addPvDbObject(light.get());
        GlyphCount draw(c.isPlot, drawing.database.get());
        EXPECT_FALSE(light->worldDraw(draw)) << "the glyph needs the viewport";
        light->viewportDraw(draw);
        EXPECT_EQ(draw.parts, c.parts) << int(c.type) << " " << int(c.display) << " " << c.isPlot;
    }
}

TEST(LightGlyph, AHighlightedLightAddsItsTargetLineConesAndLimitsAsTheLightingUnitsSay)
{
    TestDatabase drawing;
    using enum PvDbLight::Type;
    constexpr int kGeneric = 0;
    constexpr int kPhotometric = 2;
    struct Case {
        const char* what;
        PvDbLight::Type type;
        int units;
        bool useLimits;
        PvDbLight::IntensityMethod method;
        bool highlighted;
        int parts;
        int falloffParts;
        int hotspotParts;
        int startLimitParts;
        int endLimitParts;
        int illuminanceParts;
    };
    using Method = PvDbLight::IntensityMethod;
    const Case cases[] = {
        // The body, the falloff circle and sides, the hotspot circle and sides, and the axis line.
        {"spot", Spot, kPhotometric, false, Method::Candela, true, 9 + 3 + 4, 3, 4, 0, 0, 0},
        // Each cap: its rim and two arcs.
        {"spot within limits", Spot, kGeneric, true, Method::Candela, true, 16 + 6, 3, 4, 3, 3, 0},
        {"spot to its illuminance distance", Spot, kPhotometric, false, Method::Illuminance, true, 16 + 3, 3, 4, 0, 0,
         3},
        {"point within limits", Point, kGeneric, true, Method::Candela, true, 4 + 4, 0, 0, 2, 2, 0},
        {"point limits under photometric units", Point, kPhotometric, true, Method::Illuminance, true, 4 + 2, 0, 0, 0,
         0, 2},
        {"point with nothing to add", Point, kPhotometric, true, Method::Candela, false, 4, 0, 0, 0, 0, 0},
        {"distant", Distant, kGeneric, true, Method::Candela, false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawing.database->header().setLIGHTINGUNITS(static_cast<std::int16_t>(c.units));
        const auto light = pvCreate<PvDbLight>();
        light->setLightType(c.type);
        light->setGlyphDisplay(PvDbLight::GlyphDisplay::Always);
        PvGiAttenuationSettings attenuation;
        attenuation.useLimits = c.useLimits;
        light->setAttenuation(attenuation);
        light->setPhysicalIntensity(c.method, 100, 5);
        drawing.database->addPvDbObject(light.get());
        light->highlight(true);
        EXPECT_EQ(light->isHighlighted(), c.highlighted);
        GlyphCount draw(false, drawing.database.get());
        light->viewportDraw(draw);
        EXPECT_EQ(draw.parts, c.parts);
        EXPECT_EQ(draw.partsIn(255, 87, 0), c.falloffParts);
        EXPECT_EQ(draw.partsIn(255, 255, 157), c.hotspotParts);
        EXPECT_EQ(draw.partsIn(179, 226, 242), c.startLimitParts);
        EXPECT_EQ(draw.partsIn(52, 112, 171), c.endLimitParts);
        EXPECT_EQ(draw.partsIn(53, 112, 117), c.illuminanceParts);
    }
}

TEST(LightGlyph, APointLightAimedAtItsTargetDrawsTheTargetLineUntilUnhighlightedOrErased)
{
    TestDatabase drawing;
    const auto light = pvCreate<PvDbLight>();
    light->setLightType(PvDbLight::Type::Point);
    light->setGlyphDisplay(PvDbLight::GlyphDisplay::Always);
    light->setHasTarget(true);
    drawing.database->addPvDbObject(light.get());
    const auto partsDrawn = [&] {
        GlyphCount draw(false, drawing.database.get());
        light->viewportDraw(draw);
        return std::pair(draw.parts, draw.partsIn(250, 125, 0));
    };
    light->highlight(true);
    EXPECT_EQ(partsDrawn(), std::pair(5, 1));
    light->highlight(false);
    EXPECT_EQ(partsDrawn(), std::pair(4, 0));
    light->highlight(true);
    ASSERT_EQ(light->erase(), PvResult::Ok);
    EXPECT_FALSE(light->isHighlighted());
}

} // namespace
