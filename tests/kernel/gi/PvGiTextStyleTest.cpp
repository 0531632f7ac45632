#include "kernel/gi/PvGiTextStyle.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/fonts/PvFontServices.h"
#include "kernel/runtime/modules/PvRuntime.h"

#include <gtest/gtest.h>

namespace {

struct OutlineFont : PvFont {
    using Advance = std::optional<PvGeVector2d>;

    bool isShxFont() const override { return false; }
    bool hasCharacter(char32_t) const override { return false; }
    PvArray<char16_t> getAvailableChars() const override { return {}; }
    Advance drawCharacter(char32_t, PvGiConveyorGeometry&, const PvTextProperties&) override { return {}; }
    Advance drawCharacter(char32_t, PvGiCommonDraw&, const PvTextProperties&) override { return {}; }
    Advance getCharAdvance(char32_t, const PvTextProperties&) override { return {}; }
    double getAbove() const override { return 1; }
    double getBelow() const override { return 0; }
};

/// Registered while it lives.
struct CountingServices : PvFontServices {
    CountingServices() : previous(pvSystemRegistry().putAt(kServiceName, this)) {}
    ~CountingServices() override
    {
        pvSystemRegistry().remove(kServiceName);
        if (previous)
            pvSystemRegistry().putAt(kServiceName, previous);
    }

    PvSmartPtr<PvFont> defaultFont() override { return &fallback; }
    PvString getFontFilePath(const PvGiTextStyle&, PvRxObject*) override { return u"searched"; }
    PvString getBigFontFilePath(const PvGiTextStyle&, PvRxObject*) override { return {}; }
    std::optional<PvTtfDescriptor> getTtfDescriptorFromFile(const PvString&) override { return {}; }
    void loadStyleFonts(PvGiTextStyle& style, PvRxObject*) override
    {
        ++loads;
        style.setLoadedFont(&found, u"loaded");
    }

    PvSmartPtr<PvRxObject> previous;
    OutlineFont fallback, found;
    int loads = 0;
};

TEST(PvGiTextStyle, MendsValuesOutOfRange)
{
    PvGiTextStyle style;
    const std::pair<double, double> angles[] = {{90, 0},      {85, 85},       {275, 275}, {85.1, 0}, {274.9, 0},
                                                {84.9, 84.9}, {275.1, 275.1}, {-10, 350}, {370, 10}, {NAN, 0}};
    for (const auto& [given, stored] : angles) {
        style.setObliquingAngle(pvToRadians(given));
        EXPECT_NEAR(pvToDegrees(style.obliquingAngle()), stored, 1e-9) << given;
    }

    const std::array<double, 3> factors[] = {{-2, 1, 0.75}, {0, 1, 0.75}, {0.8, 0.8, 0.8}, {10, 10, 4}, {NAN, 1, 1}};
    for (const auto& [given, xScale, tracking] : factors) {
        style.setXScale(given);
        style.setTrackingPercent(given);
        EXPECT_EQ(style.xScale(), xScale) << given;
        EXPECT_EQ(style.trackingPercent(), tracking) << given;
    }
}

TEST(PvGiTextStyle, ATypefaceAndAFileNameReplaceEachOther)
{
    PvGiTextStyle style;
    style.setFileName(u"txt.shx");
    style.setBigFontFileName(u"big.shx");
    style.setFont(u"Sans", true, false, 0xCC, 0x22);
    EXPECT_EQ(style.descriptor(), (PvTtfDescriptor{.typeface = u"Sans", .flags = 0x0200CC22}));
    EXPECT_TRUE(style.bigFontFileName().isEmpty());
    EXPECT_FALSE(style.isShxFont());

    style.setFileName(u"txt.shx");
    EXPECT_EQ(style.descriptor(), PvTtfDescriptor{.fileName = u"txt.shx"});
    EXPECT_TRUE(style.isShxFont());
}

TEST(PvGiTextStyle, SetNamesBothFontsAndMendsEachValue)
{
    PvGiTextStyle style;
    style.setFont(u"Sans", true, true, 0, 0);
    style.setShxFont(false);
    style.setFontsLoaded(true);
    style.set({.fileName = u"txt.shx",
               .bigFontFileName = u"big.shx",
               .textSize = 2.5,
               .xScale = -1,
               .obliquingAngle = pvToRadians(-10),
               .trackingPercent = 9,
               .backward = true,
               .vertical = true,
               .underlined = true});
    EXPECT_EQ(style.descriptor(), PvTtfDescriptor{.fileName = u"txt.shx"});
    EXPECT_EQ(style.bigFontFileName(), u"big.shx");
    EXPECT_EQ(style.textSize(), 2.5);
    EXPECT_EQ(style.xScale(), 1.0);
    EXPECT_NEAR(pvToDegrees(style.obliquingAngle()), 350, 1e-9);
    EXPECT_EQ(style.trackingPercent(), 4.0);
    using Flag = PvGiTextStyle::Flag;
    EXPECT_EQ(style.flags(), PvFlags<Flag>(Flag::ShxFont) | Flag::Backward | Flag::Vertical | Flag::Underlined);
}

TEST(PvGiTextStyle, LoadsItsFontsOnceForEachName)
{
    CountingServices services;
    PvGiTextStyle style;
    EXPECT_EQ(style.font(), &services.fallback);
    style.setFileName(u"sans.ttf");
    EXPECT_EQ(style.fontFilePath(nullptr), u"searched");

    style.loadFonts(nullptr);
    style.setTextSize(3);
    style.loadFonts(nullptr);
    EXPECT_EQ(services.loads, 1);
    EXPECT_EQ(style.font(), &services.found);
    EXPECT_EQ(style.fontFilePath(nullptr), u"loaded");
    EXPECT_FALSE(style.isShxFont());

    style.setBigFontFileName(u"big.shx");
    style.loadFonts(nullptr);
    EXPECT_EQ(services.loads, 2);
}

} // namespace
