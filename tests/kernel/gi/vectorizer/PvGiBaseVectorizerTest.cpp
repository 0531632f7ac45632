#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRecursionGuard.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gtest/gtest.h>

namespace {

using Attribute = PvGiAttribute;
using Flag = PvGiVectorizerFlag;
using Kind = RecordedPrimitive::Kind;
using Points = std::vector<PvGePoint3d>;

const Points kLine{{0, 0, 0}, {1, 0, 0}};
constexpr PvGiAttributes kCompound{Attribute::Entity, Attribute::Compound};
constexpr PvGeVector3d kX = PvGeVector3d::kXAxis;
constexpr PvGeVector3d kZ = PvGeVector3d::kZAxis;

void drawLine(PvGiWorldDraw& draw)
{
    draw.geometry().polyline(kLine);
}

TestDrawable::Draw nest(std::vector<const PvGiDrawable*> children)
{
    return [children](PvGiWorldDraw& draw) {
        for (const PvGiDrawable* child : children)
            draw.geometry().draw(*child);
    };
}

PvGiClipBoundary rectangle(const PvGePoint2d& a, const PvGePoint2d& b)
{
    return {.points = {a, b}};
}

/// Stands in for a view: it can freeze a layer, and collects errors instead of throwing them.
struct Vectorizer : PvGiBaseVectorizer {
    struct Viewport : PvGiViewport {
        PvDbStub* frozen = nullptr;
        bool isLayerVisible(PvDbStub* id) const override { return !frozen || id != frozen; }
    } view;
    std::vector<PvResult> errors;
    int flushes = 0;

    const PvGiViewport& viewport() const override { return view; }
    void onTraitsModified() override { ++flushes; }
    void reportDrawableError(PvDbStub*, const PvError& error) override { errors.push_back(error.code()); }
};

struct PvGiBaseVectorizerTest : testing::Test {
    PvGiBaseVectorizerTest()
    {
        vectorizer.setGiContext(&context);
        vectorizer.output().setDestGeometry(recorder);
        vectorizer.beginViewVectorization();
    }

    /// In a pass of its own.
    const std::vector<RecordedPrimitive>& draw(const PvGiDrawable& drawable)
    {
        recorder.primitives.clear();
        vectorizer.beginViewVectorization();
        vectorizer.draw(drawable);
        vectorizer.endViewVectorization();
        return recorder.primitives;
    }

    TestContext context;
    Vectorizer vectorizer;
    RecordingGeometry recorder{&vectorizer};
};

/// The traits that can be inherited, all given by one source.
struct Inherited {
    PvCmEntityColor color;
    PvLineWeight weight;
    PvCmTransparency transparency;
    PvGiPlotStyleNameType plotStyle;
    PvDbStub* material;

    PvGiSubEntityTraitsData on(const TestDrawable& layer) const
    {
        return {.layer = layer.id(),
                .material = material,
                .color = color,
                .transparency = transparency,
                .lineWeight = weight,
                .plotStyleNameType = plotStyle};
    }
    PvGiLayerTraitsData asLayer() const
    {
        return {.color = color,
                .lineweight = weight,
                .transparency = transparency,
                .plotStyleNameType = plotStyle,
                .material = material};
    }
};

TEST_F(PvGiBaseVectorizerTest, ResolvesByLayerAndByBlockThroughNestedReferences)
{
    using Style = PvGiPlotStyleNameType;
    const TestDrawable byLayerMaterial({}, Attribute::ByLayer), byBlockMaterial({}, Attribute::ByBlock);
    const TestDrawable steel, wood, glass;
    const Inherited byLayer{{}, PvLineWeight::ByLayer, {}, Style::ByLayer, byLayerMaterial.id()};
    const Inherited byBlock{PvCmEntityColor::byBlock(), PvLineWeight::ByBlock, PvCmTransparency::byBlock(),
                            Style::ByBlock, byBlockMaterial.id()};
    const Inherited red{{255, 0, 0}, PvLineWeight::W050, PvCmTransparency::fromAlpha(10), Style::ById, steel.id()};
    const Inherited green{{0, 255, 0}, PvLineWeight::W070, PvCmTransparency::fromAlpha(20), Style::ById, wood.id()};
    const Inherited blue{{0, 0, 255}, PvLineWeight::W090, PvCmTransparency::fromAlpha(30), Style::Default, glass.id()};

    const TestDrawable zero({}, {Attribute::LayerInherited, Attribute::LayerPlottable});
    TestDrawable redLayer({}, Attribute::LayerPlottable), greenLayer({}, Attribute::LayerPlottable);
    redLayer.layerTraits = red.asLayer();
    greenLayer.layerTraits = green.asLayer();

    TestDrawable line(drawLine);
    const TestDrawable innerBlock(nest({&line}), Attribute::Container);
    TestDrawable inner(nest({&innerBlock}), kCompound);
    const TestDrawable outerBlock(nest({&inner}), Attribute::Container);
    TestDrawable outer(nest({&outerBlock}), kCompound);
    outer.traits = blue.on(redLayer);

    const struct {
        const char* name;
        PvGiSubEntityTraitsData inner, line, expected;
    } cases[] = {
        {"its own", red.on(redLayer), blue.on(greenLayer), blue.on(greenLayer)},
        {"its layer's", red.on(redLayer), byLayer.on(greenLayer), green.on(greenLayer)},
        {"the reference's", red.on(zero), byBlock.on(greenLayer), red.on(greenLayer)},
        {"the reference's layer's", byLayer.on(greenLayer), byBlock.on(redLayer), green.on(redLayer)},
        {"the outer reference's", byBlock.on(zero), byBlock.on(greenLayer), blue.on(greenLayer)},
        {"layer 0 twice over", blue.on(zero), byLayer.on(zero), red.on(redLayer)},
    };
    for (const auto& c : cases) {
        inner.traits = c.inner;
        line.traits = c.line;
        draw(outer);
        EXPECT_TRUE(recorder.only().traits == c.expected) << c.name;
    }

    line.traits = byBlock.on(zero);
    const PvGiSubEntityTraitsData topLevel = draw(line).at(0).traits;
    EXPECT_EQ(topLevel.color.colorIndex(), 7);
    EXPECT_EQ(topLevel.lineWeight, context.defaultLineWeight());
    EXPECT_EQ(topLevel.transparency, PvCmTransparency::opaque());
    EXPECT_EQ(topLevel.layer, zero.id());
}

/// A weight that is no standard one, whether a drawable, its reference or its layer gives it, as a proxy's graphics, a
/// table's borders or a layer of a DXF file may, is drawn as a file's reader takes it: a value above the thickest as
/// the thickest, where it would cover the picture.
TEST_F(PvGiBaseVectorizerTest, DrawsAWeightThatIsNoneAsTheStandardOneThatItStandsFor)
{
    const auto weight = [](int value) { return static_cast<PvLineWeight>(value); };
    TestDrawable layer({}, Attribute::LayerPlottable);
    TestDrawable line(drawLine);
    const TestDrawable block(nest({&line}), Attribute::Container);
    TestDrawable reference(nest({&block}), kCompound);
    reference.traits = PvGiSubEntityTraitsData{.layer = layer.id(), .lineWeight = weight(20000)};

    const struct {
        int own, layers, drawn;
    } cases[] = {
        {7, 50, 9},
        {20000, 50, 211},
        {-7, 50, 50},
        {static_cast<int>(PvLineWeight::ByLayer), 212, 211},
        {static_cast<int>(PvLineWeight::ByLayer), -4, static_cast<int>(context.defaultLineWeight())},
    };
    for (const auto& c : cases) {
        layer.layerTraits.lineweight = weight(c.layers);
        line.traits = PvGiSubEntityTraitsData{.layer = layer.id(), .lineWeight = weight(c.own)};
        EXPECT_EQ(static_cast<int>(draw(line).at(0).traits.lineWeight), c.drawn) << c.own << " on " << c.layers;
    }
    line.traits = PvGiSubEntityTraitsData{.layer = layer.id(), .lineWeight = PvLineWeight::ByBlock};
    EXPECT_EQ(draw(reference).at(0).traits.lineWeight, PvLineWeight::W211);
}

TEST_F(PvGiBaseVectorizerTest, HidesWhatItsLayerHides)
{
    constexpr PvGiAttributes on = Attribute::LayerPlottable;
    constexpr PvGiAttributes off = on | Attribute::LayerOff;
    constexpr PvGiAttributes frozen = on | Attribute::LayerFrozen;
    constexpr PvGiAttributes dimension = kCompound | Attribute::Dimension;
    const struct {
        PvGiAttributes layer, drawable;
        PvGiVectorizerFlags flags;
        bool plotting, isAsked, isSeen;
    } cases[] = {
        {on, Attribute::Entity, {}, true, true, true},
        {on, Attribute::Invisible, {}, false, false, false},
        {on, Attribute::Invisible, Flag::DrawInvisible, false, true, true},
        {off, Attribute::Entity, {}, false, false, false},
        {off, Attribute::Entity, Flag::DrawLayerOff, false, true, true},
        {off, Attribute::Container, {}, false, true, false},
        {off, dimension, {}, false, true, false},
        {off, dimension, Flag::HideDimensionsOnLayerOff, false, false, false},
        {off, kCompound, Flag::HideDimensionsOnLayerOff, false, true, false},
        {frozen, kCompound, Flag::DrawLayerOff, false, false, false},
        {frozen, Attribute::Entity, Flag::DrawLayerFrozen, false, true, true},
        {{}, Attribute::Entity, {}, false, true, true},
        {{}, Attribute::Entity, {}, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        bool isAsked = false;
        const TestDrawable layer({}, c.layer);
        TestDrawable entity([&](PvGiWorldDraw& d) { isAsked = true, drawLine(d); }, c.drawable);
        entity.traits = PvGiSubEntityTraitsData{.layer = layer.id()};
        context.plotting = c.plotting;
        vectorizer.flushes = 0;
        vectorizer.setVectorizerFlags(c.flags);
        EXPECT_EQ(draw(entity).size(), std::size_t{c.isSeen});
        EXPECT_EQ(vectorizer.flushes, int{c.isSeen});
        EXPECT_EQ(isAsked, c.isAsked);
        vectorizer.setVectorizerFlags(c.flags, false);
    }
}

TEST_F(PvGiBaseVectorizerTest, AViewportOverridesAndFreezesLayersButLightsStillShine)
{
    TestDrawable layer({}, Attribute::LayerPlottable);
    layer.layerTraits.color = {1, 2, 3};
    layer.drawViewport = [](PvGiViewportDraw& d) {
        d.subEntityTraits().setLineWeight(PvLineWeight::W050);
        d.subEntityTraits().setThickness(9);
        d.geometry().polyline(kLine);
    };
    int asked = 0;
    TestDrawable entity([&](PvGiWorldDraw& d) { ++asked, drawLine(d); });
    entity.traits = PvGiSubEntityTraitsData{.layer = layer.id(), .color = {}, .lineWeight = PvLineWeight::ByLayer};

    draw(entity);
    EXPECT_EQ(recorder.only().traits.lineWeight, PvLineWeight::W050);
    EXPECT_EQ(recorder.only().traits.color, PvCmEntityColor(1, 2, 3));
    EXPECT_EQ(recorder.only().traits.thickness, 0);

    vectorizer.view.frozen = layer.id();
    EXPECT_TRUE(draw(entity).empty());
    EXPECT_EQ(asked, 1);
    entity.type = PvGiDrawableType::WebLight;
    draw(entity);
    EXPECT_EQ(asked, 2);
}

TEST_F(PvGiBaseVectorizerTest, OpensEachLayerOnceInAPass)
{
    const TestDrawable first({}, Attribute::LayerPlottable), second({}, Attribute::LayerPlottable);
    const TestDrawable entity([&](PvGiWorldDraw& d) {
        for (int i = 0; i < 10; ++i) {
            d.subEntityTraits().setLayer(i % 2 ? first.id() : second.id());
            drawLine(d);
        }
    });
    draw(entity);
    draw(entity);
    EXPECT_EQ(context.openCount, 4);
}

TEST_F(PvGiBaseVectorizerTest, TraitsOfAChildReachNeitherItsCompoundParentNorThatOnesSuccessor)
{
    TestDrawable child(drawLine);
    child.traits = PvGiSubEntityTraitsData{.thickness = 1};
    TestDrawable parent([&](PvGiWorldDraw& d) { d.geometry().draw(child), drawLine(d); }, kCompound);
    parent.traits = PvGiSubEntityTraitsData{.thickness = 2};
    const TestDrawable empty({}, kCompound), successor(drawLine);

    const auto& drawn = draw(TestDrawable(nest({&parent, &empty, &successor}), Attribute::Container));
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].traits.thickness, 1);
    EXPECT_EQ(drawn[1].traits.thickness, 2);
    EXPECT_EQ(drawn[2].traits.thickness, 0);
}

TEST_F(PvGiBaseVectorizerTest, AnExceptionLeavesTheStateAsItWas)
{
    const TestDrawable failing([](PvGiWorldDraw& d) {
        const PvGiTransformScope moved(d.geometry(), PvGeMatrix3d::translation(kX));
        const PvGiClipScope clipped(d.geometry(), rectangle({0, 0}, {1, 1}));
        d.subEntityTraits().setSelectionMarker(5);
        d.geometry().startAttributesSegment();
        throw PvError(PvResult::InvalidInput);
    });
    const PvGiVectorizerFlags flags = vectorizer.vectorizerFlags();

    EXPECT_THROW(vectorizer.draw(TestDrawable(nest({&failing}), kCompound | Attribute::Dimension)), PvError);
    EXPECT_EQ(vectorizer.vectorizerFlags(), flags);
    EXPECT_EQ(vectorizer.currentDrawable(), nullptr);
    EXPECT_EQ(vectorizer.byBlockTraits(), nullptr);
    EXPECT_EQ(vectorizer.selectionMarker(), 0);
    EXPECT_FALSE(vectorizer.hasClipBoundary());
    EXPECT_TRUE(vectorizer.getModelToWorldTransform().isIdentity());
}

TEST_F(PvGiBaseVectorizerTest, ReportsEndlessNestingAndDrawsTheRest)
{
    const TestDrawable line(drawLine);
    TestDrawable block({}, Attribute::Container);
    const TestDrawable reference(nest({&block}), kCompound);
    block.drawWorld = nest({&reference, &line});
    EXPECT_EQ(draw(block).size(), 1u);
    EXPECT_EQ(vectorizer.errors, std::vector{PvResult::EntityReferencesItself});
    EXPECT_THROW(PvGiBaseVectorizer().draw(block), PvError);

    TestDrawable::Draw deeper = [&](PvGiWorldDraw& d) { drawLine(d), d.geometry().draw(TestDrawable(deeper)); };
    EXPECT_EQ(draw(TestDrawable(deeper)).size(), std::size_t{PvRecursionGuard::kMaxDepth});
    EXPECT_EQ(vectorizer.errors.size(), 2u);
}

TEST_F(PvGiBaseVectorizerTest, DrawsForTheViewportOnlyWhenAllowedAndNothingOnceAborted)
{
    TestDrawable entity([&](PvGiWorldDraw& d) { drawLine(d); });
    entity.drawViewport = [&](PvGiViewportDraw& d) {
        d.geometry().polygonEye(kLine);
        d.geometry().polylineDc(kLine);
        context.aborted = true;
        d.geometry().polygonDc(kLine);
    };
    EXPECT_EQ(draw(entity).size(), 1u);
    vectorizer.setVectorizerFlags(Flag::WorldOnly, false);
    draw(entity);
    EXPECT_EQ(recorder.kinds(), (std::vector{Kind::Polyline, Kind::Polygon, Kind::Polyline}));
    EXPECT_TRUE(draw(entity).empty());
}

TEST_F(PvGiBaseVectorizerTest, NumbersSegmentsAndNestedDrawables)
{
    const auto markersOf = [&](const PvGiDrawable& drawable) {
        std::vector<PvGiMarker> markers;
        for (const RecordedPrimitive& primitive : draw(drawable))
            markers.push_back(primitive.selectionMarker);
        return markers;
    };

    const Points points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const TestDrawable polyline([&](PvGiWorldDraw& d) { d.geometry().polyline(points, nullptr, 7); });
    EXPECT_EQ(draw(polyline).at(0).baseMarker, 7);
    vectorizer.setDrawContextFlags(PvGiDrawContextFlag::PolylineMarkers);
    EXPECT_EQ(markersOf(polyline), (std::vector<PvGiMarker>{7, 8, 9}));
    EXPECT_EQ(recorder.primitives.back().points, (Points{points[2], points[3]}));

    const TestDrawable leaf([](PvGiWorldDraw& d) { d.subEntityTraits().setSelectionMarker(99), drawLine(d); });
    const TestDrawable branch(nest({&leaf, &leaf}));
    const TestDrawable root([&](PvGiWorldDraw& d) {
        d.geometry().startAttributesSegment();
        nest({&branch, &leaf, &leaf})(d);
    });
    EXPECT_EQ(markersOf(root), (std::vector<PvGiMarker>{2, 3, 2, 3}));
}

TEST_F(PvGiBaseVectorizerTest, ExtrudesByTheThicknessAlongTheUnitNormal)
{
    const PvGeVector3d normal(0, 0, 5);
    vectorizer.setThickness(0);
    vectorizer.circle({}, 1, normal);
    // That of a drawing a hundred-billionth across is a thickness.
    vectorizer.setThickness(1e-11);
    vectorizer.circle({}, 1e-11, normal);
    vectorizer.setThickness(2);
    vectorizer.circle({}, 1, normal);
    vectorizer.circularArc({0, 0, 0}, {3, 3, 0}, {6, 0, 0});
    vectorizer.circle({0, 0, 0}, {1, 1, 0}, {2, 2, 0});
    vectorizer.polyline(kLine, &normal);
    vectorizer.polyline(kLine);

    const std::optional<PvGeVector3d> expected[] = {{}, kZ * 1e-11, kZ * 2, kZ * -2, {}, kZ * 2, {}};
    ASSERT_EQ(recorder.primitives.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(recorder.primitives[i].extrusion, expected[i]) << i;
}

TEST_F(PvGiBaseVectorizerTest, DropsEmptyPrimitivesAndRefusesAMeshThatLacksVertices)
{
    vectorizer.polyline({});
    vectorizer.polygon({});
    vectorizer.mesh({-1, -2, kLine});
    EXPECT_THROW(vectorizer.mesh({65536, 65536, kLine}), PvError);
    vectorizer.ray({1, 1, 0}, {3, 1, 0});
    EXPECT_EQ(recorder.only().u, kX * 2);
}

TEST_F(PvGiBaseVectorizerTest, FoldsTheSizeAndSlantOfATextIntoItsAxes)
{
    const struct {
        double height, width, degrees;
        bool backward, upsideDown;
        PvGeVector3d u, v;
    } cases[] = {
        {2, 3, 0, false, false, {6, 0, 0}, {0, 2, 0}},   {0, 1, 0, false, false, {1, 0, 0}, {0, 1, 0}},
        {2, 3, 45, false, false, {6, 0, 0}, {2, 2, 0}},  {2, 3, -45, false, false, {6, 0, 0}, {-2, 2, 0}},
        {2, 1, 45, true, false, {-2, 0, 0}, {-2, 2, 0}}, {2, 1, 0, false, true, {2, 0, 0}, {0, -2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        PvGiTextStyle style;
        style.setTextSize(c.height);
        style.setXScale(c.width);
        style.setObliquingAngle(pvToRadians(c.degrees));
        style.setBackward(c.backward);
        style.setUpsideDown(c.upsideDown);
        style.setUnderlined(true);
        vectorizer.text({}, kZ, kX * 7, u"ab", false, style);

        const RecordedPrimitive& text = recorder.primitives.back();
        EXPECT_EQ(text.u, c.u);
        EXPECT_EQ(text.v, c.v);
        EXPECT_EQ(text.style.flags(), PvGiTextStyle::Flag::Underlined);
        EXPECT_EQ(text.style.textSize() * text.style.xScale() + text.style.obliquingAngle(), 1);
    }

    vectorizer.text({}, kZ, kX, 2, 1, 1.6, u"too steep");
    EXPECT_EQ(recorder.primitives.back().v, PvGeVector3d(0, 2, 0));
    EXPECT_TRUE(recorder.primitives.back().raw);
}

TEST_F(PvGiBaseVectorizerTest, DrawsTheOutlineOfABoundaryInModelCoordinates)
{
    PvGiClipBoundary boundary = rectangle({0, 0}, {2, 4});
    boundary.toClipSpace = PvGeMatrix3d::scaling(2.0);
    boundary.inverseBlockTransform = PvGeMatrix3d::translation(kX * 10);
    const TestDrawable clipped([&](PvGiWorldDraw& d) { const PvGiClipScope scope(d.geometry(), boundary); });
    EXPECT_TRUE(draw(clipped).empty());

    boundary.drawBoundary = true;
    EXPECT_EQ(draw(clipped).at(0).points, (Points{{10, 0, 0}, {10, 2, 0}, {11, 2, 0}, {11, 0, 0}, {10, 0, 0}}));

    boundary.outline = {{{0, 0}, {2, 0}, {0, 2}}, {{4, 4}, {6, 6}}};
    ASSERT_EQ(draw(clipped).size(), 2u);
    EXPECT_EQ(recorder.primitives[0].points, (Points{{10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {10, 0, 0}}));
}

TEST_F(PvGiBaseVectorizerTest, DrawsNothingWhileNestedBoundariesHaveNothingInCommon)
{
    const PvGiClipBoundary near = rectangle({-2, -2}, {2, 2});
    const PvGiClipScope outer(vectorizer, near);
    {
        const PvGiTransformScope away(vectorizer, PvGeMatrix3d::translation(kX * 5));
        const PvGiClipScope missing(vectorizer, near);
        {
            const PvGiClipScope further(vectorizer, near);
        }
        vectorizer.polyline(kLine);
        vectorizer.polylineEye(kLine);
        vectorizer.draw(TestDrawable([](PvGiWorldDraw&) { ADD_FAILURE(); }));
        EXPECT_TRUE(recorder.primitives.empty());
    }
    vectorizer.polyline(kLine);
    vectorizer.polylineEye(kLine);
    EXPECT_EQ(recorder.primitives.size(), 2u);
}

} // namespace

namespace {

/// A material record, as a database's would be.
struct TestMaterial : TestDrawable {
    PvGiMaterialTraitsData data;
    using TestDrawable::TestDrawable;

    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* traits = pvGiTraitsCast<PvGiMaterialTraits>(target))
            traits->data = data;
        return attributes;
    }
};

TEST_F(PvGiBaseVectorizerTest, TakesWhatTheEffectiveMaterialSaysOnceInAPass)
{
    TestMaterial steel;
    steel.data.diffuse = {PvGiMaterialColor::Method::Override, 0.5, {10, 20, 30}};
    steel.data.channels.set(PvGiMaterialChannel::Specular);
    TestMaterial byLayer({}, Attribute::ByLayer);
    TestDrawable layer({}, Attribute::LayerPlottable);
    layer.layerTraits.material = steel.id();

    const PvGiMaterialTraitsData none = vectorizer.effectiveMaterialTraitsData();
    EXPECT_EQ(none.channels, PvGiMaterialChannel::Diffuse);
    EXPECT_EQ(none.extraScales, (std::array{100.0, 100.0, 100.0, 100.0}));
    EXPECT_EQ(none.extraSettings, (std::array{3, 3}));
    EXPECT_EQ(none.diffuseMap.source, PvGiMaterialMap::Source::File);
    EXPECT_EQ(none.diffuseMap.blendFactor, 1.0);

    const int opened = context.openCount;
    for (PvDbStub* material : {steel.id(), byLayer.id(), steel.id()}) {
        vectorizer.setTraitsData({.layer = layer.id(), .material = material});
        const PvGiMaterialTraitsData& taken = vectorizer.effectiveMaterialTraitsData();
        EXPECT_EQ(taken.diffuse, steel.data.diffuse);
        EXPECT_EQ(taken.channels, PvGiMaterialChannels({PvGiMaterialChannel::Diffuse, PvGiMaterialChannel::Specular}));
    }
    EXPECT_EQ(context.openCount - opened, 3) << "the layer and both materials, each once";

    PvGiMaterialTraitsData painted;
    painted.diffuse.color = {1, 2, 3};
    vectorizer.setCachedMaterialTraits(steel.id(), painted);
    EXPECT_EQ(vectorizer.effectiveMaterialTraitsData().diffuse, steel.data.diffuse) << "a known material keeps its own";
    vectorizer.setCachedMaterialTraits(steel.id(), painted, true);
    EXPECT_EQ(vectorizer.effectiveMaterialTraitsData().diffuse, painted.diffuse);
}

} // namespace
