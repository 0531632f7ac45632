#include "kernel/gs/model/PvGsMetafileHolder.h"

#include "kernel/gs/model/PvGsViewSnapshot.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

namespace {

using Fact = PvGiViewDependency;
using Form = PvGsMetafileHolder::Form;
using Metafile = PvGsEntityMetafile;

PvSmartPtr<Metafile> metafileAware(PvGiViewDependencies awareFlags)
{
    return pvCreate<Metafile>(awareFlags);
}

/// Stubs stand for layers by their addresses, in the order of which frozen-layer lists are sorted.
struct Layers {
    std::array<int, 3> storage{};
    PvDbStub* id(std::size_t index) { return reinterpret_cast<PvDbStub*>(&storage[index]); }
};

PvSmartPtr<Metafile> metafileOnLayers(std::initializer_list<PvDbStub*> layers)
{
    PvSmartPtr<Metafile> metafile = metafileAware(Fact::EyeTransform);
    metafile->extents = PvGeExtents3d({0, 0, 0}, {1, 1, 0});
    for (PvDbStub* layer : layers)
        metafile->parts.push_back({.layerId = layer, .metafile = pvCreate<PvGsNestedMetafile>()});
    return metafile;
}

TEST(PvGsMetafileHolder, AMetafileForOneRegenerationTypeKeepsItsPlaceAsTheHolderBecomesAnArray)
{
    PvGsMetafileHolder holder;
    EXPECT_TRUE(holder.isEmpty());
    const PvSmartPtr<Metafile> shaded = metafileAware(Fact::RenderMode);
    const PvSmartPtr<Metafile> standard = metafileAware({Fact::RegenType, Fact::RenderMode});

    holder.setForRegenType(shaded, PvGiRegenType::HideOrShade);
    EXPECT_EQ(holder.form(), Form::ForRegenType);
    EXPECT_EQ(holder.singleRegenType(), PvGiRegenType::HideOrShade);
    EXPECT_FALSE(holder.isSingleRegenTypeAware());

    holder.setForRegenType(standard, PvGiRegenType::StandardDisplay);
    ASSERT_EQ(holder.form(), Form::ByRegenType);
    ASSERT_EQ(holder.size(), 2u);
    EXPECT_EQ(holder.at(0), standard);
    EXPECT_EQ(holder.at(1), shaded);
    EXPECT_EQ(holder.awareFlags(0), PvGiViewDependencies({Fact::RegenType, Fact::RenderMode}));

    // Two views draw in the standard display and one shaded; view 1 has no record.
    const PvGsMetafileHolder::ViewInUse views[] = {
        {0, PvGiRegenType::StandardDisplay}, {2, PvGiRegenType::HideOrShade}, {3, PvGiRegenType::StandardDisplay}};
    holder.toViewportArray(3, views);
    ASSERT_EQ(holder.form(), Form::ByViewport);
    ASSERT_EQ(holder.size(), 4u);
    EXPECT_EQ(holder.find(0), standard.get());
    EXPECT_EQ(holder.find(1), nullptr);
    EXPECT_EQ(holder.find(2), shaded.get());
    EXPECT_EQ(holder.find(3), standard.get());
    EXPECT_EQ(holder.find(4), nullptr);
    EXPECT_THROW(holder.awareFlags(4), PvError);

    holder.toRegenTypeArray();
    EXPECT_EQ(holder.form(), Form::ByViewport) << "one-way";
    holder.release();
    EXPECT_TRUE(holder.isEmpty());
}

TEST(PvGsMetafileHolder, AMetafileForEveryViewIsReleasedOnBecomingAnArrayAndPruningKeepsWhatIsReusable)
{
    PvGsMetafileHolder holder;
    holder.setSingle(metafileAware(Fact::EyeTransform));
    holder.toRegenTypeArray();
    EXPECT_EQ(holder.form(), Form::ByRegenType);
    EXPECT_EQ(holder.size(), 0u);
    EXPECT_FALSE(holder.isEmpty()) << "an empty array is still an array";

    holder.toViewportArray(2, {});
    holder.setAt(0, metafileAware(Fact::EyeTransform));
    holder.setAt(2, metafileAware(Fact::CameraPosition));
    const auto isReusable = [](const Metafile& metafile) { return !metafile.awareFlags.has(Fact::CameraPosition); };
    EXPECT_EQ(holder.prune(isReusable), 1u);
    EXPECT_EQ(holder.find(2), nullptr);
    EXPECT_EQ(holder.prune([](const Metafile&) { return false; }), 0u);
    EXPECT_TRUE(holder.isEmpty());
}

TEST(PvGsEntityMetafile, DrawablesThatDrawNothingShareOneEmptyMetafileForEachSetOfFlagsThatAllowIt)
{
    const PvSmartPtr<Metafile> shaded = pvGsSharedEmptyMetafile(Fact::RenderMode);
    ASSERT_TRUE(shaded);
    EXPECT_EQ(shaded->awareFlags, PvGiViewDependencies(Fact::RenderMode));
    EXPECT_TRUE(shaded->isEmpty());
    EXPECT_EQ(pvGsSharedEmptyMetafile(Fact::RenderMode), shaded);
    EXPECT_NE(pvGsSharedEmptyMetafile({Fact::RenderMode, Fact::FrozenLayers}), shaded);
    EXPECT_FALSE(pvGsSharedEmptyMetafile({Fact::RenderMode, Fact::EyeTransform}));
}

TEST(PvGsEntityMetafile, FilteringFrozenLayersLeavesOutTheirPartsInACopyThatDependsOnThem)
{
    Layers layers;
    PvDbStub* const walls = layers.id(0);
    PvDbStub* const notes = layers.id(1);
    PvDbStub* const doors = layers.id(2);
    const std::vector<PvDbStub*> frozen{notes};

    const PvSmartPtr<Metafile> elsewhere = metafileOnLayers({walls, doors});
    EXPECT_EQ(pvGsFilterFrozenLayers(elsewhere, frozen), elsewhere) << "nothing on a frozen layer";

    const PvSmartPtr<Metafile> mixed = metafileOnLayers({walls, notes, nullptr, doors});
    const PvSmartPtr<Metafile> filtered = pvGsFilterFrozenLayers(mixed, frozen);
    ASSERT_NE(filtered, mixed);
    ASSERT_EQ(filtered->parts.size(), 3u);
    EXPECT_EQ(filtered->parts[0].layerId, walls);
    EXPECT_EQ(filtered->parts[1].layerId, nullptr) << "nested content keeps its own layers";
    EXPECT_EQ(filtered->parts[2].layerId, doors);
    EXPECT_EQ(filtered->parts[0].metafile, mixed->parts[0].metafile) << "shared, not copied";
    EXPECT_EQ(filtered->awareFlags, PvGiViewDependencies({Fact::EyeTransform, Fact::FrozenLayers}));
    EXPECT_TRUE(filtered->extents.isValidExtents());

    const PvSmartPtr<Metafile> onlyNotes = metafileOnLayers({notes});
    onlyNotes->awareFlags = Fact::RenderMode;
    EXPECT_EQ(pvGsFilterFrozenLayers(onlyNotes, frozen),
              pvGsSharedEmptyMetafile({Fact::RenderMode, Fact::FrozenLayers}));
}

TEST(PvGsEntityMetafile, AViewServedByAnotherFreezesAtLeastWhatThatOneFrozeAndPlaysItWithoutWhatItFreezesMore)
{
    PvRxSystemServices services;
    pvRuntimeInitialize(services);
    {
        Layers layers;
        PvDbStub* const walls = layers.id(0);
        PvDbStub* const notes = layers.id(1);
        PvDbStub* const doors = layers.id(2);
        const PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
        const auto snapshotFreezing = [&](std::initializer_list<PvDbStub*> frozen) {
            RecordingView& view = device->addTopView();
            for (PvDbStub* layer : frozen)
                view.freezeLayer(layer);
            return PvGsViewSnapshot(view);
        };
        const PvGsViewSnapshot freezesWalls = snapshotFreezing({walls});
        const PvGsViewSnapshot freezesNotes = snapshotFreezing({notes});
        const PvGsViewSnapshot freezesWallsAndNotes = snapshotFreezing({walls, notes});
        const PvSmartPtr<Metafile> recorded = metafileOnLayers({notes, doors});
        recorded->awareFlags |= Fact::FrozenLayers;

        PvSmartPtr<Metafile> candidate = recorded;
        EXPECT_FALSE(pvGsFrozenLayersCompatible(candidate, freezesWalls, freezesNotes)) << "as many, but others";
        EXPECT_TRUE(pvGsFrozenLayersCompatible(candidate, freezesWalls, freezesWalls));
        EXPECT_EQ(candidate, recorded);
        EXPECT_FALSE(pvGsFrozenLayersCompatible(candidate, freezesWallsAndNotes, freezesWalls)) << "freezes less";
        ASSERT_TRUE(pvGsFrozenLayersCompatible(candidate, freezesWalls, freezesWallsAndNotes));
        ASSERT_EQ(candidate->parts.size(), 1u) << "without the notes";
        EXPECT_EQ(candidate->parts[0].layerId, doors);

        candidate = recorded;
        candidate->awareFlags = Fact::EyeTransform;
        EXPECT_TRUE(pvGsFrozenLayersCompatible(candidate, freezesWallsAndNotes, freezesNotes))
            << "a metafile that does not depend on frozen layers serves, filtered";
        EXPECT_EQ(candidate->parts.size(), 1u);
    }
    pvRuntimeUninitialize();
}

TEST(PvGsNestedMetafile, IsMadeThroughItsClassOnlyOnceTheClassIsRegistered)
{
    EXPECT_THROW(PvGsNestedMetafile::createObject(), PvError);
    pvClassDictionary().add(PvGsNestedMetafile::classDescriptor());
    const PvSmartPtr<PvGsNestedMetafile> marker = PvGsNestedMetafile::createObject();
    pvClassDictionary().remove(PvGsNestedMetafile::classDescriptor());
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->numRefs(), 1);
    EXPECT_FALSE(marker->node);
}

TEST(PvGsEntityMetafile, SortedLayerListsAreSearchedAndContained)
{
    Layers layers;
    const std::vector<PvDbStub*> all{layers.id(0), layers.id(1), layers.id(2)};
    const std::vector<PvDbStub*> some{layers.id(0), layers.id(2)};
    EXPECT_TRUE(pvGsSortedContains(layers.id(1), all));
    EXPECT_FALSE(pvGsSortedContains(layers.id(1), some));
    EXPECT_TRUE(pvGsSortedIncludes(some, all));
    EXPECT_FALSE(pvGsSortedIncludes(all, some));
    EXPECT_TRUE(pvGsSortedIncludes({}, some));
}

TEST(PvGsViewSnapshot, AMetafileServesAnotherViewWhereTheFactsItDependsOnAgreeAndTheDeviationIsTheSame)
{
    PvRxSystemServices services;
    pvRuntimeInitialize(services);
    {
        const PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
        RecordingView& near = device->addTopView();
        RecordingView& far = device->addTopView();
        far.setView({0, 0, 5}, {}, PvGeVector3d::kYAxis, far.fieldWidth(), far.fieldHeight());
        far.zoom(0.25);
        const PvGsViewSnapshot closeUp(near);
        const PvGsViewSnapshot wide(far);

        EXPECT_TRUE(wide.agreesWith(closeUp, {}));
        EXPECT_TRUE(wide.agreesWith(closeUp, Fact::CameraTarget));
        EXPECT_FALSE(wide.agreesWith(closeUp, Fact::CameraPosition));
        // A curve cut finer or coarser than the view cuts it stands elsewhere than a draw without the cache stands it.
        EXPECT_FALSE(wide.agreesWith(closeUp, Fact::CircleDeviation)) << "recorded finer";
        EXPECT_FALSE(closeUp.agreesWith(wide, Fact::CircleDeviation)) << "recorded coarser";
        EXPECT_TRUE(PvGsViewSnapshot(near).agreesWith(closeUp, Fact::CircleDeviation)) << "recorded alike";
        EXPECT_FALSE(closeUp.agreesWith(PvGsViewSnapshot(), Fact::CameraTarget)) << "never recorded";

        // A scene a trillionth across is judged by its own deviations.
        constexpr double kTiny = 1e-12;
        near.setView({0, 0, kTiny}, {}, PvGeVector3d::kYAxis, kTiny, kTiny);
        far.setView({0, 0, kTiny}, {}, PvGeVector3d::kYAxis, kTiny, kTiny);
        far.zoom(0.25);
        const PvGsViewSnapshot tinyCloseUp(near);
        const PvGsViewSnapshot tinyWide(far);
        EXPECT_FALSE(tinyWide.agreesWith(tinyCloseUp, Fact::CircleDeviation)) << "a trillionth across, recorded finer";
        EXPECT_FALSE(tinyCloseUp.agreesWith(tinyWide, Fact::CircleDeviation))
            << "a trillionth across, recorded coarser";
        EXPECT_TRUE(PvGsViewSnapshot(far).agreesWith(tinyWide, Fact::CircleDeviation))
            << "a trillionth across, recorded alike";
    }
    pvRuntimeUninitialize();
}

} // namespace
