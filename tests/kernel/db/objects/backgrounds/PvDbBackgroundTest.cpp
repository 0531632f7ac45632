#include "kernel/db/objects/backgrounds/PvDbBackground.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/PvDbSun.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gtest/gtest.h>

namespace {

/// A file whose OBJECTS section holds one background, of the class that its CLASSES section names.
class BackgroundDxf : public testing::Test, public DxfLoad
{
protected:
    PvDbObjectPtr load(const std::string& dxfName, const std::string& className, const std::string& groups)
    {
        database = pvCreate<PvDbDatabase>(&host);
        host.warnings.clear();
        const std::string classes =
            "0|SECTION|2|CLASSES|0|CLASS|1|" + dxfName + "|2|" + className + "|3|SCENEOE|90|4095|280|0|281|0|0|ENDSEC|";
        EXPECT_EQ(DxfLoad::load(newerFile(classes + "0|SECTION|2|OBJECTS|0|DICTIONARY|5|C|0|" + dxfName + "|5|80|" +
                                              groups + "0|ENDSEC|",
                                          "9|$ACADVER|1|AC1021|")),
                  PvResult::Ok);
        return database->getObjectId(PvDbHandle(0x80)).openObject<PvDbObject>();
    }
};

TEST_F(BackgroundDxf, GroupsOutOfOrderKeepWhatCameBeforeThemWithAWarning)
{
    const PvDbObjectPtr object = load("GRADIENT_BACKGROUND", "AcDbGradientBackground",
                                      "100|AcDbBackground|100|AcDbGradientBackground|90|-1023475457|91|-1040122112|"
                                      "92|-1040187137|141|0.5|");
    const auto* gradient = pvCast<PvDbGradientBackground>(object.get());
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->background().colorTop, PvCmEntityColor(255, 0, 255));
    EXPECT_EQ(gradient->background().colorBottom, PvCmEntityColor(0, 0, 255));
    EXPECT_EQ(gradient->background().height, 0.0);
    EXPECT_EQ(host.warnings.size(), 1u);
}

TEST_F(BackgroundDxf, DataWithoutItsSubclassStaysAProxyAndAColourOfNoMethodKeepsBlack)
{
    const PvDbObjectPtr proxy = load("SOLID_BACKGROUND", "AcDbSolidBackground", "100|AcDbBackground|90|255|");
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(proxy->isKindOf<PvDbProxyObject>());
    EXPECT_EQ(host.warnings.size(), 1u);

    const PvDbObjectPtr object =
        load("SOLID_BACKGROUND", "AcDbSolidBackground", "100|AcDbBackground|100|AcDbSolidBackground|90|16777215|");
    const auto* solid = pvCast<PvDbSolidBackground>(object.get());
    ASSERT_TRUE(solid) << "a colour word of method 0 does not end the load";
    EXPECT_EQ(solid->background().color, PvCmEntityColor(0, 0, 0));
    EXPECT_EQ(host.warnings.size(), 1u);
}

TEST(Background, EachKindFillsOnlyItsOwnTraits)
{
    TestDatabase drawing;
    const auto solid = drawing.add<PvDbSolidBackground>().safeOpenObject<PvDbSolidBackground>(PvDbOpenMode::Write);
    solid->setBackground({.color = PvCmEntityColor(1, 2, 3)});
    PvGiSolidBackgroundTraits own;
    PvGiGradientBackgroundTraits other;
    solid->setAttributes(&own);
    solid->setAttributes(&other);
    EXPECT_EQ(own.data.color, PvCmEntityColor(1, 2, 3));
    EXPECT_EQ(other.data, PvGiGradientBackgroundTraitsData());
    EXPECT_EQ(solid->drawableType(), PvGiDrawableType::SolidBackground);
    EXPECT_EQ(solid->drawable(), solid.get());

    const auto ground =
        drawing.add<PvDbGroundPlaneBackground>().safeOpenObject<PvDbGroundPlaneBackground>(PvDbOpenMode::Write);
    EXPECT_EQ(ground->drawableType(), PvGiDrawableType::GroundPlaneBackground);

    const PvDbObjectId sunId = drawing.add<PvDbSun>();
    const auto sky = drawing.add<PvDbSkyBackground>().safeOpenObject<PvDbSkyBackground>(PvDbOpenMode::Write);
    PvGiSkyBackgroundTraits noSun;
    sky->setAttributes(&noSun);
    EXPECT_EQ(noSun.data, PvGiSkyBackgroundTraitsData());
    sky->setSunId(sunId);
    PvGiSkyBackgroundTraits lit;
    sky->setAttributes(&lit);
    EXPECT_EQ(lit.data.skySettings.diskSamples, 8) << "the sun's sky";
}

TEST(Background, ANewerDwgClassVersionStaysAProxy)
{
    TestDatabase drawing;
    const auto solid = drawing.add<PvDbSolidBackground>().safeOpenObject<PvDbSolidBackground>(PvDbOpenMode::Write);
    PvDbDwgCopyFiler filer(drawing.database.get());
    solid->PvDbObject::writeDwgFields(filer);
    filer.writeInt32(2);
    filer.writeInt32(0xC2FF0000);
    filer.seek(0);
    EXPECT_EQ(errorOf([&] { solid->readDwgFields(filer); }), PvResult::MakeMeProxy);
    EXPECT_EQ(solid->background().color, PvCmEntityColor(0, 0, 0));
}

TEST(Background, AnAuditRemovesASkyWithoutASun)
{
    TestDatabase drawing;
    const PvDbObjectId id = drawing.add<PvDbSkyBackground>();
    PvDbAuditInfo info;
    info.setFixErrors(true);
    id.safeOpenObject<PvDbSkyBackground>(PvDbOpenMode::Write)->audit(info);
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_TRUE(id.isErased());
}

} // namespace
