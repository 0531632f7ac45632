// A layer whose colour or lineweight one sheet viewport overrides: that viewport shows the override, the one beside it
// the layer's own, on every device, through the node cache or not, and in what blocks on the layer draw on layer 0.
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/app/convert/GeneratedDrawing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t kRed = 1;
constexpr std::uint32_t kRedRgb = 0xFF0000;
constexpr std::uint32_t kGreenRgb = 0x00FF00;
constexpr std::uint32_t kBlueRgb = 0x0000FF;

/// The colours of the pixels of a part of a picture, and how many pixels have each.
using Colors = std::map<std::uint32_t, std::size_t>;

std::size_t pixelsOf(const Colors& colors, std::uint32_t rgb)
{
    const auto found = colors.find(rgb);
    return found == colors.end() ? 0 : found->second;
}

std::string describe(const Colors& colors)
{
    std::string text;
    char rgb[32];
    for (const auto& [color, count] : colors) {
        std::snprintf(rgb, sizeof rgb, "%06X:%zu ", color, count);
        text += rgb;
    }
    return text;
}

/// A sheet of two viewports side by side, each 100 by 50 millimetres at 1:1 over one line drawn ByLayer across
/// model space on a red layer "Walls".
class ViewportLayerOverrides : public testing::Test
{
protected:
    ViewportLayerOverrides()
    {
        drawing->initialize(true);
        const auto table = drawing->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbLayerTableRecord> walls = pvCreate<PvDbLayerTableRecord>();
        walls->setName(u"Walls");
        walls->setColor(PvCmColor::fromIndex(kRed));
        layerId = table->add(walls.get());

        const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(100, 0, 0));
        line->applyDatabaseDefaults(drawing.get());
        line->setLayer(layerId);
        model->appendEntity(line);

        const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
        pvDbSetCurrentLayout(*drawing, layoutId);
        const auto sheet =
            layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(
                PvDbOpenMode::Write);
        for (const double x : {50.0, 150.0}) {
            const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
            viewport->applyDatabaseDefaults(drawing.get());
            viewport->setCenterPoint({x, 25, 0});
            viewport->setWidth(100);
            viewport->setHeight(50);
            viewport->setViewCenter({50, 0});
            viewport->setViewHeight(50);
            sheet->appendEntity(viewport);
            viewports.push_back(viewport->objectId());
        }
    }

    /// The layer's override of that kind for the left viewport alone.
    void overrideInLeftViewport(PvStringView xrecord, PvStringView key, std::int32_t value)
    {
        const PvResBufPtr chain = PvResBuf::create(102, key);
        chain->setNext(PvResBuf::create(335, viewports.front()))->setNext(PvResBuf::create(90, value));
        layerId.safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write)
            ->createXrecord(xrecord)
            ->setFromResBufChain(chain);
    }

    PvSmartPtr<PvGiRasterImage> picture(const ConversionOptions& options)
    {
        prepareLayoutForExport(*drawing, pvDbFindLayoutNamed(*drawing, u"Layout1"), options);
        return renderCurrentLayout(*drawing, options);
    }

    void removeOverride(PvStringView xrecord)
    {
        layerId.safeOpenObject<PvDbLayerTableRecord>()
            ->extensionDictionary()
            .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
            ->remove(xrecord);
    }

    /// The colours of the left and the right half of the picture.
    static std::pair<Colors, Colors> halves(const PvGiRasterImage& picture)
    {
        std::pair<Colors, Colors> result;
        std::vector<std::uint8_t> row(picture.scanLineBytes());
        for (std::uint32_t y = 0; y < picture.heightInPixels(); ++y) {
            picture.copyScanLines(row, y, 1);
            for (std::uint32_t x = 0; x < picture.widthInPixels(); ++x) {
                const std::uint8_t* bgr = &row[3 * x];
                const std::uint32_t rgb = std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
                (x < picture.widthInPixels() / 2 ? result.first : result.second)[rgb]++;
            }
        }
        return result;
    }

    ApplicationHost host;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    PvDbObjectId layerId;
    std::vector<PvDbObjectId> viewports;
};

/// The overrides by the name of their record, and the key of their entries.
struct OverrideKind {
    PvStringView xrecord;
    PvStringView key;
};
constexpr OverrideKind kColor{u"ADSK_XREC_LAYER_COLOR_OVR", u"{ADSK_LYR_COLOR_OVERRIDE"};
constexpr OverrideKind kLineweight{u"ADSK_XREC_LAYER_LINEWT_OVR", u"{ADSK_LYR_LINEWT_OVERRIDE"};

// Each override shows in the left viewport as the value that it stands for does: a colour index that no colour has
// as none, and a weight beyond the 16 bits of weights as the thickest, not as what is left of its lowest 16 bits. The
// right viewport shows the layer's own red, thin line throughout.
TEST_F(ViewportLayerOverrides, ShowInTheirViewportAsTheValueThatTheyStandFor)
{
    const auto asInt = [](std::uint32_t word) { return static_cast<std::int32_t>(word); };
    const struct {
        const char* name;
        OverrideKind kind;
        std::int32_t value;
        std::optional<std::int32_t> shownAs; ///< None: as the layer's own.
    } kCases[] = {
        {"an index beyond 255", kColor, asInt(0xC30003E8), std::nullopt},
        {"index 256", kColor, asInt(0xC3000100), std::nullopt},
        {"by block", kColor, asInt(0xC1000000), std::nullopt},
        {"a weight past 16 bits", kLineweight, 65536 + 50, 211},
        {"a weight past the thickest", kLineweight, 1000, 211},
    };
    const char* const devices[] = {"WinBitmap.pvd", "WinGDI.pvd", "WinOpenGL.pvd"};
    for (const char* device : devices) {
        for (const bool cache : {false, true}) {
            ConversionOptions options;
            options.size = {400, 400};
            options.lineweights = true;
            options.deviceModule = PvString::fromUtf8(device);
            options.drawsThroughCache = cache;
            const auto look = [&](const OverrideKind* kind, std::int32_t value) {
                if (kind)
                    overrideInLeftViewport(kind->xrecord, kind->key, value);
                const std::pair<Colors, Colors> seen = halves(*picture(options));
                if (kind)
                    removeOverride(kind->xrecord);
                return seen;
            };
            const auto [own, right] = look(nullptr, 0);
            ASSERT_GT(pixelsOf(own, kRedRgb), 0u) << device;
            for (const auto& [name, kind, value, shownAs] : kCases) {
                SCOPED_TRACE(testing::Message() << name << ", " << device << (cache ? ", cached" : ""));
                const auto [left, other] = look(&kind, value);
                EXPECT_EQ(describe(left), describe((shownAs ? look(&kind, *shownAs) : look(nullptr, 0)).first));
                EXPECT_EQ(describe(other), describe(right));
            }
            const auto [blue, red] = look(&kColor, asInt(0xC20000FF));
            EXPECT_EQ(pixelsOf(blue, kRedRgb), 0u) << device;
            EXPECT_EQ(pixelsOf(blue, kBlueRgb), pixelsOf(own, kRedRgb)) << device;
            EXPECT_EQ(describe(red), describe(right)) << device;
        }
    }
}

} // namespace

namespace {

/// A block "Inner" of two lines on layer 0, ByLayer and ByBlock, and a block "Outer" of a ByBlock reference to it.
/// Model space holds a reference to each on "Walls", the second turned over.
void addNestedBlocksOnTheLayer(PvDbDatabase& drawing, PvDbObjectId layerId)
{
    const auto inner = pvCreate<PvDbBlockTableRecord>();
    inner->setName(u"Inner");
    drawing.getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(inner.get());
    for (const int y : {10, 20}) {
        const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(0, y, 0), PvGePoint3d(100, y, 0));
        line->applyDatabaseDefaults(&drawing);
        line->setColorIndex(y == 10 ? PvCmEntityColor::kAciByLayer : PvCmEntityColor::kAciByBlock);
        inner->appendEntity(line);
    }
    const auto outer = pvCreate<PvDbBlockTableRecord>();
    outer->setName(u"Outer");
    drawing.getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(outer.get());
    const auto nested = pvCreate<PvDbBlockReference>();
    nested->setBlockTableRecord(inner->objectId());
    nested->applyDatabaseDefaults(&drawing);
    nested->setColorIndex(PvCmEntityColor::kAciByBlock);
    outer->appendEntity(nested);

    const auto model = drawing.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    for (const bool isTurnedOver : {false, true}) {
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->setBlockTableRecord(isTurnedOver ? outer->objectId() : inner->objectId());
        reference->applyDatabaseDefaults(&drawing);
        reference->setLayer(layerId);
        if (isTurnedOver) {
            reference->setScaleFactors(PvGeScale3d(-1, 1, 1));
            reference->setPosition({100, -5, 0});
        }
        model->appendEntity(reference);
    }
}

// What lies on layer 0 in blocks referenced on the layer takes the layer's colour as the viewport overrides it, down
// through a nested, turned over reference, whether the blocks are recorded once for every viewport or not.
TEST_F(ViewportLayerOverrides, ReachWhatBlocksReferencedOnTheLayerDrawOnLayerZero)
{
    addNestedBlocksOnTheLayer(*drawing, layerId);
    overrideInLeftViewport(kColor.xrecord, kColor.key, static_cast<std::int32_t>(0xC20000FF));
    for (const char* device : {"WinBitmap.pvd", "WinGDI.pvd", "WinOpenGL.pvd"}) {
        for (const bool cache : {false, true}) {
            for (const bool sharesBlocks : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << device << (cache ? ", cached" : "") << (sharesBlocks ? ", shared blocks" : ""));
                ConversionOptions options;
                options.size = {400, 400};
                options.deviceModule = PvString::fromUtf8(device);
                options.drawsThroughCache = cache;
                options.sharesBlocks = sharesBlocks;
                const auto [left, right] = halves(*picture(options));
                EXPECT_EQ(pixelsOf(left, kRedRgb), 0u);
                EXPECT_EQ(pixelsOf(right, kBlueRgb), 0u);
                // The line of model space and four of the blocks, each a pixel wide across the viewport.
                EXPECT_GE(pixelsOf(left, kBlueRgb), 5u * 198);
                EXPECT_GE(pixelsOf(right, kRedRgb), 5u * 198);
            }
        }
    }
}

// The overrides and the layers that a viewport freezes are kept through the records of each version that holds them.
TEST_F(ViewportLayerOverrides, AndLayersFrozenInAViewportStayThroughTheRecordsOfEveryVersion)
{
    overrideInLeftViewport(kColor.xrecord, kColor.key, static_cast<std::int32_t>(0xC20000FF));
    overrideInLeftViewport(kLineweight.xrecord, kLineweight.key, 211);
    PvDbObjectId greenId;
    {
        const auto table = drawing->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbLayerTableRecord> green = pvCreate<PvDbLayerTableRecord>();
        green->setName(u"Green");
        green->setColor(PvCmColor::fromRGB(0, 255, 0));
        greenId = table->add(green.get());
        const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(0, 10, 0), PvGePoint3d(100, 10, 0));
        line->applyDatabaseDefaults(drawing.get());
        line->setLayer(greenId);
        model->appendEntity(line);
    }
    const PvDbObjectId frozen[] = {greenId};
    viewports.back().safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->freezeLayersInViewport(frozen);

    ConversionOptions options;
    options.size = {400, 400};
    options.lineweights = true;
    const auto [left, right] = halves(*picture(options));
    ASSERT_GT(pixelsOf(left, kGreenRgb), 0u);
    ASSERT_EQ(pixelsOf(right, kGreenRgb), 0u);
    ASSERT_EQ(pixelsOf(left, kRedRgb), 0u);
    const auto isRefiled = [](const PvDbObject& object) {
        return object.isKindOf<PvDbViewport>() || object.isKindOf<PvDbLayerTableRecord>() ||
               object.isKindOf<PvDbXrecord>() || object.isKindOf<PvDbDictionary>();
    };
    // Before R2000 a viewport keeps its frozen layers in extended data, which its record alone does not write.
    const struct {
        const char* name;
        std::span<const DwgVersion> versions;
        void (*refile)(PvDbDatabase&, DwgVersion, const std::function<bool(const PvDbObject&)>&);
    } kFilings[] = {{"DWG", kDwgObjectVersions, refileObjectsThroughDwg},
                    {"DXF", kDxfRecordVersions, refileObjectsThroughDxf}};
    for (const auto& [name, versions, refile] : kFilings) {
        for (const DwgVersion version : versions) {
            if (version < DwgVersion::R2000)
                continue;
            SCOPED_TRACE(testing::Message() << name << " " << static_cast<int>(version));
            refile(*drawing, version, isRefiled);
            const auto [leftNow, rightNow] = halves(*picture(options));
            EXPECT_EQ(describe(leftNow), describe(left));
            EXPECT_EQ(describe(rightNow), describe(right));
        }
    }
}

} // namespace
