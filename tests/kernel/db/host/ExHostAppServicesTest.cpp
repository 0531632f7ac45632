#include "kernel/db/host/ExHostAppServices.h"
#include "kernel/gi/fonts/PvFontServices.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxDictionary.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

TEST(ProgressMeter, PrintsALineForEachGrowthOfMoreThanSevenTenthsOfAPercent)
{
    std::ostringstream printed;
    ExProgressMeter meter(&printed);
    meter.start(u"Loading");
    meter.setLimit(0);
    meter.meterProgress();
    // Each step is half a percent, so every second step grows the share by more than 0.7.
    constexpr int kSteps = 200;
    meter.setLimit(kSteps);
    for (int step = 0; step < kSteps; ++step)
        meter.meterProgress();
    meter.stop();

    std::vector<std::string> lines;
    std::istringstream text(printed.str());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u + kSteps / 2 + 1);
    EXPECT_EQ(lines[0], "------- Started Loading");
    EXPECT_EQ(lines[1], "Meter Limit: 0");
    EXPECT_EQ(lines[2], "Meter Limit: 200");
    EXPECT_EQ(lines[3], "Progress: 1.00%");
    EXPECT_EQ(lines[4], "Progress: 2.00%");
    EXPECT_EQ(lines[2 + kSteps / 2], "Progress: 100.00%");
    EXPECT_EQ(lines.back(), "------- Stopped");
}

/// Tells the typeface and style of the font files that a test names, in place of reading them.
class KnownFonts : public PvFontServices
{
    PV_DECLARE_CLASS(KnownFonts, PvFontServices);

    std::optional<PvTtfDescriptor> getTtfDescriptorFromFile(const PvString& path) override
    {
        const auto found = faces.find(path.toUtf8());
        return found == faces.end() ? std::nullopt : std::optional(found->second);
    }

    PvSmartPtr<PvFont> defaultFont() override { throw PvError(PvResult::NotApplicable); }
    void loadStyleFonts(PvGiTextStyle&, PvRxObject*) override { throw PvError(PvResult::NotApplicable); }
    PvString getFontFilePath(const PvGiTextStyle&, PvRxObject*) override { return {}; }
    PvString getBigFontFilePath(const PvGiTextStyle&, PvRxObject*) override { return {}; }

    std::map<std::string, PvTtfDescriptor> faces;
};

PV_DEFINE_CLASS(KnownFonts);

PvTtfDescriptor face(const char16_t* typeface, bool bold = false, bool italic = false)
{
    PvTtfDescriptor descriptor{.typeface = typeface};
    descriptor.setBold(bold);
    descriptor.setItalic(italic);
    return descriptor;
}

/// The host remembers the font files that it is shown by name, the latest first, and answers a typeface from them
/// before it asks the installed fonts.
class RememberedFonts : public testing::Test
{
protected:
    RememberedFonts() : m_previous(pvSystemRegistry().putAt(PvFontServices::kServiceName, m_fonts))
    {
        for (const auto& [name, descriptor] : {std::pair("collection.ttc", face(u"Alpha Sans & Beta Serif")),
                                               {"gamma.ttf", face(u"Gamma")},
                                               {"gamma-italic.ttf", face(u"Gamma", false, true)}}) {
            const std::string path = m_folder.write(name, "font").native();
            m_fonts->faces[path] = descriptor;
            paths[name] = PvString::fromUtf8(path);
            // A descriptor that names a file and no typeface is remembered, and answered with nothing.
            EXPECT_TRUE(host.findTrueTypeFontFile({.fileName = paths[name]}).isEmpty()) << name;
        }
    }

    ~RememberedFonts() override
    {
        if (m_previous)
            pvSystemRegistry().putAt(PvFontServices::kServiceName, m_previous);
        else
            pvSystemRegistry().remove(PvFontServices::kServiceName);
    }

    ExHostAppServices host;
    std::map<std::string, PvString> paths;

private:
    TemporaryFolder m_folder;
    PvSmartPtr<KnownFonts> m_fonts = pvCreate<KnownFonts>();
    PvSmartPtr<PvRxObject> m_previous;
};

TEST_F(RememberedFonts, AnswersEachFaceOfACollectionAndTheNearestStyle)
{
    const std::pair<PvTtfDescriptor, const char*> cases[] = {
        {face(u"beta serif"), "collection.ttc"},
        {face(u"ALPHA SANS", true), "collection.ttc"},
        {face(u"gamma"), "gamma.ttf"},
        {face(u"Gamma", false, true), "gamma-italic.ttf"},
        // No bold one is known: the latest of that typeface stands in, whatever its style.
        {face(u"GAMMA", true), "gamma-italic.ttf"},
    };
    for (const auto& [wanted, file] : cases)
        EXPECT_EQ(host.findTrueTypeFontFile(wanted), paths.at(file)) << wanted.typeface.toUtf8();
}

} // namespace
