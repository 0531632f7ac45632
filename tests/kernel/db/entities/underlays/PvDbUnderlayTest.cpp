#include "kernel/db/entities/underlays/PvDbUnderlay.h"
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbGripPointsPE.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/io/dwg/containers/security/PvPwdCache.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

namespace {

/// What an underlay draws, and what it hands its item.
class Recorder : public PvGiNullDraw
{
public:
    explicit Recorder(PvGiRegenType regen = PvGiRegenType::StandardDisplay) : m_regen(regen) {}
    PvGiRegenType regenType() const override { return m_regen; }
    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d*, PvGiMarker) override
    {
        polylines.emplace_back(points.begin(), points.end());
    }
    void text(const PvGePoint3d& position, const PvGeVector3d&, const PvGeVector3d&, PvStringView characters, bool,
              const PvGiTextStyle& style) override
    {
        styledTexts.push_back({PvString(characters), position, style, fillType()});
    }
    void pushClipBoundary(const PvGiClipBoundary& boundary) override { clips.push_back(boundary); }

    struct StyledText {
        PvString characters;
        PvGePoint3d position;
        PvGiTextStyle style;
        PvGiFillType fill;
    };

    std::vector<std::vector<PvGePoint3d>> polylines;
    std::vector<StyledText> styledTexts;
    std::vector<PvGiClipBoundary> clips;
    std::vector<PvDbUnderlayDrawParams> itemDraws;

private:
    PvGiRegenType m_regen;
};

/// A page of 10 by 5 units with two layers.
class TestItem : public PvDbUnderlayItem
{
    PV_DECLARE_CLASS(TestItem, PvDbUnderlayItem);

    void getExtents(PvGePoint2d& min, PvGePoint2d& max) const override
    {
        min = {0, 0};
        max = {10, 5};
    }
    void worldDraw(PvGiWorldDraw& draw, const PvDbUnderlayDrawParams& params) const override
    {
        static_cast<Recorder&>(draw).itemDraws.push_back(params);
    }
    void viewportDraw(PvGiViewportDraw& draw, const PvDbUnderlayDrawParams& params) const override
    {
        static_cast<Recorder&>(draw).itemDraws.push_back(params);
    }
    /// The page's top right corner, and what it was asked with.
    PvResult getOsnapPoints(const PvGeMatrix3d& modelTransform, std::int32_t snapMode, PvGiMarker, const PvGePoint3d&,
                            const PvGePoint3d&, const PvGeMatrix3d& viewTransform, const PvGeMatrix3d&,
                            PvArray<PvGePoint3d>& points, PvArray<std::int32_t>& geometryIds) const override
    {
        EXPECT_EQ(viewTransform, PvGeMatrix3d());
        EXPECT_TRUE(geometryIds.empty());
        points.push_back(modelTransform * PvGePoint3d(10, 5, 0));
        return snapMode == kEndSnap ? PvResult::Ok : PvResult::InvalidInput;
    }
    static constexpr std::int32_t kEndSnap = 1;
    std::int32_t layerCount() const override { return 2; }
    PvResult getLayer(std::int32_t index, PvDbUnderlayLayerRecord& layer) const override
    {
        layer.name = index == 0 ? u"Walls" : u"Notes";
        return PvResult::Ok;
    }
};
PV_DEFINE_CLASS(TestItem);

class TestFile : public PvDbUnderlayFile
{
    PV_DECLARE_CLASS(TestFile, PvDbUnderlayFile);

    PvSmartPtr<PvDbUnderlayItem> getItem(PvStringView name) const override
    {
        return name == u"1" ? pvCreate<TestItem>() : nullptr;
    }
};
PV_DEFINE_CLASS(TestFile);

/// Opens "plan.pdf", with the password "secret" when one is set; any other file fails.
class TestHost : public PvDbUnderlayHostPE
{
    PV_DECLARE_CLASS(TestHost, PvDbUnderlayHostPE);

    PvResult load(PvStringView path, PvStringView password, PvSmartPtr<PvDbUnderlayFile>& file) const override
    {
        ++loads;
        if (!PvString(path).toUtf8().ends_with("plan.pdf"))
            return PvResult::FileNotFound;
        if (password != required)
            return PvResult::PasswordIsIncorrect;
        file = pvCreate<TestFile>();
        return PvResult::Ok;
    }

    mutable int loads = 0;
    PvString required;
};
PV_DEFINE_CLASS(TestHost);

/// Finds every file that it is asked for where the drawing is, and types the password that it is given.
class UnderlayHost : public RecordingHost
{
public:
    PvString findFile(PvStringView name, const PvDbDatabase* drawing, FindFileHint hint) override
    {
        if (hint == FindFileHint::Font)
            return RecordingHost::findFile(name, drawing, hint);
        EXPECT_EQ(hint, FindFileHint::Underlay);
        return u"/drawings/" + PvString(name);
    }
    std::optional<PvString> getPassword(PvStringView, bool) override
    {
        ++prompts;
        return typed;
    }

    int prompts = 0;
    std::optional<PvString> typed;
};

/// A PDF reference placed at (100, 50), twice the size of its page, with a host for PDF underlays.
struct HostedUnderlay : testing::Test {
    HostedUnderlay()
    {
        database->initialize();
        PvDbPdfDefinition::classDescriptor()->addExtension(PvDbUnderlayHostPE::classDescriptor(), host);
        context.setDatabase(database.get());
        definition->setSourceFileName(u"plan.pdf");
        definition->addToDatabase(*database, u"plan - 1");
        reference->setDefinitionId(definition->objectId());
        EXPECT_EQ(reference->setTransform(PvGeMatrix3d::translation({100, 50, 0}) * PvGeMatrix3d::scaling(2.0)),
                  PvResult::Ok);
        reference->setFlags(PvDbUnderlayReference::kShown);
        const auto model = database->getModelSpaceId().openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        model->appendEntity(reference);
    }
    ~HostedUnderlay() override
    {
        PvDbPdfDefinition::classDescriptor()->removeExtension(PvDbUnderlayHostPE::classDescriptor());
    }

    /// The world draw, then the viewport draw when the world leaves the reference to it.
    Recorder drawn(PvGiRegenType regen = PvGiRegenType::StandardDisplay)
    {
        Recorder draw(regen);
        draw.setGiContext(&context);
        if (!reference->worldDraw(draw))
            reference->viewportDraw(draw);
        return draw;
    }

    RunningKernel kernel;
    UnderlayHost drawingHost;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&drawingHost);
    PvSmartPtr<TestHost> host = pvCreate<TestHost>();
    PvSmartPtr<PvDbPdfDefinition> definition = pvCreate<PvDbPdfDefinition>();
    PvSmartPtr<PvDbPdfReference> reference = pvCreate<PvDbPdfReference>();
    PvGiContextForDbDatabase context;
};

const std::vector<PvGePoint3d> kPageFrame = {{0, 0, 0}, {0, 5, 0}, {10, 5, 0}, {10, 0, 0}, {0, 0, 0}};

std::vector<std::string> dxfGroupsOf(const PvDbObject& object)
{
    PvBagFiler filer(object.database());
    object.dxfOut(filer);
    return groupsIn(filer.head());
}

bool hasGroup(const std::vector<std::string>& groups, const std::string& prefix)
{
    return std::any_of(groups.begin(), groups.end(), [&](const std::string& g) { return g.starts_with(prefix); });
}

PvArray<PvGePoint2d> pointsOf(std::span<const PvGePoint2d> points)
{
    return PvArray<PvGePoint2d>(points.begin(), points.end());
}

} // namespace

TEST(Underlay, TwinsPlaceTheSamePdfPageAndSayOnceThatItCannotShow)
{
    const RunningKernel kernel;
    int compared = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        std::vector<PvSmartPtr<PvDbPdfReference>> references;
        for (PvDbDatabase* drawing : {pair.fromDwg.get(), pair.fromDxf.get()}) {
            const auto model = drawing->getModelSpaceId().openObject<PvDbBlockTableRecord>();
            for (const auto& entity : model->entities()) {
                if (const auto reference = pvCast<PvDbPdfReference>(entity))
                    references.push_back(reference);
            }
        }
        if (references.empty())
            return;
        ASSERT_EQ(references.size(), 2u) << pair.dwgPath;
        for (const RecordingHost* host : {&pair.dwgHost, &pair.dxfHost})
            for (const std::string& warning : host->warnings)
                EXPECT_EQ(warning.find("Pdf"), std::string::npos) << pair.dwgPath << ": " << warning;
        const auto& dwg = *references[0];
        const auto& dxf = *references[1];
        EXPECT_TRUE(dwg.position().isEqualTo(dxf.position())) << pair.dwgPath;
        EXPECT_TRUE(dwg.position().isEqualTo({16.28692563580262, 15, 0})) << pair.dwgPath;
        EXPECT_EQ(dwg.flags(), dxf.flags());
        EXPECT_EQ(dwg.contrast(), dxf.contrast());
        EXPECT_EQ(dwg.fade(), dxf.fade());
        const auto definition = dwg.definitionId().openObject<PvDbPdfDefinition>();
        ASSERT_TRUE(definition) << pair.dwgPath;
        EXPECT_EQ(definition->sourceFileName(), u"..\\pdf-definition.pdf");
        EXPECT_EQ(definition->itemName(), u"1");

        PvGiContextForDbDatabase context;
        context.setDatabase(pair.fromDwg.get());
        for (int i = 0; i < 2; ++i) {
            Recorder draw;
            draw.setGiContext(&context);
            EXPECT_FALSE(dwg.worldDraw(draw));
            dwg.viewportDraw(draw);
            EXPECT_TRUE(draw.polylines.empty() && draw.styledTexts.empty()) << "without a reader nothing shows";
        }
        EXPECT_EQ(std::count_if(pair.dwgHost.warnings.begin(), pair.dwgHost.warnings.end(),
                                [](const std::string& w) { return w.find("pdf-definition.pdf") != std::string::npos; }),
                  1);
        ++compared;
    });
    EXPECT_GT(compared, 0);
}

TEST(Underlay, EachKindHasItsOwnDisplayDefaultsWhichDxfLeavesOut)
{
    TestDatabase drawing;
    const auto dwf = pvCreate<PvDbDwfReference>();
    const auto pdf = pvCreate<PvDbPdfReference>();
    for (PvDbUnderlayReference* reference :
         {static_cast<PvDbUnderlayReference*>(dwf.get()), static_cast<PvDbUnderlayReference*>(pdf.get())}) {
        drawing.database->addPvDbObject(reference);
        EXPECT_EQ(reference->flags(), PvDbUnderlayReference::kClipOn | PvDbUnderlayReference::kShown |
                                          PvDbUnderlayReference::kAdjustForBackground);
    }
    EXPECT_EQ(dwf->contrast(), 75);
    EXPECT_EQ(dwf->fade(), 25);
    EXPECT_EQ(pdf->contrast(), 100);
    EXPECT_EQ(pdf->fade(), 0);
    EXPECT_FALSE(hasGroup(dxfGroupsOf(*dwf), "281="));
    EXPECT_FALSE(hasGroup(dxfGroupsOf(*dwf), "282="));
    EXPECT_TRUE(hasGroup(dxfGroupsOf(*pdf), "281=100"));
    EXPECT_TRUE(hasGroup(dxfGroupsOf(*pdf), "282=0"));
}

// Only a PDF underlay tells the drawables that hold it that it is one.
TEST(Underlay, APdfReferenceMarksItselfAsAnUnderlayToWhatHoldsIt)
{
    RunningKernel kernel;
    const auto marks = [](const PvDbUnderlayReference& reference) {
        return reference.setAttributes(nullptr).has(PvGiAttribute::Underlay);
    };
    EXPECT_TRUE(marks(*pvCreate<PvDbPdfReference>()));
    EXPECT_FALSE(marks(*pvCreate<PvDbDwfReference>()));
    EXPECT_FALSE(marks(*pvCreate<PvDbDgnReference>()));
}

TEST(Underlay, ATransformBecomesPositionRotationAndScaleAndAMirrorANegativeXScale)
{
    TestDatabase drawing;
    const auto reference = pvCreate<PvDbDwfReference>();
    drawing.database->addPvDbObject(reference.get());
    const PvGeMatrix3d turned = PvGeMatrix3d::translation({3, 4, 0}) *
                                PvGeMatrix3d::rotation(-std::numbers::pi / 2, PvGeVector3d::kZAxis) *
                                PvGeMatrix3d::scaling({2, 3, 1});
    ASSERT_EQ(reference->setTransform(turned), PvResult::Ok);
    EXPECT_NEAR(reference->rotation(), 1.5 * std::numbers::pi, 1e-12) << "kept in [0, 2 pi)";
    EXPECT_NEAR(reference->scaleFactors().sx, 2, 1e-12);
    EXPECT_NEAR(reference->scaleFactors().sy, 3, 1e-12);
    EXPECT_TRUE(reference->position().isEqualTo({3, 4, 0}));
    EXPECT_TRUE(reference->transform().isEqualTo(turned));

    ASSERT_EQ(reference->transformBy(PvGeMatrix3d::mirroring(PvGePlane({0, 0, 0}, PvGeVector3d::kXAxis))),
              PvResult::Ok);
    EXPECT_LT(reference->scaleFactors().sx, 0);
    EXPECT_TRUE((reference->transform() * PvGePoint3d(1, 0, 0)).isEqualTo({-3, 2, 0}));

    const PvGeMatrix3d before = reference->transform();
    PvGeMatrix3d sheared;
    sheared(0, 1) = 0.5;
    EXPECT_EQ(reference->setTransform(sheared), PvResult::CannotTransformByNonOrthoMatrix);
    EXPECT_TRUE(reference->transform().isEqualTo(before));
}

TEST_F(HostedUnderlay, ALoadedPageDrawsThroughItsItemInItsFrameAsTheFrameVariableSays)
{
    const struct {
        std::int16_t frame;
        bool plotting;
        bool framed;
    } cases[] = {{0, false, false}, {1, false, true}, {1, true, true}, {2, false, true}, {2, true, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "PDFFRAME " << test.frame << (test.plotting ? " plotting" : ""));
        database->header().setPDFFRAME(test.frame);
        context.setPlotGeneration(test.plotting);
        const Recorder draw = drawn();
        ASSERT_EQ(draw.itemDraws.size(), 2u) << "the world and then the viewport draw the item";
        EXPECT_EQ(draw.itemDraws[0].contrast, 100);
        ASSERT_EQ(draw.clips.size(), 1u) << "only the viewport clips an unclipped page, by its box";
        EXPECT_EQ(draw.clips[0].points, (PvArray<PvGePoint2d>{{0, 0}, {10, 5}}));
        using Frames = std::vector<std::vector<PvGePoint3d>>;
        EXPECT_EQ(draw.polylines, test.framed ? Frames{kPageFrame} : Frames{});
    }
    EXPECT_EQ(host->loads, 1) << "loaded once";
    const std::optional<PvGeExtents3d> extents = reference->getGeomExtents();
    ASSERT_TRUE(extents);
    EXPECT_TRUE(extents->maxPoint().isEqualTo({120, 60, 0}));
}

TEST_F(HostedUnderlay, AClipGivenUpperRightFirstIsTheSameRectangleAndAnInvertedOneKeepsItsOutline)
{
    constexpr PvGePoint2d kCorners[] = {{8, 4}, {2, 1}};
    reference->setClipBoundary(kCorners);
    reference->setFlags(PvDbUnderlayReference::kShown | PvDbUnderlayReference::kClipOn);
    const Recorder draw = drawn();
    ASSERT_EQ(draw.clips.size(), 2u) << "in the world and in the viewport";
    EXPECT_EQ(draw.clips[0].points, (PvArray<PvGePoint2d>{{2, 1}, {8, 4}}));
    EXPECT_EQ(draw.clips[1].points, draw.clips[0].points);
    EXPECT_EQ(draw.polylines[0], (std::vector<PvGePoint3d>{{2, 1, 0}, {2, 4, 0}, {8, 4, 0}, {8, 1, 0}, {2, 1, 0}}));

    reference->setFlags(PvDbUnderlayReference::kShown | PvDbUnderlayReference::kClipOn |
                        PvDbUnderlayReference::kClipInverted);
    const Recorder inverted = drawn();
    ASSERT_EQ(inverted.clips.size(), 2u);
    ASSERT_EQ(inverted.clips[0].outline.size(), 1u);
    EXPECT_EQ(inverted.clips[0].outline[0], (PvArray<PvGePoint2d>{{2, 1}, {8, 4}}));
    EXPECT_GT(inverted.clips[0].points.size(), 5u) << "the page with the rectangle cut out";
    EXPECT_EQ(reference->clipBoundaryForOldFormats(), inverted.clips[0].points);
}

// Files up to 2007 know no inverted clips: they hold the polygon that shows the same, and the record of the inverted
// clip beside it gives the clip back on reading. 2010 files hold the inverted clip itself.
TEST_F(HostedUnderlay, AnInvertedClipGoesToOlderFilesAsItsPolygonAndComesBackOnReading)
{
    constexpr PvGePoint2d kCorners[] = {{2, 1}, {8, 4}};
    reference->setClipBoundary(kCorners);
    reference->setFlags(PvDbUnderlayReference::kShown | PvDbUnderlayReference::kClipOn |
                        PvDbUnderlayReference::kClipInverted);
    const PvArray<PvGePoint2d> polygon = reference->clipBoundaryForOldFormats();
    ASSERT_GT(polygon.size(), 5u);
    const PvDbObjectId id = reference->objectId();
    reference = nullptr;
    const PvDbConversion r2007{.format = PvDbFileType::Dwg, .version = DwgVersion::R2007};
    id.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave(r2007);
    EXPECT_EQ(pointsOf(id.safeOpenObject<PvDbPdfReference>()->clipBoundary()), polygon);
    // As the reader of such a file leaves it, to be converted when the load ends.
    id.stub()->set(PvDbStub::Flag::Composed, false);
    id.safeOpenObject(PvDbOpenMode::Write)->composeForLoad(r2007);
    const auto restored = id.safeOpenObject<PvDbPdfReference>();
    EXPECT_EQ(pointsOf(restored->clipBoundary()), pointsOf(kCorners));
    EXPECT_TRUE(restored->isClipInverted());
    EXPECT_TRUE(restored->extensionDictionary().isNull()) << "the record goes once it is read";

    const PvDbConversion r2010{.format = PvDbFileType::Dwg, .version = DwgVersion::R2010};
    const auto later = pvCreate<PvDbPdfReference>();
    later->setDefinitionId(definition->objectId());
    later->setClipBoundary(kCorners);
    later->setFlags(restored->flags());
    const PvDbObjectId laterId = database->addPvDbObject(later.get());
    later->decomposeForSave(r2010);
    EXPECT_EQ(pointsOf(later->clipBoundary()), pointsOf(kCorners));
    EXPECT_TRUE(laterId.safeOpenObject()->extensionDictionary().isNull());
}

TEST_F(HostedUnderlay, SnapPointsComeFromTheItemInTheWorldAndTheHostSaysWhetherTheContentSnaps)
{
    PvArray<PvGePoint3d> points;
    EXPECT_EQ(reference->getOsnapPoints(TestItem::kEndSnap, 0, {}, {}, PvGeMatrix3d(), points), PvResult::Ok);
    EXPECT_EQ(points, (PvArray<PvGePoint3d>{{120, 60, 0}}));
    EXPECT_EQ(reference->getOsnapPoints(TestItem::kEndSnap + 1, 0, {}, {}, PvGeMatrix3d(), points),
              PvResult::InvalidInput)
        << "the item's answer";

    EXPECT_TRUE(reference->isContentSnappable());
    drawingHost.setPDFOSNAP(false);
    EXPECT_FALSE(reference->isContentSnappable());
    EXPECT_EQ(errorOf([] { return pvCreate<PvDbPdfReference>()->isContentSnappable(); }), PvResult::NoDatabase);

    const struct {
        const char* what;
        const char* source;
        PvResult answer;
    } cases[] = {
        {"no definition", nullptr, PvResult::NullObjectId},
        {"a definition whose file is not there", "missing.pdf", PvResult::FileNotFound},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const auto other = pvCreate<PvDbPdfReference>();
        database->addPvDbObject(other.get());
        if (test.source) {
            const auto missing = pvCreate<PvDbPdfDefinition>();
            missing->setSourceFileName(PvString::fromUtf8(test.source));
            missing->addToDatabase(*database, PvString::fromUtf8(test.source));
            other->setDefinitionId(missing->objectId());
        }
        EXPECT_EQ(other->getOsnapPoints(TestItem::kEndSnap, 0, {}, {}, PvGeMatrix3d(), points), test.answer);
    }
}

/// Answers for every entity it is attached to with one point, where a host's own snaps would come from.
class TestGripPoints : public PvDbGripPointsPE
{
    PV_DECLARE_CLASS(TestGripPoints, PvDbGripPointsPE);

    PvResult getOsnapPoints(const PvDbEntity&, std::int32_t, PvGiMarker, const PvGePoint3d&, const PvGePoint3d&,
                            const PvGeMatrix3d&, PvArray<PvGePoint3d>& points) const override
    {
        points.push_back({7, 7, 7});
        return PvResult::InvalidIndex;
    }
};
PV_DEFINE_CLASS(TestGripPoints);

TEST_F(HostedUnderlay, AGripPointsExtensionOnTheClassAnswersSnapsInTheItemsPlace)
{
    PvDbPdfReference::classDescriptor()->addExtension(PvDbGripPointsPE::classDescriptor(), pvCreate<TestGripPoints>());
    PvArray<PvGePoint3d> points;
    const PvResult answer = reference->getOsnapPoints(TestItem::kEndSnap, 0, {}, {}, PvGeMatrix3d(), points);
    PvDbPdfReference::classDescriptor()->removeExtension(PvDbGripPointsPE::classDescriptor());
    EXPECT_EQ(answer, PvResult::InvalidIndex);
    EXPECT_EQ(points, (PvArray<PvGePoint3d>{{7, 7, 7}}));

    points.clear();
    EXPECT_EQ(reference->getOsnapPoints(TestItem::kEndSnap, 0, {}, {}, PvGeMatrix3d(), points), PvResult::Ok);
    EXPECT_EQ(points, (PvArray<PvGePoint3d>{{120, 60, 0}})) << "the item's again, once the extension is gone";
}

TEST_F(HostedUnderlay, TheCoordinateSystemIsThePlaneOfTheNormalWithoutPositionTurnOrScale)
{
    const PvGeVector3d down(0, 0, -1);
    EXPECT_EQ(reference->setTransform(PvGeMatrix3d::planeToWorld(down) * PvGeMatrix3d::translation({3, 4, 5}) *
                                      PvGeMatrix3d::rotation(1.0, PvGeVector3d::kZAxis) * PvGeMatrix3d::scaling(2.0)),
              PvResult::Ok);
    const PvGeMatrix3d ecs = reference->getEcs();
    // The arbitrary axis rule: a normal near Z takes the world's Y axis crossed with it as its X axis.
    EXPECT_TRUE((ecs * PvGeVector3d::kXAxis).isEqualTo(PvGeVector3d::kYAxis.crossProduct(down)));
    EXPECT_TRUE((ecs * PvGeVector3d::kZAxis).isEqualTo(down));
    EXPECT_EQ(ecs * PvGePoint3d(), PvGePoint3d());
    EXPECT_EQ(pvCreate<PvDbLine>()->getEcs(), PvGeMatrix3d()) << "an entity in world coordinates";
}

TEST_F(HostedUnderlay, LayersThatTheReferenceOverridesAreOffInViewportsOnly)
{
    pvDbNewRegApp(*database, u"AdeskUnderlayLayerOverrideData");
    PvResBufChain overrides;
    overrides.append(1001, u"AdeskUnderlayLayerOverrideData").append(1000, u"Notes");
    reference->setXData(overrides.head());
    reference->setFlags(PvDbUnderlayReference::kShown | PvDbUnderlayReference::kMonochrome);

    Recorder world;
    world.setGiContext(&context);
    EXPECT_FALSE(reference->worldDraw(world));
    ASSERT_EQ(world.itemDraws.size(), 1u);
    EXPECT_TRUE(world.itemDraws[0].layers.empty());
    EXPECT_TRUE(world.itemDraws[0].monochrome);

    Recorder viewport;
    viewport.setGiContext(&context);
    reference->viewportDraw(viewport);
    ASSERT_EQ(viewport.itemDraws.size(), 1u);
    const PvArray<PvDbUnderlayLayerRecord>& layers = viewport.itemDraws[0].layers;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].state, PvDbUnderlayLayerRecord::kOn);
    EXPECT_EQ(layers[1].name, u"Notes");
    EXPECT_EQ(layers[1].state, PvDbUnderlayLayerRecord::kOff);
}

TEST_F(HostedUnderlay, WhatCannotBeOpenedShowsANoteAndWhatIsNotThereShowsNothing)
{
    definition->setSourceFileName(u"missing.pdf");
    const Recorder draw = drawn();
    const std::pair<const char16_t*, double> lines[] = {
        {u"Sheet: 1", 0.0}, {u"File: missing.pdf", 1.0 / 3}, {u"Missing or invalid reference", 2.0 / 3}};
    ASSERT_EQ(draw.styledTexts.size(), std::size(lines));
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        const Recorder::StyledText& note = draw.styledTexts[i];
        EXPECT_EQ(note.characters, lines[i].first);
        EXPECT_TRUE(note.position.isEqualTo({0, lines[i].second, 0})) << "a third of a unit apart upwards";
        EXPECT_EQ(note.style.textSize(), 0.2);
        EXPECT_EQ(note.style.styleName(), u"Standard");
    }
    EXPECT_TRUE(definition->isLoadFailed());
    EXPECT_TRUE(drawn(PvGiRegenType::Extents).styledTexts.empty()) << "a note takes no room";
    const auto aboutTheFile = [](const std::string& warning) {
        return warning.find("missing.pdf") != std::string::npos;
    };
    EXPECT_EQ(std::count_if(drawingHost.warnings.begin(), drawingHost.warnings.end(), aboutTheFile), 1)
        << "once, whatever the fonts of the note say";

    const auto otherPage = pvCreate<PvDbPdfDefinition>();
    otherPage->setSourceFileName(u"plan.pdf");
    otherPage->setItemName(u"7");
    reference->setDefinitionId(otherPage->addToDatabase(*database, u"plan - 7"));
    const Recorder otherDraw = drawn();
    EXPECT_TRUE(otherDraw.styledTexts.empty() && otherDraw.polylines.empty() && otherDraw.itemDraws.empty());
    EXPECT_EQ(otherPage->load({}), PvResult::KeyNotFound);
    EXPECT_FALSE(otherPage->isLoadFailed());
}

TEST_F(HostedUnderlay, AViewThatHidesOrShadesShowsANoteAcrossThePageInItsPlace)
{
    const Recorder wireframe = drawn();
    EXPECT_TRUE(wireframe.styledTexts.empty());
    EXPECT_EQ(wireframe.itemDraws.size(), 2u) << "the world and the viewport";
    for (const PvGiRegenType regen : {PvGiRegenType::HideOrShade, PvGiRegenType::Render}) {
        SCOPED_TRACE(static_cast<int>(regen));
        const Recorder draw = drawn(regen);
        EXPECT_EQ(draw.itemDraws.size(), 1u) << "the world only";
        ASSERT_EQ(draw.styledTexts.size(), 1u);
        const Recorder::StyledText& note = draw.styledTexts[0];
        EXPECT_EQ(note.characters, u"Underlays can only be viewed in the 2D wireframe visual style.");
        EXPECT_TRUE(note.position.isEqualTo({0, 2.5, 0})) << "the left end of the 10 by 5 page's middle line";
        EXPECT_EQ(note.fill, PvGiFillType::Always);
        // An aligned text is as high as makes it as wide as the page; the standard style's shape font ends it at
        // its last stroke.
        ASSERT_TRUE(note.style.isShxFont());
        const PvGiTextExtents extents = context.textExtentsBox(note.style, PvStringView(note.characters), {});
        EXPECT_NEAR(extents.max.x, 10.0, 1e-9);
        EXPECT_EQ(draw.clips.size(), 1u) << "the note keeps within the page's clip";
    }
}

TEST(Underlay, ADefinitionThatTheDrawingMarksNotToLoadIsNeverOpened)
{
    const auto host = pvCreate<TestHost>();
    PvDbPdfDefinition::classDescriptor()->addExtension(PvDbUnderlayHostPE::classDescriptor(), host);
    for (const char* mark : {"NOLOAD", "LOAD"}) {
        SCOPED_TRACE(mark);
        DxfLoad drawing;
        ASSERT_EQ(drawing.load(newerFile("0|SECTION|2|OBJECTS|0|PDFDEFINITION|5|2D0|330|0|100|AcDbUnderlayDefinition|"
                                         "1|plan.pdf|2|1|1001|ACAD|1000|" +
                                         std::string(mark) + "|0|ENDSEC|")),
                  PvResult::Ok);
        const auto definition = drawing.database->getObjectId(PvDbHandle(0x2D0)).openObject<PvDbPdfDefinition>();
        ASSERT_TRUE(definition);
        host->loads = 0;
        if (mark == std::string("NOLOAD"))
            EXPECT_FALSE(definition->isLoaded());
        else
            definition->isLoaded();
        EXPECT_EQ(host->loads, mark == std::string("LOAD") ? 1 : 0);
    }
    PvDbPdfDefinition::classDescriptor()->removeExtension(PvDbUnderlayHostPE::classDescriptor());
}

TEST_F(HostedUnderlay, AProtectedFileTriesTheCachedPasswordsBeforeAskingAndKeepsOneThatOpensIt)
{
    host->required = u"secret";
    drawingHost.passwordCache().add(u"secret");
    EXPECT_TRUE(definition->isLoaded());
    EXPECT_EQ(drawingHost.prompts, 0);

    const auto other = pvCreate<PvDbPdfDefinition>();
    other->setSourceFileName(u"plan.pdf");
    other->addToDatabase(*database, u"plan - again");
    host->required = u"typed";
    drawingHost.typed = u"typed";
    EXPECT_EQ(other->load({}), PvResult::Ok);
    EXPECT_EQ(drawingHost.prompts, 1);
    EXPECT_EQ(drawingHost.passwordCache().passwords().back(), u"typed");
}

TEST_F(HostedUnderlay, DefinitionsGoIntoTheDictionaryOfTheirKindUnderUniqueNames)
{
    const auto named = database->getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    const auto kind = named->getAt(u"ACAD_PDFDEFINITIONS").openObject<PvDbDictionary>();
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->getAt(u"plan - 1"), definition->objectId());
    EXPECT_EQ(definition->addToDatabase(*database, u"elsewhere"), definition->objectId());
    const auto twin = pvCreate<PvDbPdfDefinition>();
    EXPECT_EQ(errorOf([&] { twin->addToDatabase(*database, u"plan - 1"); }), PvResult::DuplicateKey);
    EXPECT_EQ(errorOf([&] { twin->addToDatabase(*database, u""); }), PvResult::InvalidInput);
}
