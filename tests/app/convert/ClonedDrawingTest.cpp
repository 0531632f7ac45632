#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbCloneObjects.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvError.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// Pixels that are not the white background.
    std::size_t ink = 0;
};

Picture modelPicture(PvDbDatabase& drawing)
{
    ConversionOptions options;
    options.size = {400, 400};
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    const PvSmartPtr<PvGiRasterImage> raster = renderCurrentLayout(drawing, options);
    Picture picture{raster->widthInPixels(), raster->heightInPixels()};
    std::vector<std::uint8_t> row(raster->scanLineBytes());
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        raster->copyScanLines(row, y, 1);
        for (std::uint32_t x = 0; x < picture.width; ++x)
            picture.ink += row[3 * x] != 0xFF || row[3 * x + 1] != 0xFF || row[3 * x + 2] != 0xFF;
    }
    return picture;
}

/// Those of the entities that cloning takes along whatever they refer to: an object of an unknown class may forbid it.
PvDbObjectIdArray clonable(PvDbDatabase& drawing, const PvDbObjectIdArray& entities, PvDbHostAppServices& host)
{
    PvDbObjectIdArray allowed;
    for (const PvDbObjectId id : entities) {
        const PvDbDatabasePtr scratch = pvCreate<PvDbDatabase>(&host);
        scratch->initialize();
        PvDbIdMapping mapping;
        const PvDbObjectId one[] = {id};
        try {
            pvDbWriteBlockCloneObjects(drawing, one, scratch->getModelSpaceId(), mapping, PvDbMergeStyle::Ignore);
            allowed.push_back(id);
        } catch (const PvError& error) {
            EXPECT_EQ(error.code(), PvResult::NotAllowedForThisProxy) << error.description().toUtf8();
            // What cannot come along is not drawn in the original either.
            id.safeOpenObject(PvDbOpenMode::Write)->erase();
        }
    }
    return allowed;
}

/// Records of a name that both drawings have stay the copy's, and with them the copy's Standard text style: it gets the
/// original's fonts, so that the text that uses it looks the same.
void takeStandardFonts(const PvDbDatabase& original, PvDbDatabase& copy)
{
    const auto from = original.getTextStyleStandardId().safeOpenObject<PvDbTextStyleTableRecord>();
    const auto to = copy.getTextStyleStandardId().safeOpenObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Write);
    const PvTtfDescriptor& font = from->font();
    to->setFileName(from->fileName());
    to->setBigFontFileName(from->bigFontFileName());
    to->setFont(font.typeface, font.isBold(), font.isItalic(), font.charset(), font.pitchAndFamily());
}

PvDbObjectIdArray modelSpaceEntities(const PvDbDatabase& drawing)
{
    PvDbObjectIdArray ids;
    const auto model = drawing.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (PvDbObjectIterator walk = model->newIterator(); !walk.done(); walk.step())
        ids.push_back(walk.objectId());
    return ids;
}

/// Every entity of drawings that hold nearly every kind, cloned into a new drawing, draws as it did: the clones take
/// their layers, linetypes, styles and blocks along.
TEST(ClonedDrawing, DrawsAsTheOriginal)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"twins/showcase-AC1015.dxf", "twins/showcase-AC1021.dwg", "dwg/showcase-AC1014.dwg"}) {
        SCOPED_TRACE(name);
        ApplicationHost host;
        const PvDbDatabasePtr original = readDrawing(host, realDrawingsFolder() / name);
        const PvDbDatabasePtr copy = pvCreate<PvDbDatabase>(&host);
        copy->initialize();
        takeStandardFonts(*original, *copy);
        const PvDbObjectIdArray entities = clonable(*original, modelSpaceEntities(*original), host);
        PvDbIdMapping mapping;
        pvDbWriteBlockCloneObjects(*original, entities, copy->getModelSpaceId(), mapping, PvDbMergeStyle::Ignore);
        EXPECT_EQ(modelSpaceEntities(*copy).size(), entities.size());

        const Picture expected = modelPicture(*original);
        const Picture cloned = modelPicture(*copy);
        EXPECT_NEAR(cloned.width, expected.width, expected.width / 100);
        EXPECT_NEAR(cloned.height, expected.height, expected.height / 100);
        EXPECT_NEAR(double(cloned.ink), double(expected.ink), 0.02 * double(expected.ink));
    }
}

} // namespace
