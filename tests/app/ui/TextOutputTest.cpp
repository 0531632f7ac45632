#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "devices/gdi/WinGDIModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxDictionary.h"
#include "platform/PvOutlineFace.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/RealDrawings.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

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
    constexpr double kLeastLikeness = 0.97;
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

/// A drawing whose standard style is the system's sans-serif TrueType font, with one text of that string.
PvDbDatabasePtr drawingWithText(ApplicationHost& host, PvStringView string)
{
    const std::optional<std::string> sans = pvFindDefaultSansFontFile();
    if (!sans)
        return nullptr;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    drawing->initialize(true);
    drawing->getTextStyleStandardId()
        .safeOpenObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Write)
        ->setFileName(PvString::fromUtf8(*sans));
    const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto text = pvCreate<PvDbText>();
    text->applyDatabaseDefaults(drawing.get());
    text->setTextString(PvString(string));
    text->setHeight(10);
    model->appendEntity(text);
    return drawing;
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

} // namespace
