#include "kernel/gs/model/PvGsBaseModel.h"

#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/gi/PvGiPathNode.h"
#include "kernel/gi/traits/PvGiLightTraits.h"
#include "kernel/gs/model/PvGsBlockNode.h"
#include "kernel/gs/model/PvGsBlockReferenceNode.h"
#include "kernel/gs/model/PvGsContainerNode.h"
#include "kernel/gs/model/PvGsEntityNode.h"
#include "kernel/gs/model/PvGsHighlightBranch.h"
#include "kernel/gs/model/PvGsLayerNode.h"
#include "kernel/gs/model/PvGsLightNode.h"
#include "kernel/gs/model/PvGsMInsertBlockNode.h"
#include "kernel/gs/model/PvGsRegenDrawAdaptors.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"
#include "tests/kernel/gs/model/TestReferences.h"

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

namespace {

using Kind = RecordedPrimitive::Kind;
using Points = std::vector<PvGePoint3d>;

struct WarningServices : PvRxSystemServices {
    std::vector<PvString> warnings;
    void warning(PvStringView text) override { warnings.emplace_back(text); }
};

/// A block of lines on layers, drawn through the node cache of a device that records metafiles.
class PvGsBaseModelTest : public testing::Test
{
protected:
    PvGsBaseModelTest()
    {
        pvRuntimeInitialize(services);
        PvGiContext::classDescriptor()->addExtension(PvGiIndirectEntityAccessor::classDescriptor(), references);
        device->hasMetafiles = true;
        device->setUserGiContext(&context);
        view.setUserGiContext(&context);
        walls->layerTraits.color = {255, 0, 0};
        notes->layerTraits.color = {0, 255, 0};
        block->drawWorld = [this](PvGiWorldDraw& draw) {
            for (const PvSmartPtr<TestDrawable>& child : children)
                draw.geometry().draw(*child);
        };
    }
    ~PvGsBaseModelTest() override
    {
        device.reset();
        model.reset();
        PvGiContext::classDescriptor()->removeExtension(PvGiIndirectEntityAccessor::classDescriptor());
        pvRuntimeUninitialize();
    }

    /// A reference that the drawing's accessor knows as one, drawing the block under the transform.
    PvSmartPtr<TestDrawable> referenceTo(const PvSmartPtr<TestDrawable>& block, const PvGeMatrix3d& transform = {})
    {
        const PvSmartPtr<TestDrawable> reference = pvCreate<TestDrawable>(
            [=](PvGiWorldDraw& draw) {
                const PvGiTransformScope placed(draw.geometry(), transform);
                draw.geometry().draw(*block);
            },
            PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound});
        reference->persistent = true;
        references->blockOf[reference.get()] = block.get();
        return reference;
    }

    PvSmartPtr<TestDrawable> addLine(double from, double to, const TestDrawable& layer)
    {
        PvSmartPtr<TestDrawable> line = pvCreate<TestDrawable>([=](PvGiWorldDraw& draw) {
            draw.geometry().polyline(Points{{from, 0, 0}, {to, 0, 0}});
        });
        line->traits = PvGiSubEntityTraitsData{.layer = layer.id()};
        children.push_back(line);
        return line;
    }

    /// Draws the whole view again, and answers the ends of the lines along X and how many drawables were recorded.
    std::pair<std::vector<double>, std::size_t> redraw()
    {
        view.drawn.primitives.clear();
        view.invalidate();
        device->update();
        std::vector<double> ends;
        for (const RecordedPrimitive& piece : view.drawn.primitives) {
            if (piece.kind == Kind::Polyline)
                ends.insert(ends.end(), {piece.points.front().x, piece.points.back().x});
        }
        return {ends, model->recordingCount()};
    }

    WarningServices services;
    PvSmartPtr<TestReferences> references = pvCreate<TestReferences>();
    TestContext context;
    PvSmartPtr<PvGsBaseModel> model = pvCreate<PvGsBaseModel>();
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    PvSmartPtr<TestDrawable> walls = pvCreate<TestDrawable>(TestDrawable::Draw(), PvGiAttribute::LayerPlottable);
    PvSmartPtr<TestDrawable> notes = pvCreate<TestDrawable>(TestDrawable::Draw(), PvGiAttribute::LayerPlottable);
    PvSmartPtr<TestDrawable> block = pvCreate<TestDrawable>();
    std::vector<PvSmartPtr<TestDrawable>> children;
};

using Redrawn = std::pair<std::vector<double>, std::size_t>;

TEST_F(PvGsBaseModelTest, ADrawableIsRecordedOnceAndPlayedAtEveryDrawLikeAnUncachedOne)
{
    addLine(0, 1, *walls);
    addLine(2, 3, *notes);
    view.add(*block, model.get());

    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3}, 2));
    const RecordingGeometry cached = view.drawn;
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3}, 2)) << "played from the cache";
    EXPECT_TRUE(device->isValid());

    view.eraseAll();
    view.add(*block);
    redraw();
    ASSERT_EQ(view.drawn.primitives.size(), cached.primitives.size());
    for (std::size_t i = 0; i < cached.primitives.size(); ++i) {
        EXPECT_EQ(view.drawn.primitives[i].points, cached.primitives[i].points);
        EXPECT_EQ(view.drawn.primitives[i].traits.color, cached.primitives[i].traits.color) << "colours by layer";
    }
}

TEST_F(PvGsBaseModelTest, ADrawableThatHoldsNoOthersIsDrawnOnceWhenItIsFirstRecorded)
{
    const PvSmartPtr<TestDrawable> line = pvCreate<TestDrawable>([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{0, 0, 0}, {1, 0, 0}});
    });
    view.add(*line, model.get());
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 1)) << "looking for what it holds draws nothing";
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 1));
}

TEST_F(PvGsBaseModelTest, EachRunOfGeometryInAMaterialIsPlayedWithThatMaterialOrNoneCurrent)
{
    const PvSmartPtr<TestDrawable> brick = pvCreate<TestDrawable>();
    const PvSmartPtr<TestDrawable> glass = pvCreate<TestDrawable>();
    const std::pair<double, PvDbStub*> lines[] = {
        {0, brick->id()}, {2, glass->id()}, {4, glass->id()}, {6, nullptr}, {8, brick->id()}};
    children.push_back(pvCreate<TestDrawable>([&](PvGiWorldDraw& draw) {
        for (const auto& [from, material] : lines) {
            draw.subEntityTraits().setMaterial(material);
            draw.geometry().polyline(Points{{from, 0, 0}, {from + 1, 0, 0}});
        }
    }));
    view.add(*block, model.get());

    const std::vector<PvDbStub*> materialsOfTheRuns{brick->id(), glass->id(), nullptr, brick->id()};
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1));
    EXPECT_EQ(view.playedMaterials, materialsOfTheRuns);
    view.playedMaterials.clear();
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1)) << "played from the cache";
    EXPECT_EQ(view.playedMaterials, materialsOfTheRuns);
    EXPECT_EQ(model->materialCache().nodeCount(), 2u);

    model->onModified(*glass);
    context.gone.insert(glass->id());
    view.playedMaterials.clear();
    redraw();
    EXPECT_EQ(view.playedMaterials, (std::vector<PvDbStub*>{brick->id(), nullptr, nullptr, brick->id()}))
        << "a changed material that no longer opens plays as none";
}

TEST_F(PvGsBaseModelTest, WhatTheDrawingTellsOfItsDrawablesReachesWhatIsRecordedOfThem)
{
    const PvSmartPtr<TestDrawable> first = addLine(0, 1, *walls);
    const PvSmartPtr<TestDrawable> second = addLine(2, 3, *walls);
    view.add(*block, model.get());
    redraw();

    ASSERT_TRUE(device->isValid());
    model->onModified(*second);
    EXPECT_FALSE(device->isValid()) << "where the line was is drawn again";
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3}, 3)) << "the modified line alone is recorded again";
    children.erase(children.begin());
    model->onErased(*first);
    EXPECT_EQ(redraw(), Redrawn({2, 3}, 3));
    int listings = 0;
    block->drawWorld = [this, &listings](PvGiWorldDraw& draw) {
        ++listings;
        for (const PvSmartPtr<TestDrawable>& child : children)
            draw.geometry().draw(*child);
    };
    model->onAdded(*addLine(4, 5, *walls), block->id());
    EXPECT_EQ(redraw(), Redrawn({2, 3, 4, 5}, 4)) << "only the new line is recorded, at the end";
    EXPECT_EQ(listings, 0) << "the block's list grows without being made anew";

    model->setAddMode(PvGsBaseModel::kAddAtHead);
    const PvSmartPtr<TestDrawable> added = addLine(6, 7, *walls);
    model->onAdded(*added, block->id());
    model->onAdded(*added, block->id());
    EXPECT_EQ(redraw(), Redrawn({2, 3, 4, 5, 6, 7}, 5)) << "added at the head, then put in drawing order";
    EXPECT_EQ(listings, 1);
}

TEST_F(PvGsBaseModelTest, TheModelOwnsANodeOfEachKindUntilItsDrawableIsErasedOrTheCacheIsCleared)
{
    const PvSmartPtr<TestDrawable> brick = pvCreate<TestDrawable>();
    const PvSmartPtr<TestDrawable> first = addLine(0, 1, *walls);
    const PvSmartPtr<TestDrawable> second = addLine(2, 3, *notes);
    second->drawWorld = [&](PvGiWorldDraw& draw) {
        draw.subEntityTraits().setMaterial(brick->id());
        draw.geometry().polyline(Points{{2, 0, 0}, {3, 0, 0}});
    };
    view.add(*block, model.get());
    redraw();
    using Kind = PvGsNodeKind;
    const auto counts = [&] {
        return std::vector<std::size_t>{model->nodeCount(Kind::Container), model->nodeCount(Kind::Entity),
                                        model->nodeCount(Kind::Layer), model->nodeCount(Kind::Material)};
    };
    ASSERT_EQ(counts(), (std::vector<std::size_t>{1, 2, 2, 1}));

    model->onModified(*notes);
    model->onErased(*notes);
    EXPECT_EQ(model->changedLayerCount(), 0u) << "an erased layer leaves the list of changed layers";
    EXPECT_EQ(model->materialCache().nodeCount(), 1u);
    model->onErased(*brick);
    EXPECT_EQ(model->materialCache().nodeCount(), 0u);
    EXPECT_EQ(counts(), (std::vector<std::size_t>{1, 2, 1, 0}));
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3}, 3)) << "what named the nodes that went records again";
    EXPECT_EQ(counts(), (std::vector<std::size_t>{1, 2, 2, 1}));

    children.erase(children.begin());
    model->onErased(*first);
    EXPECT_EQ(counts(), (std::vector<std::size_t>{1, 1, 2, 1}));
    EXPECT_EQ(redraw(), Redrawn({2, 3}, 3));

    model->onErased(*block);
    EXPECT_EQ(counts(), (std::vector<std::size_t>{0, 0, 2, 1})) << "a transient child goes with its container";
    EXPECT_EQ(redraw(), Redrawn({2, 3}, 4)) << "the view takes a new root";

    model->clearNodeCache();
    EXPECT_EQ(counts(), (std::vector<std::size_t>{0, 0, 0, 0}));
    EXPECT_EQ(redraw(), Redrawn({2, 3}, 5));
}

TEST_F(PvGsBaseModelTest, ABlockWhoseDrawOrderChangedListsItsDrawablesAgainInTheNewOrderWithoutRecordingThem)
{
    addLine(0, 1, *walls);
    addLine(2, 3, *notes);
    const PvSmartPtr<TestDrawable> drawOrder = pvCreate<TestDrawable>();
    references->blockOfDrawOrder[drawOrder.get()] = block.get();
    view.add(*block, model.get());
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3}, 2));

    std::swap(children.front(), children.back());
    ASSERT_TRUE(device->isValid());
    model->onModified(*drawOrder);
    EXPECT_FALSE(device->isValid()) << "the view draws again";
    EXPECT_EQ(redraw(), Redrawn({2, 3, 0, 1}, 2));
}

TEST_F(PvGsBaseModelTest, ADrawableAddedToABlockJoinsItsListAndOnlyItRecordsWhereverItWentIn)
{
    block->persistent = true;
    addLine(0, 1, *walls);
    addLine(2, 3, *walls);
    view.add(*block, model.get());
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3}, 2));

    const PvSmartPtr<TestDrawable> appended = addLine(4, 5, *walls);
    model->onAdded(*appended, block->id());
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3, 4, 5}, 3)) << "at the end, where the block draws it";

    // Added at the head, out of drawing order: the next update lists the block again in the order it draws.
    const PvSmartPtr<TestDrawable> inserted = pvCreate<TestDrawable>([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{6, 0, 0}, {7, 0, 0}});
    });
    children.insert(children.begin() + 1, inserted);
    model->setAddMode(PvGsBaseModel::kAddAtHead);
    model->onAdded(*inserted, block->id());
    EXPECT_EQ(redraw(), Redrawn({0, 1, 6, 7, 2, 3, 4, 5}, 4));

    const PvSmartPtr<TestDrawable> erased = children[2];
    model->onErased(*erased);
    std::erase(children, erased);
    EXPECT_EQ(redraw(), Redrawn({0, 1, 6, 7, 4, 5}, 4)) << "what went is not drawn, and nothing records again";
}

TEST_F(PvGsBaseModelTest, ALayerSwitchedOffIsLeftOutWithoutRecordingAgainButANewColourRecordsWhatLiesOnIt)
{
    addLine(0, 1, *walls);
    addLine(2, 3, *notes);
    view.add(*block, model.get());
    redraw();
    const auto change = [&](const std::function<void(TestDrawable&)>& edit) {
        edit(*notes);
        model->onModified(*notes);
        model->onModified(*notes);
        EXPECT_EQ(model->changedLayerCount(), 1u) << "a layer modified twice is on the list once";
    };

    change([](TestDrawable& layer) { layer.attributes.set(PvGiAttribute::LayerOff); });
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 2));
    change([](TestDrawable& layer) { layer.attributes.clear(PvGiAttribute::LayerOff); });
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3}, 2));
    change([](TestDrawable& layer) { layer.attributes.clear(PvGiAttribute::LayerPlottable); });
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3}, 2)) << "plotted or not is settled on playing";

    change([](TestDrawable& layer) { layer.layerTraits.color = {0, 0, 255}; });
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3}, 3)) << "only the line on the layer is recorded again";
    change([](TestDrawable& layer) { layer.attributes.set(PvGiAttribute::LayerFrozen); });
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 5)) << "what is drawn differs, inside blocks too";
    change([](TestDrawable& layer) { layer.attributes.clear(PvGiAttribute::LayerFrozen); });
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3}, 7));
    EXPECT_EQ(model->changedLayerCount(), 0u);
}

TEST_F(PvGsBaseModelTest, InvalidationByHintReachesWhatItNamesAndRefusesAnUnknownHint)
{
    using Hint = PvGsBaseModel::InvalidationHint;
    addLine(0, 1, *walls);
    view.add(*block, model.get());
    redraw();
    for (const Hint hint : {Hint::Nothing, Hint::Materials, Hint::VectorizerCaches}) {
        model->invalidate(hint);
        EXPECT_EQ(redraw(), Redrawn({0, 1}, 1)) << static_cast<int>(hint);
    }
    model->invalidate(Hint::ViewProps);
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 2)) << "what the view was like is forgotten: all may have changed";
    model->onModified(*walls);
    model->invalidate(Hint::Everything);
    EXPECT_EQ(model->changedLayerCount(), 0u);
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 3));
    EXPECT_THROW(model->invalidate(static_cast<Hint>(5)), PvError);
}

TEST_F(PvGsBaseModelTest, AHighlightedPathMarksItsDrawableItsSubEntityOrWhatItNamesInsideABlock)
{
    const PvSmartPtr<TestDrawable> line = addLine(0, 1, *walls);
    const PvSmartPtr<TestDrawable> leaf = pvCreate<TestDrawable>([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{5, 0, 0}, {6, 0, 0}});
    });
    const PvSmartPtr<TestDrawable> door =
        pvCreate<TestDrawable>([leaf](PvGiWorldDraw& draw) { draw.geometry().draw(*leaf); }, PvGiAttribute::Container);
    const PvSmartPtr<TestDrawable> reference =
        pvCreate<TestDrawable>([door](PvGiWorldDraw& draw) { draw.geometry().draw(*door); },
                               PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound});
    children.push_back(reference);
    view.add(*block, model.get());
    redraw();
    const auto nodeOf = [&](const TestDrawable& drawable) {
        return dynamic_cast<const PvGsEntityNode*>(model->findNode(drawable));
    };
    const auto highlight = [&](std::initializer_list<const TestDrawable*> drawables, PvGiMarker marker, bool on) {
        PvGiPathNode* head = nullptr;
        std::vector<std::unique_ptr<PvGiPathNode>> path;
        for (const TestDrawable* drawable : drawables)
            path.push_back(std::make_unique<PvGiPathNode>(head, drawable, nullptr));
        path.back()->setSelectionMarker(marker);
        model->highlight(*path.back(), on);
        while (!path.empty())
            path.pop_back();
    };

    highlight({block.get(), line.get()}, 0, true);
    EXPECT_TRUE(nodeOf(*line)->flags().hasAll({PvGsNodeFlag::Highlighted, PvGsNodeFlag::WholeBranchHighlighted}));
    EXPECT_EQ(redraw().second, 3u) << "a device that does not highlight as it plays records the drawable again";
    highlight({block.get(), line.get()}, 0, false);
    EXPECT_FALSE(nodeOf(*line)->isHighlighted());

    device->setOptions({PvGsDevice::Option::DynamicHighlight, PvGsDevice::Option::DynamicSubHighlight});
    const std::size_t recorded = redraw().second;
    highlight({block.get(), line.get()}, 3, true);
    highlight({block.get(), line.get()}, 3, true);
    ASSERT_TRUE(nodeOf(*line)->highlightBranch());
    EXPECT_THAT(nodeOf(*line)->highlightBranch()->markers(), testing::ElementsAre(3));
    EXPECT_FALSE(nodeOf(*line)->flags().has(PvGsNodeFlag::WholeBranchHighlighted)) << "only the sub-entity";
    highlight({block.get(), line.get()}, 3, false);
    EXPECT_FALSE(nodeOf(*line)->highlightBranch());
    EXPECT_FALSE(nodeOf(*line)->isHighlighted());

    highlight({block.get(), reference.get(), door.get(), leaf.get()}, 0, true);
    const PvGsHighlightBranch* inside = nodeOf(*reference)->highlightBranch();
    ASSERT_TRUE(inside);
    EXPECT_TRUE(inside->findChild(*leaf)) << "the block itself names nothing";
    EXPECT_TRUE(nodeOf(*reference)->isHighlighted());
    highlight({block.get(), reference.get(), door.get(), leaf.get()}, 0, false);
    EXPECT_FALSE(nodeOf(*reference)->highlightBranch());
    EXPECT_FALSE(nodeOf(*reference)->isHighlighted());
    EXPECT_EQ(redraw().second, recorded) << "a device that highlights as it plays only draws again";
}

TEST_F(PvGsBaseModelTest, HighlightedChildrenDrawAfterAllOthersInDrawingOrderAmongThemselves)
{
    const PvSmartPtr<TestDrawable> first = addLine(0, 1, *walls);
    addLine(2, 3, *walls);
    const PvSmartPtr<TestDrawable> third = addLine(4, 5, *notes);
    addLine(6, 7, *notes);
    device->setOptions({PvGsDevice::Option::DynamicHighlight, PvGsDevice::Option::DynamicSubHighlight});
    view.add(*block, model.get());
    redraw();
    const auto highlight = [&](const TestDrawable& drawable, bool on) {
        PvGiPathNode* head = nullptr;
        const PvGiPathNode root(head, block.get(), nullptr);
        const PvGiPathNode leaf(head, &drawable, nullptr);
        model->highlight(leaf, on);
    };

    highlight(*third, true);
    highlight(*first, true);
    EXPECT_EQ(redraw(), Redrawn({2, 3, 6, 7, 0, 1, 4, 5}, 4));
    highlight(*first, false);
    highlight(*third, false);
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3, 4, 5, 6, 7}, 4));
}

TEST_F(PvGsBaseModelTest, ADeviceThatMeasuresItsUpdatesSumsTheTimeThatItsContainersSpentInTheirs)
{
    constexpr auto kRecordingTime = std::chrono::milliseconds(20);
    children.push_back(pvCreate<TestDrawable>([=](PvGiWorldDraw& draw) {
        std::this_thread::sleep_for(kRecordingTime);
        draw.geometry().polyline(Points{{0, 0, 0}, {1, 0, 0}});
    }));
    view.add(*block, model.get());
    redraw();
    EXPECT_EQ(device->updateTimes().containers, 0.0) << "not measured";

    device->setOptions(PvGsDevice::Option::MeasureTimes);
    model->invalidate(PvGsBaseModel::InvalidationHint::Everything);
    redraw();
    EXPECT_GE(device->updateTimes().containers, double(kRecordingTime.count()));
    EXPECT_GE(device->updateTimes().total, device->updateTimes().containers);
    EXPECT_EQ(device->updateTimes().geometry, 0.0) << "view by view, the two phases are not apart";
    redraw();
    EXPECT_LT(device->updateTimes().containers, double(kRecordingTime.count()))
        << "only the last update's, which played what was recorded";

    device->setOptions(PvGsDevice::Option::TwoPhaseUpdate);
    model->invalidate(PvGsBaseModel::InvalidationHint::Everything);
    redraw();
    const PvGsDevice::UpdateTimes times = device->updateTimes();
    EXPECT_GE(times.geometry, double(kRecordingTime.count()));
    EXPECT_GE(times.total, times.geometry);
    EXPECT_EQ(times.screen, times.total - times.geometry);
}

TEST_F(PvGsBaseModelTest, ALayerFrozenAtTheFirstDrawIsShownOnceThawed)
{
    addLine(0, 1, *walls);
    addLine(2, 3, *notes);
    notes->attributes.set(PvGiAttribute::LayerFrozen);
    view.add(*block, model.get());
    EXPECT_EQ(redraw().first, std::vector<double>({0, 1}));
    notes->attributes.clear(PvGiAttribute::LayerFrozen);
    model->onModified(*notes);
    EXPECT_EQ(redraw().first, std::vector<double>({0, 1, 2, 3}));
}

TEST_F(PvGsBaseModelTest, ALayerThatOverridesItsTraitsInAViewportKeepsThemForEachView)
{
    addLine(0, 1, *walls);
    walls->drawViewport = [](PvGiViewportDraw& draw) {
        draw.subEntityTraits().setTrueColor(PvCmEntityColor(0, 0, draw.viewport().viewportNumber() == 0 ? 255 : 128));
    };
    view.add(*block, model.get());
    redraw();
    const auto* layer = dynamic_cast<const PvGsLayerNode*>(model->findLayerNode(walls->id()));
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->has(PvGsLayerNodeFlag::PerViewport));
    const std::int32_t localId = view.localViewportId(model.get());
    ASSERT_TRUE(layer->traits(localId));
    EXPECT_EQ(layer->traits(localId)->color, PvCmEntityColor(0, 0, 255));
    EXPECT_THROW(layer->traits(localId + 5), PvError) << "past the records kept";

    walls->drawViewport = {};
    model->onModified(*walls);
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 2)) << "the overrides went";
    EXPECT_FALSE(layer->has(PvGsLayerNodeFlag::PerViewport));
}

TEST_F(PvGsBaseModelTest, ALayerThatOverridesItsTraitsPerViewportIsComparedInEachViewAsThatViewSeesIt)
{
    addLine(0, 1, *walls);
    const PvSmartPtr<TestDrawable> viewport = pvCreate<TestDrawable>();
    const PvSmartPtr<PvGsView> other = device->createView({.viewportObjectId = viewport->id()});
    other->setView({0, 0, 1}, {}, PvGeVector3d::kYAxis, 100, 100);
    other->setUserGiContext(&context);
    device->addView(*other);
    std::uint8_t blueThere = 128;
    walls->drawViewport = [&](PvGiViewportDraw& draw) {
        draw.subEntityTraits().setTrueColor(PvCmEntityColor(0, 0, draw.viewportObjectId() ? blueThere : 255));
    };
    view.add(*block, model.get());
    other->add(*block, model.get());
    const auto redrawBoth = [&] {
        other->invalidate();
        return redraw();
    };
    EXPECT_EQ(redrawBoth().second, 2u) << "once for each viewport";

    model->onModified(*walls);
    EXPECT_EQ(redrawBoth().second, 2u) << "the same in both views";
    walls->attributes.set(PvGiAttribute::LayerOff);
    model->onModified(*walls);
    EXPECT_EQ(redrawBoth(), Redrawn({}, 2)) << "switched off in both, and drawn again only";
    walls->attributes.clear(PvGiAttribute::LayerOff);
    blueThere = 64;
    model->onModified(*walls);
    EXPECT_EQ(redrawBoth(), Redrawn({0, 1}, 4)) << "changed in the other view";
}

TEST_F(PvGsBaseModelTest, WhatTheRecordingDependsOnRecordsAgainAndNothingElseDoes)
{
    addLine(0, 1, *walls);
    view.add(*block, model.get());
    redraw();

    view.setLineweightToDcScale(2.0);
    EXPECT_EQ(redraw().second, 1u) << "lineweights are taken up on playing";
    view.setView({5, 0, 1}, {5, 0, 0}, PvGeVector3d::kYAxis, view.fieldWidth(), view.fieldHeight());
    EXPECT_EQ(redraw().second, 2u) << "devices record in eye space";
    view.freezeLayer(walls->id());
    EXPECT_EQ(redraw(), Redrawn({}, 3));
}

TEST_F(PvGsBaseModelTest, AViewThatTakesTheNumberOfOneThatWentPlaysWhatThatOneRecordedButWhatItFroze)
{
    addLine(0, 1, *walls);
    addLine(2, 3, *notes);
    view.freezeLayer(notes->id());
    view.add(*block, model.get());
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 2));

    device->eraseView(view);
    RecordingView& next = device->addTopView();
    next.add(*block, model.get());
    next.invalidate();
    device->update();
    EXPECT_EQ(next.drawn.primitives.size(), 2u) << "both lines";
    EXPECT_EQ(model->recordingCount(), 4u);

    device->eraseView(next);
    RecordingView& same = device->addTopView();
    same.add(*block, model.get());
    same.invalidate();
    device->update();
    EXPECT_EQ(same.drawn.primitives.size(), 2u);
    EXPECT_EQ(model->recordingCount(), 4u) << "one like the view that went plays what that one recorded";
}

/// Views whose facts agree share what one of them recorded; one whose eye lies elsewhere records its own. Of a scene a
/// trillionth across, a view whose eye lay five times as far along took the first one's recording, which its device
/// drew where the first view shows it: its eye lay less than a ten-billionth away.
TEST_F(PvGsBaseModelTest, ViewsWhoseFactsAgreeShareTheMetafilesAndOneThatFreezesMorePlaysThemWithoutItsLayers)
{
    for (const double size : {1.0, 1e-12, 1e12}) {
        SCOPED_TRACE(testing::Message() << "a scene " << size << " across");
        children.clear();
        // The views go before the cache that they draw through.
        const PvSmartPtr<PvGsBaseModel> cache = pvCreate<PvGsBaseModel>();
        const PvSmartPtr<RecordingDevice> views = pvCreate<RecordingDevice>();
        views->hasMetafiles = true;
        views->setUserGiContext(&context);
        addLine(0, size, *walls);
        addLine(2 * size, 3 * size, *notes);
        const auto addView = [&](double x) -> RecordingView& {
            RecordingView& added = views->addTopView();
            added.setUserGiContext(&context);
            added.setView({x, 0, size}, {x, 0, 0}, PvGeVector3d::kYAxis, 10 * size, 10 * size);
            added.add(*block, cache.get());
            return added;
        };
        const RecordingView& first = addView(0);
        const RecordingView& twin = addView(0);
        RecordingView& frozen = views->addTopView();
        frozen.setUserGiContext(&context);
        frozen.setView({0, 0, size}, {}, PvGeVector3d::kYAxis, 10 * size, 10 * size);
        frozen.freezeLayer(notes->id());
        frozen.add(*block, cache.get());
        const RecordingView& moved = addView(5 * size);

        views->update();
        EXPECT_EQ(first.drawn.primitives.size(), 2u);
        EXPECT_EQ(twin.drawn.primitives.size(), 2u);
        ASSERT_EQ(frozen.drawn.primitives.size(), 1u);
        EXPECT_EQ(frozen.drawn.primitives[0].points.front().x, 0);
        ASSERT_EQ(moved.drawn.primitives.size(), 2u);
        EXPECT_DOUBLE_EQ(moved.drawn.primitives[0].points.front().x, -5 * size) << "in the eye of its own view";
        EXPECT_EQ(cache->recordingCount(), 4u) << "the first view and the one whose eye is elsewhere record";
    }
}

TEST_F(PvGsBaseModelTest, AViewThatPlaysWhatAnotherViewRecordedRedrawsWhereTheDrawableNowDraws)
{
    struct PartialDevice : RecordingDevice {
        bool supportPartialUpdate() const override { return true; }
    };
    const auto partial = pvCreate<PartialDevice>();
    partial->hasMetafiles = true;
    partial->setUserGiContext(&context);
    block->persistent = true;
    // Two views of one viewport share its number, and with it the metafile that the first records.
    PvGsClientViewInfo oneViewport;
    oneViewport.viewportId = 7;
    oneViewport.flags.set(PvGsClientViewInfo::Flag::OwnViewportId);
    for (const double left : {0.0, 0.5}) {
        const PvSmartPtr<PvGsView> half = partial->createView(oneViewport);
        half->setView({0, 0, 1}, {}, PvGeVector3d::kYAxis, 100, 100);
        half->setViewport({left, 0}, {left + 0.5, 1});
        half->setUserGiContext(&context);
        partial->addView(*half);
        half->add(*block, model.get());
    }
    partial->onSize({{0, 100}, {200, 0}});
    double from = 10;
    const PvSmartPtr<TestDrawable> line = pvCreate<TestDrawable>([&](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{from, 0, 0}, {from + 10, 0, 0}});
    });
    children.push_back(line);
    partial->update();
    ASSERT_EQ(model->recordingCount(), 1u);

    from = 30;
    model->onModified(*line);
    const std::optional<PvGsDCRect> redrawn = partial->update();
    ASSERT_TRUE(redrawn);
    EXPECT_EQ(model->recordingCount(), 2u) << "recorded in the first view, played in the second";
    // Each half is 100 pixels wide with the origin at its middle: the line now lies at 80 to 90 in the left half and
    // at 180 to 190 in the right one.
    EXPECT_LE(redrawn->normalized().min.x, 60) << "where it was";
    EXPECT_GE(redrawn->normalized().max.x, 190) << "where it is now, in the view that did not record it";
}

TEST_F(PvGsBaseModelTest, AnIdOpensThroughTheClientsFunctionWhenItSetsOneAndElseThroughTheDrawingContext)
{
    const PvSmartPtr<TestDrawable> line = addLine(0, 1, *walls);
    view.add(*block, model.get());
    redraw();
    EXPECT_EQ(model->openDrawable(line->id()).get(), line.get()) << "through the views' context";

    static PvGiDrawable* stand = nullptr;
    stand = walls.get();
    model->setOpenDrawableFn([](PvDbStub*) { return PvSmartPtr<PvGiDrawable>(stand); });
    EXPECT_EQ(model->openDrawable(line->id()).get(), walls.get());
    EXPECT_FALSE(model->openDrawable(nullptr));
}

TEST_F(PvGsBaseModelTest, ExtentsBeyondTenToTheTenAreLeftOutOfTheNodesButKeptWithItsMetafile)
{
    const PvSmartPtr<TestDrawable> far = addLine(0, 2e10, *walls);
    const PvSmartPtr<TestDrawable> near = addLine(0, 1, *walls);
    view.add(*block, model.get());
    redraw();

    const PvGsNode* const farNode = model->findNode(*far);
    ASSERT_TRUE(farNode);
    EXPECT_FALSE(farNode->extents(nullptr)) << "taken for a drawing that went wrong";
    ASSERT_TRUE(farNode->extents(&view));
    EXPECT_EQ(farNode->extents(&view)->maxPoint().x, 2e10);
    EXPECT_TRUE(model->findNode(*near)->extents(nullptr));
}

TEST_F(PvGsBaseModelTest, HighlightingTheWholeBranchOrSwitchingItOffForgetsTheHighlightedParts)
{
    const PvSmartPtr<TestDrawable> line = addLine(0, 1, *walls);
    view.add(*block, model.get());
    redraw();
    auto& node = const_cast<PvGsEntityNode&>(dynamic_cast<const PvGsEntityNode&>(*model->findNode(*line)));
    const auto withParts = [&] { node.setHighlightBranch(PvGsHighlightBranch::createBranch(line->id(), 3).get()); };

    withParts();
    node.highlight(true, false);
    EXPECT_TRUE(node.isHighlighted());
    EXPECT_TRUE(node.highlightBranch()) << "only some parts";
    node.highlight(true, true);
    EXPECT_TRUE(node.flags().has(PvGsNodeFlag::WholeBranchHighlighted));
    EXPECT_FALSE(node.highlightBranch());
    withParts();
    node.highlight(false, false);
    EXPECT_FALSE(node.isHighlighted());
    EXPECT_FALSE(node.flags().has(PvGsNodeFlag::WholeBranchHighlighted));
    EXPECT_FALSE(node.highlightBranch());
}

TEST_F(PvGsBaseModelTest, AfterASwitchOfLayoutsViewsTakeOverThePreviousMetafilesThatFitThem)
{
    struct Case {
        const char* what;
        std::function<void(PvGsView&)> before;
        std::function<void(PvGsView&)> after;
        std::size_t kept;
        std::size_t reused;
    };
    const std::vector<Case> cases{
        {"the same view", [](PvGsView&) {}, [](PvGsView&) {}, 2, 2},
        {"a view whose eye moved", [](PvGsView&) {},
         [](PvGsView& v) {
             v.setView({5, 0, 1}, {5, 0, 0}, PvGeVector3d::kYAxis, v.fieldWidth(), v.fieldHeight());
         },
         2, 0},
        {"a view told of a change since its regeneration, which starts no cycle",
         [this](PvGsView& v) { model->invalidateViewports(v, PvGiViewDependency::ViewportCorners); }, [](PvGsView&) {},
         0, 0},
    };
    addLine(0, 1, *walls);
    addLine(2, 3, *notes);
    view.add(*block, model.get());
    auto& root = dynamic_cast<PvGsContainerNode&>(*model->getCachedNodeOrCreate(*block));
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        model->invalidateAll();
        const std::size_t recorded = redraw().second;
        each.before(view);
        model->resetReuseCounts();
        root.beginMetafileReuse();
        model->removeViewRecords();
        each.after(view);

        const Redrawn again = redraw();
        EXPECT_EQ(again.first.size(), 4u) << "both lines";
        EXPECT_EQ(again.second - recorded, 2 - each.reused) << "recorded again where not taken over";
        EXPECT_EQ(model->keptMetafileCount(), each.kept);
        EXPECT_EQ(model->reusedMetafileCount(), each.reused);
        root.endMetafileReuse();
        root.forEachChild([](const PvGsEntityNode& child) {
            EXPECT_TRUE(child.previousMetafiles().isEmpty()) << "let go at the end";
        });
    }
}

TEST_F(PvGsBaseModelTest, OnADeviceThatPlacesMetafilesASidewaysMovePlaysWhatWasRecordedMoved)
{
    device->placesMetafiles = true;
    addLine(0, 1, *walls);
    view.add(*block, model.get());
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 1));

    view.setView({5, 0, 1}, {5, 0, 0}, PvGeVector3d::kYAxis, view.fieldWidth(), view.fieldHeight());
    EXPECT_EQ(redraw(), Redrawn({-5, -4}, 1)) << "eye coordinates about the new target";
    view.setView({5, 0, 2}, {5, 0, 0}, PvGeVector3d::kYAxis, view.fieldWidth(), view.fieldHeight());
    EXPECT_EQ(redraw().second, 1u) << "nearer or farther along the view, a parallel view is the same";
    view.setView({5, 0, 1}, {5, 0, 0}, PvGeVector3d::kXAxis, view.fieldWidth(), view.fieldHeight());
    EXPECT_EQ(redraw().second, 2u) << "turned, it records again";
}

/// A view a trillionth across that moves its target along its line of sight by a tenth of its field records again, as
/// one of a unit does; sideways by as much, it plays what was recorded.
TEST_F(PvGsBaseModelTest, ATinyViewThatMovesInDepthRecordsAgain)
{
    constexpr double kField = 1e-12;
    device->placesMetafiles = true;
    addLine(0, 1, *walls);
    view.add(*block, model.get());
    view.setView({0, 0, kField}, {0, 0, 0}, PvGeVector3d::kYAxis, 4 * kField, 4 * kField);
    EXPECT_EQ(redraw().second, 1u);
    view.setView({kField / 10, 0, kField}, {kField / 10, 0, 0}, PvGeVector3d::kYAxis, 4 * kField, 4 * kField);
    EXPECT_EQ(redraw().second, 1u) << "sideways";
    view.setView({kField / 10, 0, kField}, {kField / 10, 0, kField / 10}, PvGeVector3d::kYAxis, 4 * kField, 4 * kField);
    EXPECT_EQ(redraw().second, 2u) << "in depth";
}

TEST_F(PvGsBaseModelTest, TheModelsTransformPlacesItsDrawablesAndAnotherRecordsThemAgain)
{
    device->placesMetafiles = true;
    addLine(0, 1, *walls);
    addLine(1000, 1001, *walls);
    view.add(*block, model.get());
    model->setTransform(PvGeMatrix3d::translation({10, 0, 0}));
    EXPECT_EQ(redraw(), Redrawn({10, 11}, 2));
    EXPECT_EQ(redraw(), Redrawn({10, 11}, 2)) << "played as recorded";
    const std::optional<PvGeBoundBlock3d> extents = view.viewExtents();
    ASSERT_TRUE(extents.has_value());
    EXPECT_EQ(extents->minPoint().x, 10) << "the view measures its drawables where the model places them";
    EXPECT_EQ(extents->maxPoint().x, 1011);

    model->setTransform(PvGeMatrix3d::translation({10, 0, 0}));
    EXPECT_EQ(redraw().second, 2u) << "the same transform again changes nothing";
    model->setTransform(PvGeMatrix3d::translation({-1000, 0, 0}));
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 4)) << "the view culls the children where the model now places them";
    device->keepsRecordings = false;
    EXPECT_EQ(redraw(), Redrawn({-1000, -999, 0, 1}, 4)) << "a device that records nothing draws them there too";
}

TEST_F(PvGsBaseModelTest, TheModelsRenderModeAndTransientKindHoldOnlyWhileItsDrawablesAreDrawn)
{
    std::vector<PvGiRegenType> seen;
    children.push_back(pvCreate<TestDrawable>([&](PvGiWorldDraw& draw) {
        seen.push_back(draw.regenType());
        draw.geometry().polyline(Points{{0, 0, 0}, {1, 0, 0}});
    }));
    const PvSmartPtr<TestDrawable> uncached = pvCreate<TestDrawable>([&](PvGiWorldDraw& draw) {
        seen.push_back(draw.regenType());
        draw.geometry().polyline(Points{{2, 0, 0}, {3, 0, 0}});
    });
    view.add(*block, model.get());
    model->setRenderModeOverride(PvGiRenderMode::HiddenLine);
    model->setTransientKind(3);
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 1));
    EXPECT_TRUE(device->isValid()) << "the switch of modes invalidates nothing";
    EXPECT_EQ(view.playedRenderTypes, std::vector{3}) << "the render type of the vectorizer";

    view.add(*uncached);
    EXPECT_EQ(redraw(), Redrawn({0, 1, 2, 3}, 1));
    EXPECT_EQ(seen, (std::vector{PvGiRegenType::HideOrShade, PvGiRegenType::StandardDisplay}));
    EXPECT_EQ(view.mode(), PvGiRenderMode::Optimized2d);

    EXPECT_EQ(redraw().second, 1u) << "the same mode plays what was recorded";
    model->setRenderModeOverride(PvGiRenderMode::None);
    EXPECT_FALSE(view.isValid());
    seen.clear();
    EXPECT_EQ(redraw().second, 2u);
    EXPECT_EQ(seen, (std::vector{PvGiRegenType::StandardDisplay, PvGiRegenType::StandardDisplay}))
        << "recorded again in the view's own mode";
}

TEST_F(PvGsBaseModelTest, WhatLiesOutsideTheViewIsNeitherPlayedNorRecordedAgainUntilItComesIntoView)
{
    device->placesMetafiles = true;
    addLine(0, 1, *walls);
    addLine(1000, 1001, *walls);
    view.add(*block, model.get());
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 2)) << "the far line was recorded to be measured, and is not played";

    view.setView({0, 0, 1}, {}, -PvGeVector3d::kYAxis, view.fieldWidth(), view.fieldHeight());
    EXPECT_EQ(redraw(), Redrawn({0, -1}, 3)) << "turned, only the near line records again";
    view.setView({1000, 0, 1}, {1000, 0, 0}, -PvGeVector3d::kYAxis, view.fieldWidth(), view.fieldHeight());
    EXPECT_EQ(redraw(), Redrawn({0, -1}, 4)) << "the far line records as it comes into view";
}

TEST_F(PvGsBaseModelTest, APerspectiveViewPlaysOnlyWhatLiesInsideItsPyramid)
{
    addLine(0, 1, *walls);
    addLine(1000, 1001, *walls);
    view.add(*block, model.get());
    for (const double height : {100.0, 90.0, -100.0}) {
        view.setView({0, 0, height}, {}, PvGeVector3d::kYAxis, 100, 100, PvGsProjection::Perspective);
        const std::size_t played = model->playCount();
        redraw();
        EXPECT_EQ(model->playCount(), played + 1) << "seen from " << height;
    }
    view.setView({900, 0, 100}, {1000, 0, 0}, PvGeVector3d::kYAxis, 100, 100, PvGsProjection::Perspective);
    const std::size_t played = model->playCount();
    redraw();
    EXPECT_EQ(model->playCount(), played + 1) << "turned towards the far line";
}

TEST_F(PvGsBaseModelTest, ZoomedInTheViewLooksOnlyAtTheChildrenNearItsField)
{
    constexpr int kLines = 1000;
    constexpr double kSpacing = 10;
    for (int line = 0; line < kLines; ++line)
        addLine(line * kSpacing, line * kSpacing + 1, *walls);
    view.add(*block, model.get());
    view.setView({5000, 0, 1}, {5000, 0, 0}, PvGeVector3d::kYAxis, kLines * kSpacing + 100, 100);
    EXPECT_EQ(redraw().first.size(), 2u * kLines);

    const std::size_t examinedBefore = model->examinedCount();
    view.setView({5000, 0, 1}, {5000, 0, 0}, PvGeVector3d::kYAxis, 12, 12);
    const auto [ends, recorded] = redraw();
    EXPECT_EQ(ends, std::vector<double>({0, 1})) << "the one line in view, about its middle";
    EXPECT_LT(model->examinedCount() - examinedBefore, 2u * 50) << "once to update and once to play, a few each";
    EXPECT_LT(recorded, 2u * kLines);
}

TEST_F(PvGsBaseModelTest, AChildThatMovesIntoTheViewFromOutsideItIsDrawnThere)
{
    device->placesMetafiles = true;
    addLine(0, 1, *walls);
    const PvSmartPtr<TestDrawable> far = addLine(1000, 1001, *walls);
    view.add(*block, model.get());
    EXPECT_EQ(redraw().first, std::vector<double>({0, 1}));

    far->drawWorld = [](PvGiWorldDraw& draw) { draw.geometry().polyline(Points{{2, 0, 0}, {3, 0, 0}}); };
    model->onModified(*far);
    EXPECT_EQ(redraw().first, std::vector<double>({0, 1, 2, 3}));
    far->drawWorld = [](PvGiWorldDraw& draw) { draw.geometry().polyline(Points{{2000, 0, 0}, {2001, 0, 0}}); };
    model->onModified(*far);
    EXPECT_EQ(redraw().first, std::vector<double>({0, 1})) << "and leaves it again";
}

TEST_F(PvGsBaseModelTest, ReferencesWithTheSameTraitsAndScalePlayOneRecordingOfTheirBlockWhereEachPlacesIt)
{
    device->placesMetafiles = true;
    device->setOptions(PvGsDevice::Option::BlocksCache);
    const PvSmartPtr<TestDrawable> leaf = pvCreate<TestDrawable>([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{0, 0, 0}, {1, 0, 0}});
    });
    leaf->persistent = true;
    const PvSmartPtr<TestDrawable> door =
        pvCreate<TestDrawable>([=](PvGiWorldDraw& draw) { draw.geometry().draw(*leaf); }, PvGiAttribute::Container);
    door->persistent = true;
    const auto add = [&](const PvGeMatrix3d& placement) {
        const PvSmartPtr<TestDrawable> reference = referenceTo(door, placement);
        reference->traits = PvGiSubEntityTraitsData{.layer = walls->id()};
        children.push_back(reference);
    };
    add(PvGeMatrix3d::translation({5, 0, 0}));
    add(PvGeMatrix3d::translation({0, 5, 0}) * PvGeMatrix3d::rotation(std::numbers::pi / 2, PvGeVector3d::kZAxis));
    add(PvGeMatrix3d::scaling(2.0));
    view.add(*block, model.get());

    const auto [ends, recorded] = redraw();
    ASSERT_EQ(ends.size(), 6u);
    const std::vector<double> expected{5, 6, 0, 0, 0, 2};
    for (std::size_t i = 0; i < ends.size(); ++i)
        EXPECT_NEAR(ends[i], expected[i], 1e-9) << i;
    EXPECT_EQ(model->sharedDefinitionCount(), 2u) << "the scaled one has its own";
}

/// A line of unit length along X from `x`, that has an id.
PvSmartPtr<TestDrawable> persistentLineAt(double x)
{
    const PvSmartPtr<TestDrawable> line = pvCreate<TestDrawable>([x](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{x, 0, 0}, {x + 1, 0, 0}});
    });
    line->persistent = true;
    return line;
}

/// Two blocks of one line each, and a reference to each, shared or drawn by each reference.
class PvGsBlockChangeTest : public PvGsBaseModelTest, public testing::WithParamInterface<bool>
{};

TEST_P(PvGsBlockChangeTest, AChangeInsideABlockRecordsAgainOnlyTheReferencesToThatBlock)
{
    const bool isShared = GetParam();
    device->placesMetafiles = isShared;
    device->setOptions(PvGsDevice::Option::BlocksCache, isShared);
    const PvSmartPtr<TestDrawable> doorLeaf = persistentLineAt(0);
    const PvSmartPtr<TestDrawable> windowPane = persistentLineAt(10);
    const auto blockOf = [](const PvSmartPtr<TestDrawable>& member) {
        const PvSmartPtr<TestDrawable> block = pvCreate<TestDrawable>(
            [member](PvGiWorldDraw& draw) { draw.geometry().draw(*member); }, PvGiAttribute::Container);
        block->persistent = true;
        return block;
    };
    const PvSmartPtr<TestDrawable> door = blockOf(doorLeaf);
    const PvSmartPtr<TestDrawable> window = blockOf(windowPane);
    for (const PvSmartPtr<TestDrawable>& block : {door, window}) {
        const PvSmartPtr<TestDrawable> reference = referenceTo(block);
        reference->traits = PvGiSubEntityTraitsData{.layer = walls->id()};
        children.push_back(reference);
    }
    view.add(*block, model.get());
    // A reference that shares its block records the block's drawables in nodes of their own.
    const std::size_t perReference = isShared ? 2 : 1;
    EXPECT_EQ(redraw(), Redrawn({0, 1, 10, 11}, 2 * perReference));

    doorLeaf->drawWorld = [](PvGiWorldDraw& draw) { draw.geometry().polyline(Points{{0, 0, 0}, {2, 0, 0}}); };
    model->onModified(*doorLeaf);
    EXPECT_EQ(redraw(), Redrawn({0, 2, 10, 11}, 3 * perReference)) << "the door's reference alone";
    model->onModified(*window);
    EXPECT_EQ(redraw(), Redrawn({0, 2, 10, 11}, 4 * perReference)) << "a changed block is one that it holds";
    EXPECT_EQ(model->sharedDefinitionCount(), isShared ? 2u : 0u);
}

TEST_P(PvGsBlockChangeTest, AChangeInABlockInsideABlockReachesTheReferencesToTheOuterOne)
{
    const bool isShared = GetParam();
    device->placesMetafiles = isShared;
    device->setOptions(PvGsDevice::Option::BlocksCache, isShared);
    const PvSmartPtr<TestDrawable> knob = pvCreate<TestDrawable>([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{0, 0, 0}, {1, 0, 0}});
    });
    knob->persistent = true;
    const auto containerOf = [](const PvSmartPtr<TestDrawable>& member, PvGiAttributes kind) {
        const PvSmartPtr<TestDrawable> holder =
            pvCreate<TestDrawable>([member](PvGiWorldDraw& draw) { draw.geometry().draw(*member); }, kind);
        holder->persistent = true;
        return holder;
    };
    const PvSmartPtr<TestDrawable> knobs = containerOf(knob, PvGiAttribute::Container);
    const PvSmartPtr<TestDrawable> door = containerOf(referenceTo(knobs), PvGiAttribute::Container);
    const PvSmartPtr<TestDrawable> doorReference = referenceTo(door);
    doorReference->traits = PvGiSubEntityTraitsData{.layer = walls->id()};
    children.push_back(doorReference);
    view.add(*block, model.get());
    // Shared, the door, the reference to the knobs inside it and the knob each record.
    const std::size_t perDraw = isShared ? 3 : 1;
    EXPECT_EQ(redraw(), Redrawn({0, 1}, perDraw));

    knob->drawWorld = [](PvGiWorldDraw& draw) { draw.geometry().polyline(Points{{0, 0, 0}, {3, 0, 0}}); };
    model->onModified(*knob);
    EXPECT_EQ(redraw(), Redrawn({0, 3}, 2 * perDraw));
}

TEST_P(PvGsBlockChangeTest, ALayerThatNothingRecordedLiesOnChangesWithoutRecordingAgain)
{
    const bool isShared = GetParam();
    device->placesMetafiles = isShared;
    device->setOptions(PvGsDevice::Option::BlocksCache, isShared);
    const PvSmartPtr<TestDrawable> leaf = persistentLineAt(0);
    const PvSmartPtr<TestDrawable> door =
        pvCreate<TestDrawable>([leaf](PvGiWorldDraw& draw) { draw.geometry().draw(*leaf); }, PvGiAttribute::Container);
    door->persistent = true;
    const PvSmartPtr<TestDrawable> reference = referenceTo(door);
    reference->traits = PvGiSubEntityTraitsData{.layer = walls->id()};
    children.push_back(reference);
    view.add(*block, model.get());
    const std::size_t recorded = isShared ? 2 : 1;
    EXPECT_EQ(redraw(), Redrawn({0, 1}, recorded));

    const PvSmartPtr<TestDrawable> unused = pvCreate<TestDrawable>(TestDrawable::Draw(), PvGiAttribute::LayerPlottable);
    unused->persistent = true;
    unused->attributes.set(PvGiAttribute::LayerOff);
    model->onModified(*unused);
    EXPECT_EQ(redraw(), Redrawn({0, 1}, recorded)) << "the shared block is kept";
}

INSTANTIATE_TEST_SUITE_P(SharedOrNot, PvGsBlockChangeTest, testing::Bool());

/// A lamp at a place, which draws nothing.
struct TestLamp : TestDrawable {
    PvGePoint3d position;
    bool on = true;

    explicit TestLamp(PvGiDrawableType kind) { type = kind; }

    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* point = dynamic_cast<PvGiPointLightTraits*>(target)) {
            point->setOn(on);
            point->setPosition(position);
        }
        return attributes;
    }
};

PvSmartPtr<TestLamp> persistentLampAt(const PvGePoint3d& position)
{
    const PvSmartPtr<TestLamp> lamp = pvCreate<TestLamp>(PvGiDrawableType::PointLight);
    lamp->position = position;
    lamp->persistent = true;
    return lamp;
}

PvSmartPtr<TestDrawable> blockHolding(const PvSmartPtr<TestLamp>& lamp)
{
    const PvSmartPtr<TestDrawable> block =
        pvCreate<TestDrawable>([lamp](PvGiWorldDraw& draw) { draw.geometry().draw(*lamp); }, PvGiAttribute::Container);
    block->persistent = true;
    return block;
}

TEST_F(PvGsBaseModelTest, TheLightsOfTheBlockLightAShadedViewWhereTheyAreNow)
{
    const PvSmartPtr<TestLamp> lamp = pvCreate<TestLamp>(PvGiDrawableType::PointLight);
    lamp->position = {1, 2, 3};
    const PvSmartPtr<TestLamp> unlit = pvCreate<TestLamp>(PvGiDrawableType::PointLight);
    unlit->on = false;
    children.insert(children.end(), {lamp, unlit, pvCreate<TestLamp>(PvGiDrawableType::WebLight)});
    addLine(0, 1, *walls);
    view.add(*block, model.get());

    redraw();
    EXPECT_TRUE(view.pointLights.empty()) << "a wireframe view is not lit";
    view.setMode(PvGiRenderMode::GouraudShaded);
    redraw();
    EXPECT_EQ(view.pointLights, std::vector<PvGePoint3d>({{1, 2, 3}, {}})) << "a web light as a point light";

    view.pointLights.clear();
    lamp->position = {4, 5, 6};
    model->onModified(*lamp);
    redraw();
    EXPECT_EQ(view.pointLights.front(), PvGePoint3d(4, 5, 6));
}

TEST_F(PvGsBaseModelTest, TheLightsInsideBlocksLightAShadedViewWhereEachReferencePlacesThem)
{
    const PvSmartPtr<TestLamp> lamp = persistentLampAt({1, 2, 3});
    const PvSmartPtr<TestDrawable> lampBlock = blockHolding(lamp);
    for (const double x : {10.0, 20.0}) {
        children.push_back(pvCreate<TestDrawable>(
            [lampBlock, x](PvGiWorldDraw& draw) {
                const PvGiTransformScope placed(draw.geometry(), PvGeMatrix3d::translation({x, 0, 0}));
                draw.geometry().draw(*lampBlock);
            },
            PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound}));
        children.back()->persistent = true;
    }
    view.setMode(PvGiRenderMode::GouraudShaded);
    view.add(*block, model.get());

    for (const char* pass : {"recorded", "played"}) {
        view.pointLights.clear();
        redraw();
        EXPECT_EQ(view.pointLights, std::vector<PvGePoint3d>({{11, 2, 3}, {21, 2, 3}})) << pass;
    }

    const PvSmartPtr<TestDrawable> gone = children.back();
    children.pop_back();
    model->onErased(*gone);
    view.pointLights.clear();
    redraw();
    EXPECT_EQ(view.pointLights, std::vector<PvGePoint3d>({{11, 2, 3}})) << "the other reference went";
}

/// A block that holds a lamp, drawn by references that share it or draw it each.
class PvGsBlockLightTest : public PvGsBaseModelTest, public testing::WithParamInterface<bool>
{};

TEST_P(PvGsBlockLightTest, TheLightsOfABlockLightAShadedViewWhereEachReferenceOrCellPlacesThem)
{
    const bool isShared = GetParam();
    device->placesMetafiles = isShared;
    device->setOptions(PvGsDevice::Option::BlocksCache, isShared);
    const PvSmartPtr<TestLamp> lamp = persistentLampAt({1, 2, 3});
    const PvSmartPtr<TestDrawable> lampBlock = blockHolding(lamp);
    // Two that share a definition, one of another scale, and one inside another block.
    const PvSmartPtr<TestDrawable> holder =
        pvCreate<TestDrawable>([inner = referenceTo(lampBlock, PvGeMatrix3d::translation({0, 100, 0}))](
                                   PvGiWorldDraw& draw) { draw.geometry().draw(*inner); },
                               PvGiAttribute::Container);
    holder->persistent = true;
    for (const PvGeMatrix3d& placement : {PvGeMatrix3d::translation({10, 0, 0}), PvGeMatrix3d::translation({20, 0, 0}),
                                          PvGeMatrix3d::translation({30, 0, 0}) * PvGeMatrix3d::scaling(2.0)})
        children.push_back(referenceTo(lampBlock, placement));
    children.push_back(referenceTo(holder, PvGeMatrix3d::translation({40, 0, 0})));
    // A grid of two columns, 5 apart.
    const PvSmartPtr<TestDrawable> grid = pvCreate<TestDrawable>(
        [&](PvGiWorldDraw& draw) {
            const PvGiTransformScope placed(draw.geometry(), PvGeMatrix3d::translation({50, 0, 0}));
            draw.geometry().draw(*lampBlock);
            const PvGiTransformScope nextColumn(draw.geometry(), PvGeMatrix3d::translation({5, 0, 0}));
            draw.geometry().draw(*lampBlock);
        },
        PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound});
    grid->persistent = true;
    references->blockOf[grid.get()] = lampBlock.get();
    references->multipleInserts.insert(grid.get());
    children.push_back(grid);
    view.setMode(PvGiRenderMode::GouraudShaded);
    view.add(*block, model.get());

    const std::vector<PvGePoint3d> expected{{11, 2, 3}, {21, 2, 3}, {32, 4, 6}, {41, 102, 3}, {51, 2, 3}, {56, 2, 3}};
    for (const char* pass : {"recorded", "played"}) {
        view.pointLights.clear();
        redraw();
        ASSERT_EQ(view.pointLights.size(), expected.size()) << pass;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(view.pointLights[i].isEqualTo(expected[i], PvGeTolerance(1e-9))) << pass << " " << i;
    }

    lamp->position = {1, 2, 0};
    model->onModified(*lamp);
    view.pointLights.clear();
    redraw();
    ASSERT_EQ(view.pointLights.size(), expected.size());
    EXPECT_TRUE(view.pointLights[0].isEqualTo({11, 2, 0}, PvGeTolerance(1e-9))) << "where the lamp is now";
}

INSTANTIATE_TEST_SUITE_P(SharedOrNot, PvGsBlockLightTest, testing::Bool());

TEST_F(PvGsBaseModelTest, ALightNodeRefusesADrawableThatIsNoLight)
{
    view.add(*block, model.get());
    redraw();
    EXPECT_THROW(PvGsLightNode(*model, *walls), PvError);
}

TEST_F(PvGsBaseModelTest, ADrawableThatFailsIsReportedAndTheOthersAreCachedAndDrawn)
{
    addLine(0, 1, *walls);
    children.push_back(pvCreate<TestDrawable>([](PvGiWorldDraw&) { pvThrowError(PvResult::InvalidInput); }));
    addLine(2, 3, *walls);
    view.add(*block, model.get());

    EXPECT_EQ(redraw().first, std::vector<double>({0, 1, 2, 3}));
    EXPECT_EQ(redraw().first, std::vector<double>({0, 1, 2, 3}));
    EXPECT_FALSE(view.errors.empty());
    EXPECT_EQ(services.warnings.size(), 1u);
}

} // namespace

namespace {

struct KeyCase {
    const char* what;
    PvGiSubEntityTraitsData other;
    PvGeVector3d otherScale;
    bool isPlotting;
    bool shares;
};

/// Equal keys find one definition in the block node's map. Scales are equal within a ten-billionth of the larger: those
/// of references in a drawing a trillionth across, a trillionth apart, were all equal.
TEST(PvGsSharedDefinitionKey, ScalesWithinATenBillionthAreEqualAndPlotStylesCountOnlyWhilePlotting)
{
    const PvGiSubEntityTraitsData traits{.lineTypeScale = 1.0};
    const PvGeVector3d scale(2, 2, 2);
    const auto withLinetypeScale = [&](double lineTypeScale) {
        PvGiSubEntityTraitsData changed = traits;
        changed.lineTypeScale = lineTypeScale;
        return changed;
    };
    PvGiSubEntityTraitsData styled = traits;
    styled.plotStyleNameId = reinterpret_cast<PvDbStub*>(0x40);
    const KeyCase cases[] = {
        {"linetype scale 1e-11 apart", withLinetypeScale(1.0 + 1e-11), scale, false, true},
        {"linetype scale 1e-9 apart", withLinetypeScale(1.0 + 1e-9), scale, false, false},
        {"x scale 1e-11 apart", traits, {2 + 1e-11, 2, 2}, false, true},
        {"z scale 1e-9 apart", traits, {2, 2, 2 + 1e-9}, false, false},
        {"another plot style, not plotting", styled, scale, false, true},
        {"another plot style, plotting", styled, scale, true, false},
    };
    for (const KeyCase& each : cases) {
        const PvGsSharedDefinitionKey one = PvGsBlockNode::makeDefinitionKey(nullptr, traits, scale, each.isPlotting);
        const PvGsSharedDefinitionKey other =
            PvGsBlockNode::makeDefinitionKey(nullptr, each.other, each.otherScale, each.isPlotting);
        EXPECT_EQ(!(one < other) && !(other < one), each.shares) << each.what;
    }
    constexpr double kTrillionth = 1e-12;
    const struct {
        const char* what;
        PvGeVector3d otherScale;
        bool shares;
    } tinyCases[] = {
        {"twice a trillionth", {2 * kTrillionth, kTrillionth, kTrillionth}, false},
        {"a trillionth of a ten-billionth apart", {kTrillionth * (1 + 1e-11), kTrillionth, kTrillionth}, true},
    };
    const PvGeVector3d trillionth(kTrillionth, kTrillionth, kTrillionth);
    for (const auto& each : tinyCases) {
        const PvGsSharedDefinitionKey one = PvGsBlockNode::makeDefinitionKey(nullptr, traits, trillionth, false);
        const PvGsSharedDefinitionKey other = PvGsBlockNode::makeDefinitionKey(nullptr, traits, each.otherScale, false);
        EXPECT_EQ(!(one < other) && !(other < one), each.shares) << each.what;
    }
}

TEST_F(PvGsBaseModelTest, OnlyABlockReferenceOnADeviceThatSharesBlocksGetsANodeOfItsOwnKind)
{
    view.add(*block, model.get());
    redraw();
    const auto drawable = [&](PvGiAttributes attributes, bool isReference, bool isMultiple) {
        const PvSmartPtr<TestDrawable> made = pvCreate<TestDrawable>(TestDrawable::Draw(), attributes);
        made->persistent = true;
        if (isReference)
            references->blockOf[made.get()] = block.get();
        if (isMultiple)
            references->multipleInserts.insert(made.get());
        return made;
    };
    const PvGiAttributes compound{PvGiAttribute::Entity, PvGiAttribute::Compound};
    struct Case {
        const char* what;
        bool sharesBlocks;
        PvSmartPtr<TestDrawable> drawable;
        const char* kind;
    };
    const Case cases[] = {
        {"a reference", true, drawable(compound, true, false), "reference"},
        {"a multiple insert", true, drawable(compound, true, true), "multiple insert"},
        {"on a device that does not share blocks", false, drawable(compound, true, false), "none"},
        {"no compound drawable", true, drawable(PvGiAttribute::Entity, true, false), "none"},
        {"a compound drawable that is no reference", true, drawable(compound, false, false), "none"},
    };
    for (const Case& each : cases) {
        device->setOptions(PvGsDevice::Option::BlocksCache, each.sharesBlocks);
        const std::unique_ptr<PvGsBlockReferenceNode> node = PvGsBlockReferenceNode::create(*model, *each.drawable);
        const char* const kind = !node ? "none" : node->isMInsert() ? "multiple insert" : "reference";
        EXPECT_STREQ(kind, each.kind) << each.what;
    }
}

/// The node that the model keeps for a drawable in a container, as a block reference node.
const PvGsBlockReferenceNode* referenceNodeOf(const PvGsBaseModel& model, const PvGiDrawable& drawable)
{
    return dynamic_cast<const PvGsBlockReferenceNode*>(model.findNode(drawable));
}

/// A block of one line from 0 to 1 along X, on a device that shares blocks.
class PvGsBlockReferenceNodeTest : public PvGsBaseModelTest
{
protected:
    PvGsBlockReferenceNodeTest()
    {
        device->placesMetafiles = true;
        device->setOptions(PvGsDevice::Option::BlocksCache);
        // The model space of a drawing: its views count as showing it.
        block->persistent = true;
        leaf->persistent = true;
        door->persistent = true;
        view.add(*block, model.get());
    }

    const PvSmartPtr<TestDrawable>& add(const PvSmartPtr<TestDrawable>& reference)
    {
        reference->traits = PvGiSubEntityTraitsData{.layer = walls->id()};
        children.push_back(reference);
        return reference;
    }

    PvSmartPtr<TestDrawable> leaf = pvCreate<TestDrawable>([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{0, 0, 0}, {1, 0, 0}});
    });
    PvSmartPtr<TestDrawable> door =
        pvCreate<TestDrawable>([this](PvGiWorldDraw& draw) { draw.geometry().draw(*leaf); }, PvGiAttribute::Container);
};

TEST_F(PvGsBlockReferenceNodeTest, SharedBlockGraphicsPlayWhereTheModelsTransformPlacesTheirReferences)
{
    const PvSmartPtr<TestDrawable> reference = add(referenceTo(door, PvGeMatrix3d::translation({5, 0, 0})));
    model->setTransform(PvGeMatrix3d::translation({10, 0, 0}));
    EXPECT_EQ(redraw().first, std::vector<double>({15, 16}));
    const PvGsBlockReferenceNode* node = referenceNodeOf(*model, *reference);
    ASSERT_TRUE(node && node->implementation());
    EXPECT_TRUE(node->implementation()->isSharedReference());
}

/// A block of two lines a unit long, the second 10 units up and across from the first, under a reference that turns it
/// by 45 degrees: the reference measures, as its box, the box of the two lines turned, each on its own, as a reference
/// that draws its own copy measures it, where the block is shared. The box of the block's box, turned, reached 7 units
/// to either side of the lines.
TEST_F(PvGsBlockReferenceNodeTest, ATurnedReferenceMeasuresTheBoxesOfItsBlocksPartsTurnedEachOnItsOwn)
{
    const auto lineAt = [](double x, double y) {
        const PvSmartPtr<TestDrawable> line = pvCreate<TestDrawable>([=](PvGiWorldDraw& draw) {
            draw.geometry().polyline(Points{{x, y, 0}, {x + 1, y, 0}});
        });
        line->persistent = true;
        return line;
    };
    const PvSmartPtr<TestDrawable> first = lineAt(0, 0);
    const PvSmartPtr<TestDrawable> second = lineAt(10, 10);
    const PvSmartPtr<TestDrawable> lines = pvCreate<TestDrawable>(
        [&](PvGiWorldDraw& draw) {
            draw.geometry().draw(*first);
            draw.geometry().draw(*second);
        },
        PvGiAttribute::Container);
    lines->persistent = true;
    const PvSmartPtr<TestDrawable> reference =
        add(referenceTo(lines, PvGeMatrix3d::rotation(kPvPi / 4, PvGeVector3d::kZAxis)));
    redraw();
    const PvGsBlockReferenceNode* node = referenceNodeOf(*model, *reference);
    ASSERT_TRUE(node && node->implementation());
    EXPECT_TRUE(node->implementation()->isSharedReference());
    // A turn by 45 degrees takes (x, y) to ((x - y) / sqrt 2, (x + y) / sqrt 2): the lines' ends to x from 0 to 1 /
    // sqrt 2, and y from 0 to 21 / sqrt 2.
    const std::optional<PvGeExtents3d> box = node->extents(nullptr);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->minPoint().x, 0, 1e-9);
    EXPECT_NEAR(box->maxPoint().x, 1 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(box->minPoint().y, 0, 1e-9);
    EXPECT_NEAR(box->maxPoint().y, 21 / std::sqrt(2.0), 1e-9);
}

TEST_F(PvGsBlockReferenceNodeTest, AReferenceSharesUnlessClippedOrItsTransformDoesNotSplit)
{
    struct Case {
        const char* what;
        PvGeMatrix3d transform;
        bool isClipped;
        bool shares;
    };
    const Case cases[] = {
        {"moved", PvGeMatrix3d::translation({5, 0, 0}), false, true},
        {"clipped", PvGeMatrix3d::translation({5, 0, 0}), true, false},
        {"flattened to nothing along Y", PvGeMatrix3d::scaling(PvGeScale3d(1, 0, 1)), false, false},
        {"sheared to less than a right angle", PvGeMatrix3d().setCoordSystem({}, {1, 0, 0}, {0.5, 1, 0}, {0, 0, 1}),
         false, false},
        {"sheared to more than a right angle", PvGeMatrix3d().setCoordSystem({}, {1, 0, 0}, {-0.5, 1, 0}, {0, 0, 1}),
         false, false},
        {"scaled unevenly", PvGeMatrix3d::scaling(PvGeScale3d(2, 0.5, 1)), false, true},
    };
    std::vector<PvSmartPtr<TestDrawable>> made;
    for (const Case& each : cases) {
        const PvSmartPtr<TestDrawable> reference = pvCreate<TestDrawable>(
            [&, each](PvGiWorldDraw& draw) {
                const PvGiTransformScope placed(draw.geometry(), each.transform);
                const PvGiClipBoundary boundary{.points = {{-10, -10}, {10, 10}}};
                const PvGiClipScope clipped(draw.geometry(), each.isClipped ? &boundary : nullptr);
                draw.geometry().draw(*door);
            },
            PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound});
        reference->persistent = true;
        references->blockOf[reference.get()] = door.get();
        made.push_back(add(reference));
    }
    redraw();
    for (std::size_t i = 0; i < made.size(); ++i) {
        const PvGsBlockReferenceNode* node = referenceNodeOf(*model, *made[i]);
        ASSERT_TRUE(node && node->implementation()) << cases[i].what;
        EXPECT_EQ(node->implementation()->isSharedReference(), cases[i].shares) << cases[i].what;
        EXPECT_EQ(node->firstNestedEntity() != nullptr, true) << cases[i].what;
    }
    EXPECT_EQ(model->sharedDefinitionCount(), 2u) << "the two that share differ in scale";
}

/// What a block draws for the place where it lies in the view, or for the transform that it asks for, is not shared:
/// each reference records its own copy, and the block shares no more until it changes. What follows the view's
/// direction is shared by the references that keep it, and one that turns it records its own copy.
TEST_F(PvGsBlockReferenceNodeTest, ABlockThatDrawsForWhereItLiesIsRecordedByEachReference)
{
    using Fact = PvGiViewDependency;
    const PvGeMatrix3d turnedInPlan =
        PvGeMatrix3d::translation({0, 5, 0}) * PvGeMatrix3d::rotation(std::numbers::pi / 2, PvGeVector3d::kZAxis);
    const PvGeMatrix3d mirroredInPlan = PvGeMatrix3d::translation({8, 0, 0}) * PvGeMatrix3d::scaling({-1, 1, 1});
    const PvGeMatrix3d tiltedOver = PvGeMatrix3d::rotation(std::numbers::pi / 2, PvGeVector3d::kXAxis);
    struct Case {
        const char* what;
        PvGiViewDependencies facts;
        bool isTilted;
        bool shares;
    };
    const Case cases[] = {
        {"an endless line, cut to the view", {Fact::ViewportCorners, Fact::Extents, Fact::CameraTarget}, false, false},
        {"what asks for its transform", Fact::ModelTransform, false, false},
        {"what follows the camera's position", Fact::CameraPosition, false, false},
        {"what follows the view's direction, turned and mirrored in plan", Fact::ViewDirection, false, true},
        {"what follows the view's direction, the last reference tilted over", Fact::ViewDirection, true, true},
        {"what follows the size of the field alone", {Fact::ViewportCorners, Fact::EyeTransform}, false, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        for (const PvSmartPtr<TestDrawable>& reference : std::exchange(children, {}))
            model->onErased(*reference);
        // A change of the block lets it share again.
        model->onModified(*door);
        leaf->drawWorld = [facts = each.facts](PvGiWorldDraw& draw) {
            noteViewFacts(draw, facts);
            draw.geometry().polyline(Points{{0, 0, 0}, {1, 0, 0}});
        };
        const std::vector<PvSmartPtr<TestDrawable>> made{
            add(referenceTo(door, PvGeMatrix3d::translation({5, 0, 0}))), add(referenceTo(door, turnedInPlan)),
            add(referenceTo(door, each.isTilted ? tiltedOver : mirroredInPlan))};
        for (const PvSmartPtr<TestDrawable>& reference : made)
            model->onAdded(*reference, block->id());
        const std::vector<double> expected{5, 6, 0, 0, each.isTilted ? 0.0 : 8.0, each.isTilted ? 1.0 : 7.0};
        for (const char* draw : {"first draw", "second draw"}) {
            SCOPED_TRACE(draw);
            const std::vector<double> ends = redraw().first;
            ASSERT_EQ(ends.size(), expected.size());
            for (std::size_t i = 0; i < ends.size(); ++i)
                EXPECT_NEAR(ends[i], expected[i], 1e-9) << i;
            for (std::size_t i = 0; i < made.size(); ++i) {
                const PvGsBlockReferenceNode* node = referenceNodeOf(*model, *made[i]);
                ASSERT_TRUE(node && node->implementation());
                const bool isTiltedOne = each.isTilted && i + 1 == made.size();
                EXPECT_EQ(node->implementation()->isSharedReference(), each.shares && !isTiltedOne) << i;
            }
            EXPECT_EQ(model->blockNode(door->id()).isSharingDisabled(), !each.shares);
            EXPECT_EQ(model->sharedDefinitionCount(), each.shares ? 1u : 0u);
        }
    }
}

TEST_F(PvGsBlockReferenceNodeTest, AReferenceToABlockThatIsBeingDrawnFurtherOutIsOnThePath)
{
    const PvSmartPtr<TestDrawable> reference = referenceTo(door);
    const PvSmartPtr<TestDrawable> other = pvCreate<TestDrawable>();
    other->persistent = true;
    PvGiPathNode* head = nullptr;
    const PvGiPathNode outer(head, door.get(), door->id());
    const PvGiPathNode inner(head, other.get(), other->id());
    struct Case {
        const char* what;
        const PvGiDrawable* drawable;
        const PvGiPathNode* entry;
        bool isOnPath;
    };
    const Case cases[] = {
        {"its block further out", reference.get(), &inner, true},
        {"its block at the entry", reference.get(), &outer, true},
        {"no path", reference.get(), nullptr, false},
        {"no reference", door.get(), &inner, false},
    };
    for (const Case& each : cases)
        EXPECT_EQ(pvGsIsBlockOnPath(each.entry, *each.drawable, *model), each.isOnPath) << each.what;
    references->blockOf[reference.get()] = other.get();
    EXPECT_FALSE(pvGsIsBlockOnPath(&outer, *reference, *model)) << "another block that is not on the path";

    // A block that holds a reference to itself is drawn once, without the reference inside.
    const PvSmartPtr<TestDrawable> itself = referenceTo(door, PvGeMatrix3d::translation({5, 0, 0}));
    door->drawWorld = [&](PvGiWorldDraw& draw) {
        draw.geometry().draw(*leaf);
        draw.geometry().draw(*itself);
    };
    add(referenceTo(door));
    EXPECT_EQ(redraw().first, std::vector<double>({0, 1}));
    EXPECT_TRUE(services.warnings.empty());
}

TEST_F(PvGsBlockReferenceNodeTest, WhatDrawsNothingInABlockLeavesItsListOnceTheLastViewDrewItAndComesBackToDraw)
{
    device->placesMetafiles = false; // each reference draws its own copy
    const PvSmartPtr<TestDrawable> nothing = pvCreate<TestDrawable>();
    nothing->persistent = true;
    const PvSmartPtr<TestDrawable> note = pvCreate<TestDrawable>([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{2, 0, 0}, {3, 0, 0}});
    });
    note->persistent = true;
    note->traits = PvGiSubEntityTraitsData{.layer = notes->id()};
    notes->attributes.set(PvGiAttribute::LayerFrozen);
    door->drawWorld = [&](PvGiWorldDraw& draw) {
        for (const PvSmartPtr<TestDrawable>& member : {leaf, nothing, note})
            draw.geometry().draw(*member);
    };
    const PvSmartPtr<TestDrawable> reference = add(referenceTo(door));
    const auto nested = [&] {
        return static_cast<const PvGsReferenceImpl*>(referenceNodeOf(*model, *reference)->implementation())
            ->entityCount();
    };
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 4));
    EXPECT_EQ(nested(), 1u) << "the view that drew it is the last that shows the model";
    model->invalidateViewports(view, PvGiViewDependency::EyeTransform);
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 8)) << "the list is made anew, and loses them again";
    EXPECT_EQ(nested(), 1u);

    notes->attributes.clear(PvGiAttribute::LayerFrozen);
    model->onModified(*notes);
    EXPECT_EQ(redraw().first, std::vector<double>({0, 1, 2, 3})) << "thawed";
    nothing->drawWorld = [](PvGiWorldDraw& draw) { draw.geometry().polyline(Points{{5, 0, 0}, {6, 0, 0}}); };
    model->onModified(*nothing);
    EXPECT_EQ(redraw().first, std::vector<double>({0, 1, 5, 6, 2, 3})) << "in the order of the block";
    EXPECT_EQ(nested(), 3u);
}

TEST_F(PvGsBlockReferenceNodeTest, AViewChangeThatNoneOfItsGraphicsDependOnLeavesAReferenceValid)
{
    const PvSmartPtr<TestDrawable> reference = add(referenceTo(door, PvGeMatrix3d::translation({5, 0, 0})));
    EXPECT_EQ(redraw(), Redrawn({5, 6}, 2));
    const PvGsBlockReferenceNode& node = *referenceNodeOf(*model, *reference);
    const std::int32_t localId = view.localViewportId(model.get());
    EXPECT_TRUE(node.isValid(localId));

    model->invalidateViewports(view, PvGiViewDependency::BackgroundColor);
    EXPECT_TRUE(node.isValid(localId)) << "nothing drawn depends on the background";
    EXPECT_EQ(redraw(), Redrawn({5, 6}, 2));

    model->invalidateViewports(view, PvGiViewDependency::EyeTransform);
    EXPECT_TRUE(node.isViewUnset(localId)) << "every recording depends on the eye";
    EXPECT_EQ(redraw(), Redrawn({5, 6}, 4)) << "the reference and the definition's line again";
}

TEST_F(PvGsBlockReferenceNodeTest, InvalidatingAViewDropsAllItRecordedAndWhatItWasLikeAndNoneGivenEveryView)
{
    add(referenceTo(door, PvGeMatrix3d::translation({5, 0, 0})));
    addLine(0, 1, *walls);
    EXPECT_EQ(redraw(), Redrawn({5, 6, 0, 1}, 3));
    const std::int32_t localId = view.localViewportId(model.get());
    ASSERT_TRUE(model->viewRecord(localId));

    model->invalidate(&view);
    EXPECT_FALSE(model->viewRecord(localId)) << "as if never regenerated";
    EXPECT_EQ(redraw(), Redrawn({5, 6, 0, 1}, 6)) << "the reference, the block's line and the line again";
    model->invalidate(nullptr);
    EXPECT_EQ(redraw(), Redrawn({5, 6, 0, 1}, 9));
}

TEST_F(PvGsBlockReferenceNodeTest, InvalidatingAWholeViewReachesTheAttributesOfAReferenceThatAnotherViewLeftUnset)
{
    const PvSmartPtr<TestDrawable> name = pvCreate<TestDrawable>([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{20, 0, 0}, {21, 0, 0}});
    });
    name->persistent = true;
    const PvSmartPtr<TestDrawable> reference = pvCreate<TestDrawable>(
        [&](PvGiWorldDraw& draw) {
            draw.geometry().draw(*door);
            draw.geometry().startAttributesSegment();
            draw.geometry().draw(*name);
        },
        PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound});
    reference->persistent = true;
    references->blockOf[reference.get()] = door.get();
    references->attributesOf[reference.get()] = {name};
    add(reference);
    const PvSmartPtr<TestDrawable> viewport = pvCreate<TestDrawable>();
    const PvSmartPtr<PvGsView> other = device->createView({.viewportObjectId = viewport->id()});
    other->setView({3, 0, 1}, {3, 0, 0}, PvGeVector3d::kYAxis, 100, 100);
    other->setUserGiContext(&context);
    device->addView(*other);
    other->add(*block, model.get());
    other->invalidate();
    redraw();
    const PvGsBlockReferenceNode& node = *referenceNodeOf(*model, *reference);
    const std::int32_t localId = view.localViewportId(model.get());
    ASSERT_TRUE(node.attribute(0)->keepsRecordingFor(localId));

    model->invalidateViewports(*other, PvGiViewDependency::EyeTransform);
    ASSERT_TRUE(node.isViewUnset(localId)) << "the reference's views are unset together";
    EXPECT_TRUE(node.attribute(0)->keepsRecordingFor(localId)) << "what the other view drew stays";
    model->invalidate(&view);
    EXPECT_FALSE(node.attribute(0)->keepsRecordingFor(localId)) << "the whole view is invalidated";
}

TEST_F(PvGsBlockReferenceNodeTest, SharedBlockGraphicsThatAskedForExtentsNotYetKeptHoldNoMoreWhenTheirRootSaysSo)
{
    leaf->drawWorld = [](PvGiWorldDraw& draw) {
        noteViewFacts(draw, PvGiViewDependency::MissingCachedExtents);
        draw.geometry().polyline(Points{{0, 0, 0}, {1, 0, 0}});
    };
    const PvSmartPtr<TestDrawable> reference = add(referenceTo(door, PvGeMatrix3d::translation({5, 0, 0})));
    redraw();
    const PvGsBlockReferenceNode& node = *referenceNodeOf(*model, *reference);
    ASSERT_TRUE(node.implementation() && node.implementation()->isSharedReference());
    const auto& shared = static_cast<const PvGsSharedReferenceImpl&>(*node.implementation());
    const std::int32_t localId = view.localViewportId(model.get());
    ASSERT_TRUE(shared.definition()->isValidFor(localId));

    const PvSmartPtr<TestDrawable> otherRoot = pvCreate<TestDrawable>();
    model->invalidateBlockSharing(view, otherRoot->id());
    EXPECT_TRUE(shared.definition()->isValidFor(localId)) << "recorded for another root";
    model->invalidateBlockSharing(view, block->id());
    EXPECT_FALSE(shared.definition()->isValidFor(localId));
}

/// Shared block graphics that asked for extents not yet kept record again at the next update of the view, which then
/// knows them, where they kept what they recorded without the extents for good.
TEST_F(PvGsBlockReferenceNodeTest, SharedBlockGraphicsThatAskedForExtentsNotYetKeptRecordAgainAtTheNextUpdate)
{
    int drawn = 0;
    leaf->drawWorld = [&drawn](PvGiWorldDraw& draw) {
        ++drawn;
        noteViewFacts(draw, PvGiViewDependency::MissingCachedExtents);
        draw.geometry().polyline(Points{{0, 0, 0}, {1, 0, 0}});
    };
    const PvSmartPtr<TestDrawable> reference = add(referenceTo(door, PvGeMatrix3d::translation({5, 0, 0})));
    redraw();
    const PvGsBlockReferenceNode& node = *referenceNodeOf(*model, *reference);
    ASSERT_TRUE(node.implementation() && node.implementation()->isSharedReference());
    const int first = drawn;
    ASSERT_GT(first, 0);

    view.drawn.primitives.clear();
    device->update();
    EXPECT_GT(drawn, first);
    const auto& shared = static_cast<const PvGsSharedReferenceImpl&>(*node.implementation());
    EXPECT_TRUE(shared.definition()->isValidFor(view.localViewportId(model.get())));
}

TEST_F(PvGsBlockReferenceNodeTest, ADefinitionGoesWithTheLastReferenceThatPlaysIt)
{
    const PvSmartPtr<TestDrawable> one = add(referenceTo(door));
    const PvSmartPtr<TestDrawable> other = add(referenceTo(door, PvGeMatrix3d::translation({5, 0, 0})));
    const PvSmartPtr<TestDrawable> red = add(referenceTo(door, PvGeMatrix3d::translation({10, 0, 0})));
    red->traits->color.setRGB(255, 0, 0);
    redraw();
    const PvGsBlockNode& node = model->blockNode(door->id());
    EXPECT_EQ(node.definitionCount(), 2u);
    const auto erase = [&](const PvSmartPtr<TestDrawable>& reference) {
        std::erase(children, reference);
        model->onErased(*reference);
        return node.definitionCount();
    };
    EXPECT_EQ(erase(red), 1u);
    EXPECT_EQ(erase(one), 1u) << "the other reference plays it still";
    EXPECT_EQ(redraw().first, std::vector<double>({5, 6}));
    EXPECT_EQ(erase(other), 0u);
}

TEST_F(PvGsBlockReferenceNodeTest, SharingDisabledTwiceCountsOnceAndABlockChangeTakesItBack)
{
    add(referenceTo(door));
    redraw();
    PvGsBlockNode& node = model->blockNode(door->id());
    ASSERT_EQ(node.definitionCount(), 1u);
    node.setSharingDisabled(true);
    node.setSharingDisabled(true);
    EXPECT_TRUE(node.isSharingDisabled());
    EXPECT_EQ(node.definitionCount(), 0u) << "disabling releases the definitions";

    model->onModified(*door);
    EXPECT_FALSE(node.isSharingDisabled()) << "one invalidation of the block takes the one count back";
    EXPECT_EQ(redraw().first, std::vector<double>({0, 1}));
    EXPECT_EQ(node.definitionCount(), 1u);
}

TEST_F(PvGsBlockReferenceNodeTest, ALayerChangeForADefinitionThatTwoReferencesPlayInvalidatesTheBlockForTheView)
{
    const PvSmartPtr<TestDrawable> one = add(referenceTo(door));
    const PvSmartPtr<TestDrawable> other = add(referenceTo(door, PvGeMatrix3d::translation({5, 0, 0})));
    EXPECT_EQ(redraw(), Redrawn({0, 1, 5, 6}, 3));
    PvGsBlockNode& node = model->blockNode(door->id());
    ASSERT_EQ(node.definitionCount(), 1u);
    const std::int32_t localId = view.localViewportId(model.get());

    node.invalidateForLayerChange(view);
    EXPECT_TRUE(referenceNodeOf(*model, *one)->isValid(localId)) << "a valid definition passes the change on";

    node.invalidateDefinitionsForView(view, localId, PvGiViewDependency::EyeTransform);
    node.invalidateForLayerChange(view);
    EXPECT_EQ(node.definitionCount(), 0u);
    EXPECT_TRUE(referenceNodeOf(*model, *one)->isViewUnset(localId));
    EXPECT_TRUE(referenceNodeOf(*model, *other)->isViewUnset(localId));
    EXPECT_EQ(redraw(), Redrawn({0, 1, 5, 6}, 6)) << "both references and the block again";
}

TEST_F(PvGsBlockReferenceNodeTest, FromSixtyEntitiesABlockPlaysOnlyWhatIsInViewWhereTheReferencePlacesIt)
{
    std::vector<PvSmartPtr<TestDrawable>> posts;
    const auto blockOf = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const double x = 10.0 * i;
            posts.push_back(pvCreate<TestDrawable>([x](PvGiWorldDraw& draw) {
                draw.geometry().polyline(Points{{x, 0, 0}, {x + 1, 0, 0}});
            }));
            posts.back()->persistent = true;
        }
        const PvSmartPtr<TestDrawable> fence = pvCreate<TestDrawable>(
            [&posts](PvGiWorldDraw& draw) {
                for (const PvSmartPtr<TestDrawable>& post : posts)
                    draw.geometry().draw(*post);
            },
            PvGiAttribute::Container);
        fence->persistent = true;
        return fence;
    };
    const PvSmartPtr<TestDrawable> fence = blockOf(70);
    // Placed 300 to the left: the posts from 300 on are in the view about the origin.
    const PvSmartPtr<TestDrawable> reference = add(referenceTo(fence, PvGeMatrix3d::translation({-300, 0, 0})));
    const auto [ends, recorded] = redraw();
    const auto* node = referenceNodeOf(*model, *reference);
    ASSERT_TRUE(node && node->implementation()->isSharedReference());
    EXPECT_EQ(recorded, 71u);
    EXPECT_EQ(ends, std::vector<double>({-50, -49, -40, -39, -30, -29, -20, -19, -10, -9, 0,
                                         1,   10,  11,  20,  21,  30,  31,  40,  41,  50, 51}))
        << "the posts near the view, of 70";

    view.setView({100, 0, 1}, {100, 0, 0}, PvGeVector3d::kYAxis, view.fieldWidth(), view.fieldHeight());
    const auto [moved, again] = redraw();
    EXPECT_EQ(again, 71u) << "a sideways move records nothing";
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.front(), -50) << "the post at 350, 50 left of the new target";
    EXPECT_EQ(moved.back(), 51);
}

TEST_F(PvGsBlockReferenceNodeTest, AnUnloadedBlockLetsGoOfWhatItsReferencesDrewOfItAndSharesNoMore)
{
    const PvSmartPtr<TestDrawable> reference = add(referenceTo(door));
    EXPECT_EQ(redraw(), Redrawn({0, 1}, 2));
    model->blockNode(door->id()).unload();
    const PvGsBlockReferenceNode& node = *referenceNodeOf(*model, *reference);
    EXPECT_EQ(node.firstNestedEntity(), nullptr);
    EXPECT_EQ(model->sharedDefinitionCount(), 0u);

    EXPECT_EQ(redraw(), Redrawn({0, 1}, 4)) << "recorded again";
    EXPECT_FALSE(node.implementation()->isSharedReference());
}

/// A multiple insert of the door: the block transform, then for each cell after a lone one its offset, row by row;
/// then the attributes of each cell.
class PvGsMInsertBlockNodeTest : public PvGsBlockReferenceNodeTest, public testing::WithParamInterface<bool>
{
protected:
    PvSmartPtr<TestDrawable> grid(int columns, int rows, double columnStep, double rowStep, bool isClipped)
    {
        const PvSmartPtr<TestDrawable> minsert = pvCreate<TestDrawable>(
            [=, this](PvGiWorldDraw& draw) {
                PvGiWorldGeometry& geometry = draw.geometry();
                const PvGiTransformScope placed(geometry, PvGeMatrix3d::translation({10, 0, 0}));
                const PvGiClipBoundary boundary{.points = {{-1000, -1000}, {1000, 1000}}};
                const PvGiClipScope clipped(geometry, isClipped ? &boundary : nullptr);
                const auto offset = [&](int cell) {
                    return PvGeVector3d(cell % columns * columnStep, cell / columns * rowStep, 0);
                };
                for (int cell = 0; cell < columns * rows; ++cell) {
                    std::optional<PvGiTransformScope> inCell;
                    if (columns * rows > 1)
                        inCell.emplace(geometry, PvGeMatrix3d::translation(offset(cell)));
                    geometry.draw(*door);
                }
                geometry.startAttributesSegment();
                for (int cell = 0; cell < columns * rows && !draw.regenAbort(); ++cell) {
                    const PvGiTransformScope inCell(geometry, PvGeMatrix3d::translation(offset(cell)));
                    geometry.draw(*label);
                }
            },
            PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound});
        minsert->persistent = true;
        references->blockOf[minsert.get()] = door.get();
        references->multipleInserts.insert(minsert.get());
        label->persistent = true;
        return add(minsert);
    }

    /// A short line at the cell's origin.
    PvSmartPtr<TestDrawable> label = pvCreate<TestDrawable>([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{0, 1, 0}, {0.5, 1, 0}});
    });
};

TEST_P(PvGsMInsertBlockNodeTest, TheGridComesFromTheCellTransformsAndEveryCellIsDrawn)
{
    const bool isClipped = GetParam();
    const PvSmartPtr<TestDrawable> minsert = grid(3, 2, 5, 7, isClipped);
    const auto [ends, recorded] = redraw();

    const auto* node = dynamic_cast<const PvGsMInsertBlockNode*>(referenceNodeOf(*model, *minsert));
    ASSERT_TRUE(node);
    EXPECT_EQ(std::tuple(node->columns(), node->rows(), node->columnSpacing(), node->rowSpacing()),
              std::tuple(3, 2, 5.0, 7.0));
    EXPECT_EQ(node->hasPerCellContents(), isClipped);
    EXPECT_EQ(node->cellItemCount(), isClipped ? 6u : 0u);
    // The insert, then the door's line and the label once, or for each of the six cells.
    EXPECT_EQ(recorded, isClipped ? 1u + 6 + 6 : 1u + 1 + 1);

    std::multiset<double> starts;
    for (std::size_t i = 0; i < ends.size(); i += 2)
        starts.insert(ends[i]);
    EXPECT_EQ(starts, std::multiset<double>({10, 10, 15, 15, 20, 20, 10, 10, 15, 15, 20, 20}))
        << "each cell's line and label";
    EXPECT_EQ(redraw().second, recorded) << "played again";

    // The first cell's box (the leaf from 10 to 11, the label 1 above it) and its copies at the corner cells, 2 x 5
    // and 1 x 7 away.
    const std::optional<PvGeExtents3d> box = node->extents(nullptr);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->minPoint().isEqualTo({10, 0, 0})) << box->minPoint().x << " " << box->minPoint().y;
    EXPECT_TRUE(box->maxPoint().isEqualTo({11 + 2 * 5, 1 + 1 * 7, 0})) << box->maxPoint().x << " " << box->maxPoint().y;
}

INSTANTIATE_TEST_SUITE_P(SharedOrClipped, PvGsMInsertBlockNodeTest, testing::Bool());

TEST_F(PvGsBlockReferenceNodeTest, AttributesAreNodesNumberedFromOneAndKeptWhileTheyStayTheSame)
{
    const PvSmartPtr<TestDrawable> name = pvCreate<TestDrawable>([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{20, 0, 0}, {21, 0, 0}});
    });
    const PvSmartPtr<TestDrawable> number = pvCreate<TestDrawable>([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{30, 0, 0}, {31, 0, 0}});
    });
    name->persistent = number->persistent = true;
    const PvSmartPtr<TestDrawable> reference = pvCreate<TestDrawable>(
        [&](PvGiWorldDraw& draw) {
            draw.geometry().draw(*door);
            draw.geometry().startAttributesSegment();
            draw.geometry().draw(*name);
            draw.geometry().draw(*number);
        },
        PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound});
    reference->persistent = true;
    references->blockOf[reference.get()] = door.get();
    references->attributesOf[reference.get()] = {name, number};
    add(reference);

    EXPECT_EQ(redraw(), Redrawn({0, 1, 20, 21, 30, 31}, 4));
    const PvGsBlockReferenceNode& node = *referenceNodeOf(*model, *reference);
    ASSERT_EQ(node.attributeCount(), 2u);
    EXPECT_EQ(node.attribute(0)->key(), name->id());
    EXPECT_EQ(node.attribute(1)->key(), number->id());
    const PvGsEntityNode* const first = node.attribute(0);

    model->onModified(*reference);
    EXPECT_EQ(redraw(), Redrawn({0, 1, 20, 21, 30, 31}, 7)) << "the reference and its attributes; the block holds";
    EXPECT_EQ(node.attribute(0), first) << "kept while they are the reference's attributes";

    references->attributesOf[reference.get()] = {number};
    model->onModified(*reference);
    redraw();
    EXPECT_NE(node.attribute(0), first) << "made anew when they are not";
}

/// A reference on a device that shares blocks, drawn while the drawing is stopped: it shares its block, or, skewed,
/// draws its own copy.
class PvGsAbortedBlockTest : public PvGsBaseModelTest, public testing::WithParamInterface<bool>
{
protected:
    PvGsAbortedBlockTest()
    {
        device->placesMetafiles = true;
        device->setOptions(PvGsDevice::Option::BlocksCache);
        view.add(*block, model.get());
    }

    bool isFirstDrawing = true;
};

TEST_P(PvGsAbortedBlockTest, ABlockWhoseFirstDrawingWasStoppedIsDrawnWholeOnceTheStopIsOver)
{
    const bool isShared = GetParam();
    const PvSmartPtr<TestDrawable> left = persistentLineAt(0);
    const PvSmartPtr<TestDrawable> right = persistentLineAt(10);
    // The user stops the first drawing of the block after its first line.
    left->drawWorld = [this, first = left->drawWorld](PvGiWorldDraw& draw) {
        first(draw);
        context.aborted = context.aborted || isFirstDrawing;
    };
    const PvSmartPtr<TestDrawable> door = pvCreate<TestDrawable>(
        [&](PvGiWorldDraw& draw) {
            for (const PvSmartPtr<TestDrawable>& member : {left, right}) {
                if (!draw.regenAbort())
                    draw.geometry().draw(*member);
            }
        },
        PvGiAttribute::Container);
    door->persistent = true;
    // Lines along X stay where they are under either transform; the skewed one does not split into a placement.
    PvGeMatrix3d skewed;
    skewed.setCoordSystem({}, PvGeVector3d::kXAxis, PvGeVector3d(1, 1, 0), PvGeVector3d::kZAxis);
    const PvSmartPtr<TestDrawable> reference = referenceTo(door, isShared ? PvGeMatrix3d() : skewed);
    reference->traits = PvGiSubEntityTraitsData{.layer = walls->id()};
    children.push_back(reference);
    redraw();
    const PvGsBlockReferenceNode& node = *referenceNodeOf(*model, *reference);
    ASSERT_TRUE(node.implementation());
    ASSERT_EQ(node.implementation()->isSharedReference(), isShared);

    isFirstDrawing = false;
    context.aborted = false;
    EXPECT_EQ(redraw().first, std::vector<double>({0, 1, 10, 11}));
    EXPECT_FALSE(node.implementation()->isSharedReference()) << "a stopped shared drawing leaves an own copy";
    EXPECT_EQ(model->sharedDefinitionCount(), 0u) << "the definition that it left goes";
}

INSTANTIATE_TEST_SUITE_P(SharedOrOwnCopy, PvGsAbortedBlockTest, testing::Bool());

} // namespace

TEST_F(PvGsBaseModelTest, ViewsAreNumberedFromZeroAndANumberIsFreeOnceNoViewThatSharesItIsLeft)
{
    const auto newView = [&] {
        const PvSmartPtr<PvGsView> added = device->createView();
        device->addView(*added);
        return added.get();
    };
    const auto remove = [&](PvGsView* gone) { device->eraseView(*gone); };
    const auto numberOf = [&](PvGsView* numbered) { return model->localIds().localId(numbered); };

    EXPECT_EQ(model->maxLocalViewportId(), 0) << "none was given";
    PvGsView* const second = newView();
    PvGsView* const third = newView();
    EXPECT_EQ(model->assignLocalViewportId(view, nullptr), 0);
    EXPECT_EQ(model->assignLocalViewportId(*second, nullptr), 1);
    EXPECT_EQ(model->assignLocalViewportId(*third, nullptr), 2);
    EXPECT_EQ(model->maxLocalViewportId(), 2);
    EXPECT_EQ(model->assignLocalViewportId(*third, second), 2) << "a view keeps the number it has";

    PvGsView* const sharing = newView();
    EXPECT_EQ(model->assignLocalViewportId(*sharing, second), 1);
    remove(second);
    EXPECT_EQ(numberOf(sharing), 1);
    PvGsView* const fourth = newView();
    EXPECT_EQ(model->assignLocalViewportId(*fourth, nullptr), 3) << "1 is still shared";

    remove(fourth);
    EXPECT_EQ(model->maxLocalViewportId(), 2) << "the highest number released lowers the next free one";
    remove(sharing);
    EXPECT_EQ(model->maxLocalViewportId(), 2);
    EXPECT_EQ(model->assignLocalViewportId(*newView(), nullptr), 1) << "a released number is taken first";
    EXPECT_EQ(model->assignLocalViewportId(*newView(), nullptr), 3);
}
