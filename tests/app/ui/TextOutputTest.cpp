#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "devices/gdi/WinGDIModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxDictionary.h"
#include "platform/PvOutlineFace.h"
#include "platform/PvPlatformCanvas.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/RealDrawings.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <numeric>

namespace {

constexpr PixelSize kSize{800, 800};

/// The model of the drawing on the GDI device through the cache, its TrueType text drawn with the device's own text
/// output or as outlines, zoomed in from its extents by that factor.
PictureInk modelPicture(PvDbDatabase& drawing, bool usesTextOutput, double zoom)
{
    ConversionOptions options;
    options.size = kSize;
    options.deviceModule = PvString(WinGDIModule::kName);
    options.drawsThroughCache = true;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    LayoutPicture picture(drawing, options);
    picture.device().properties()->putAt(u"UseTextOut", pvCreate<PvRxVariant>(PvVariant(usesTextOutput)));
    picture.fit(kSize);
    picture.zoom(zoom);
    return PictureInk::of(*picture.take());
}

/// The device's text output reads fonts through the font system of the application, as the wizard runs it.
class TextOutput : public testing::Test
{
protected:
    TextOutput()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        m_application = std::make_unique<QGuiApplication>(m_argc, m_argv.data());
    }

    ApplicationHost host;

private:
    int m_argc = 1;
    std::array<char*, 2> m_argv{const_cast<char*>("text-output-test"), nullptr};
    std::unique_ptr<QGuiApplication> m_application;
};

/// Text drawn with the device's text output lands where its outlines do, in smoothed letters. Zoomed in, the texts
/// that the picture's edge cuts are drawn as outlines, and those beyond it not at all.
TEST_F(TextOutput, RealTrueTypeTextLandsWhereItsOutlinesDo)
{
    REQUIRE_REAL_DRAWINGS();
    // The font is as high and as wide as whole pixels go, and what that makes of a line's length is spread over its
    // first letters: within a long line letters stray by a few pixels.
    constexpr double kLeastLikeness = 0.9;
    for (const char* name : {"mtext_text_frame.dxf", "floorplan.dxf", "2_polylines.dxf", "3_us_main.dxf", "VP4.dxf"}) {
        for (const double zoom : {1.0, 3.0}) {
            SCOPED_TRACE(std::string(name) + " zoomed " + std::to_string(zoom));
            const PvDbDatabasePtr drawing = readDrawing(host, realDrawingsFolder() / "dxf/annotated" / name);
            const PictureInk outlines = modelPicture(*drawing, false, zoom);
            const PictureInk letters = modelPicture(*drawing, true, zoom);
            EXPECT_GE(letters.likeness(outlines), kLeastLikeness);
            if (zoom == 1.0) {
                EXPECT_NE(letters.pixels, outlines.pixels) << "the letters are the device's own";
            }
        }
    }
}

/// A drawing whose standard style is the system's sans-serif TrueType font, with the entity that `make` gives.
PvDbDatabasePtr drawingWith(ApplicationHost& host, const std::function<PvSmartPtr<PvDbEntity>()>& make)
{
    const std::optional<std::string> sans = pvFindDefaultSansFontFile();
    if (!sans)
        return nullptr;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    drawing->initialize(true);
    drawing->getTextStyleStandardId()
        .safeOpenObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Write)
        ->setFileName(PvString::fromUtf8(*sans));
    const PvSmartPtr<PvDbEntity> entity = make();
    entity->applyDatabaseDefaults(drawing.get());
    drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(entity);
    return drawing;
}

constexpr double kTextHeight = 10.0;

/// One text of that string, shaped as `shape` sets it.
PvDbDatabasePtr drawingWithText(ApplicationHost& host, PvStringView string,
                                const std::function<void(PvDbText&)>& shape = {})
{
    return drawingWith(host, [&] {
        const auto text = pvCreate<PvDbText>();
        text->setTextString(PvString(string));
        text->setHeight(kTextHeight);
        if (shape)
            shape(*text);
        return text;
    });
}

/// Codes of a text that is not raw and characters given by their numbers keep the outlines.
TEST_F(TextOutput, TextWithCodesOrNumberedCharactersDrawsItsOutlines)
{
    const struct {
        const char16_t* string;
        bool usesTextOutput;
    } cases[] = {
        {u"Plain words", true},
        {u"Angle 90%%d", false},
        {u"Sigma \\U+03A3", false},
        {u"Big \\M+18140", false},
        // The escapes take their letter in either case.
        {u"Sigma \\u+03A3", false},
        {u"Big \\m+18140", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PvString(c.string).toUtf8());
        const PvDbDatabasePtr drawing = drawingWithText(host, c.string);
        if (!drawing)
            GTEST_SKIP() << "no installed sans-serif font";
        const PictureInk outlines = modelPicture(*drawing, false, 1.0);
        const PictureInk letters = modelPicture(*drawing, true, 1.0);
        EXPECT_EQ(letters.pixels != outlines.pixels, c.usesTextOutput);
        EXPECT_GE(letters.likeness(outlines), 0.97);
    }
}

PvDbDatabasePtr drawingWithMText(ApplicationHost& host, const PvString& contents)
{
    return drawingWith(host, [&] {
        const auto text = pvCreate<PvDbMText>();
        text->setContents(contents);
        text->setTextHeight(kTextHeight);
        return text;
    });
}

/// The first and last columns and rows of a picture's ink.
struct InkBox {
    int left = 0, right = -1, bottom = 0, top = -1;
};

InkBox inkBoxOf(const PictureInk& ink)
{
    InkBox box{.left = ink.width, .bottom = ink.height};
    for (int y = 0; y < ink.height; ++y) {
        for (int x = 0; x < ink.width; ++x) {
            if (ink.at(x, y))
                box = {std::min(box.left, x), std::max(box.right, x), std::min(box.bottom, y), std::max(box.top, y)};
        }
    }
    return box;
}

/// A text turned, mirrored either way, slanted, narrowed, spaced out or underlined is set in the device's own letters
/// where its outlines are: from the same first to the same last pixel along and across the line, its letters spread a
/// pixel at a time in between.
TEST_F(TextOutput, EveryFormOfATextSetsItsLettersWhereItsOutlinesAre)
{
    constexpr char16_t kString[] = u"Fresh Rye Bread 42";
    constexpr int kPixels = 2;
    // Mirrored or slanted the wrong way, the letters would lie over half of their outlines.
    constexpr double kLeastLikeness = 0.94;
    const struct {
        const char* form;
        std::function<PvDbDatabasePtr()> drawing;
    } forms[] = {
        {"upright", [&] { return drawingWithText(host, kString); }},
        {"turned", [&] { return drawingWithText(host, kString, [](PvDbText& text) { text.setRotation(0.5); }); }},
        {"backward", [&] { return drawingWithText(host, kString, [](PvDbText& text) { text.setMirroredInX(true); }); }},
        {"upside down",
         [&] { return drawingWithText(host, kString, [](PvDbText& text) { text.setMirroredInY(true); }); }},
        {"slanted", [&] { return drawingWithText(host, kString, [](PvDbText& text) { text.setOblique(0.3); }); }},
        {"narrow", [&] { return drawingWithText(host, kString, [](PvDbText& text) { text.setWidthFactor(0.6); }); }},
        {"spaced out", [&] { return drawingWithMText(host, PvString(u"\\T2;") + PvString(kString)); }},
        {"underlined", [&] { return drawingWithMText(host, PvString(u"\\L") + PvString(kString)); }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        const PvDbDatabasePtr drawing = form.drawing();
        if (!drawing)
            GTEST_SKIP() << "no installed sans-serif font";
        const PictureInk outlines = modelPicture(*drawing, false, 1.0);
        const PictureInk letters = modelPicture(*drawing, true, 1.0);
        EXPECT_NE(letters.pixels, outlines.pixels) << "the letters are the device's own";
        EXPECT_GE(letters.likeness(outlines), kLeastLikeness);
        const InkBox lettersBox = inkBoxOf(letters), outlinesBox = inkBoxOf(outlines);
        EXPECT_NEAR(lettersBox.left, outlinesBox.left, kPixels);
        EXPECT_NEAR(lettersBox.right, outlinesBox.right, kPixels);
        EXPECT_NEAR(lettersBox.bottom, outlinesBox.bottom, kPixels);
        EXPECT_NEAR(lettersBox.top, outlinesBox.top, kPixels);
    }
}

/// A line's advances are whole pixels that add up to its length, however long it is asked to be and whatever the
/// extra spacing: alike letters take what their widths lack of it, or exceed it by, a pixel each, the first first.
TEST_F(TextOutput, TheAdvancesOfALineAreWholePixelsThatAddUpToItsLength)
{
    const std::optional<std::string> sans = pvFindDefaultSansFontFile();
    const std::unique_ptr<PvOutlineFace> face = sans ? PvOutlineFace::open(*sans) : nullptr;
    if (!face)
        GTEST_SKIP() << "no installed sans-serif font";
    PvPlatformCanvas canvas;
    const std::u32string letters(7, U'm');
    for (const int extra : {0, 3, -2}) {
        for (int length = 0; length <= 200; length += 13) {
            SCOPED_TRACE("extra " + std::to_string(extra) + ", length " + std::to_string(length));
            const std::optional<std::vector<int>> advances = canvas.textAdvances({.fontFile = *sans,
                                                                                  .family = face->familyName(),
                                                                                  .pixelSize = 20.0,
                                                                                  .widthScale = 0.8,
                                                                                  .characters = letters,
                                                                                  .characterExtra = extra,
                                                                                  .length = length});
            ASSERT_TRUE(advances);
            ASSERT_EQ(advances->size(), letters.size());
            EXPECT_EQ(std::accumulate(advances->begin(), advances->end(), 0), length);
            const int first = advances->front();
            EXPECT_TRUE(std::is_partitioned(advances->begin(), advances->end(), [&](int a) { return a == first; }));
            EXPECT_LE(std::abs(first - advances->back()), 1);
        }
    }
    EXPECT_FALSE(canvas.textAdvances({.fontFile = *sans, .family = "No Such Family", .pixelSize = 20.0}));
}

} // namespace
