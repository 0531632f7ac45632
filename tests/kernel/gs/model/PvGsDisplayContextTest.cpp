#include "kernel/gs/model/PvGsDisplayContext.h"

#include "kernel/gs/model/PvGsContainerNode.h"
#include "kernel/gs/model/PvGsLayerNode.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/model/PvGsUpdateNodeSafe.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Flag = PvGiVectorizerFlag;

/// An entity node that tells how it was displayed and updated, and throws when told to.
class WatchedNode final : public PvGsEntityNode
{
public:
    using PvGsEntityNode::PvGsEntityNode;

    void display(PvGsDisplayContext& context) override
    {
        ++displays;
        wasHighlighted = isHighlighted();
        flagsSeen = context.vectorizer().vectorizerFlags();
        if (throwsOnDisplay)
            throw std::runtime_error("display");
    }
    void highlight(bool on, bool wholeBranch) override
    {
        ++highlights;
        PvGsEntityNode::highlight(on, wholeBranch);
    }
    void update(PvGsThreadUpdateContext&) override
    {
        if (updateThrows)
            updateThrows();
    }

    int displays = 0;
    int highlights = 0;
    bool wasHighlighted = false;
    bool throwsOnDisplay = false;
    std::function<void()> updateThrows;
    PvGiVectorizerFlags flagsSeen;
};

struct WarningServices : PvRxSystemServices {
    std::vector<PvString> warnings;
    void warning(PvStringView text) override { warnings.emplace_back(text); }
};

class PvGsDisplayContextTest : public testing::Test
{
protected:
    PvGsDisplayContextTest() { pvRuntimeInitialize(services); }
    ~PvGsDisplayContextTest() override
    {
        device.reset();
        model.reset();
        pvRuntimeUninitialize();
    }

    WarningServices services;
    TestContext context;
    PvSmartPtr<PvGsBaseModel> model = pvCreate<PvGsBaseModel>();
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    PvGsBaseVectorizer vectorizer{view};
    PvSmartPtr<TestDrawable> drawable = pvCreate<TestDrawable>();
    WatchedNode node{*model, *drawable};
};

TEST_F(PvGsDisplayContextTest, ANodeIsHighlightedForTheWhileUnlessItIsAlreadyAndWhatItThrowsThenIsWarnedOfOnce)
{
    struct Case {
        const char* what;
        bool highlighted;
        bool isHighlightedItself;
        bool throws;
        int highlightCalls;
        bool reachesCaller;
        bool displayedHighlighted;
        bool warns;
    };
    const Case cases[] = {
        {"plain", false, false, false, 0, false, false, false},
        {"highlighted for the while", true, false, false, 2, false, true, false},
        {"highlighted itself already", true, true, false, 0, false, true, false},
        {"throwing while highlighted for the while", true, false, true, 2, false, true, true},
        {"throwing plainly", false, false, true, 0, true, false, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        services.warnings.clear();
        WatchedNode watched(*model, *drawable);
        if (each.isHighlightedItself)
            watched.PvGsEntityNode::highlight(true, false);
        watched.throwsOnDisplay = each.throws;
        PvGsDisplayContext display(vectorizer);
        bool reached = false;
        try {
            display.displayNode(each.highlighted, watched);
        } catch (const std::runtime_error&) {
            reached = true;
        }
        EXPECT_EQ(watched.displays, 1);
        EXPECT_EQ(watched.highlights, each.highlightCalls);
        EXPECT_EQ(reached, each.reachesCaller);
        EXPECT_EQ(watched.wasHighlighted, each.displayedHighlighted);
        EXPECT_EQ(watched.isHighlighted(), each.isHighlightedItself) << "as it was before";
        ASSERT_EQ(services.warnings.size(), each.warns ? 1u : 0u);
        if (each.warns) {
            EXPECT_TRUE(services.warnings[0].contains(u"could not be drawn")) << services.warnings[0].toUtf8();
            display.displayNode(each.highlighted, watched);
            EXPECT_EQ(services.warnings.size(), 1u) << "once for the drawable and error";
        }
    }
}

TEST_F(PvGsDisplayContextTest, TheDeviceHighlightsAsItPlaysOnlyWithBothOfItsHighlightOptions)
{
    using Option = PvGsDevice::Option;
    EXPECT_FALSE(PvGsDisplayContext(vectorizer).isHighlightOverlay());
    device->setOptions(Option::DynamicHighlight);
    EXPECT_FALSE(PvGsDisplayContext(vectorizer).isHighlightOverlay());
    device->setOptions(Option::DynamicSubHighlight);
    EXPECT_TRUE(PvGsDisplayContext(vectorizer).isHighlightOverlay());

    const PvSmartPtr<RecordingView> alone = pvCreate<RecordingView>(*device);
    PvGsBaseVectorizer withoutDevice(*alone);
    EXPECT_FALSE(PvGsDisplayContext(withoutDevice).isHighlightOverlay());
}

TEST_F(PvGsDisplayContextTest, AChildOutsideTheWorkSetOfALongTransactionIsFadedAndTheFlagsComeBackAsTheyWere)
{
    const PvGsContainerNode container(*model, *drawable);
    vectorizer.setVectorizerFlags({Flag::DrawLayerOff, Flag::NoLinetype});
    const PvGiVectorizerFlags before = vectorizer.vectorizerFlags();
    PvGsDisplayContext display(vectorizer);

    display.displayChild(container, node);
    EXPECT_FALSE(node.flagsSeen.has(Flag::Faded)) << "no long transaction";

    model->setLongTransactionActive(true);
    display.displayChild(container, node);
    EXPECT_TRUE(node.flagsSeen.has(Flag::Faded));
    EXPECT_EQ(vectorizer.vectorizerFlags(), before);

    node.setInWorkSet(true);
    display.displayChild(container, node);
    EXPECT_FALSE(node.flagsSeen.has(Flag::Faded)) << "in the work set";
}

TEST_F(PvGsDisplayContextTest, AChildWhoseUpdateFailsIsReportedAndTheRegenerationGoesOnWhileAtTheTopAnErrorPassesOn)
{
    PvGsContainerNode container(*model, *drawable);
    PvGsUpdateContext update(container, view);
    PvGsThreadUpdateContext thread(vectorizer, update);

    node.updateThrows = [] { throw std::runtime_error("not a PvError"); };
    EXPECT_TRUE(pvGsUpdateNodeSafe(node, thread, &container));
    node.updateThrows = [] { pvThrowError(PvResult::InvalidInput); };
    EXPECT_TRUE(pvGsUpdateNodeSafe(node, thread, &container));
    ASSERT_EQ(services.warnings.size(), 2u) << "neither is dropped";
    EXPECT_TRUE(services.warnings[0].contains(u"Unknown error")) << services.warnings[0].toUtf8();

    EXPECT_THROW(pvGsUpdateNodeSafe(node, thread, nullptr), PvError);

    node.updateThrows = nullptr;
    context.aborted = true;
    vectorizer.setGiContext(&context);
    vectorizer.setViewDependencies(PvGiViewDependency::CameraTarget);
    EXPECT_FALSE(pvGsUpdateNodeSafe(node, thread, &container)) << "aborted";
    EXPECT_TRUE(thread.awareness().has(PvGiViewDependency::CameraTarget)) << "what the aborted drawing depended on";
}

/// Tells which nested parts it was handed.
struct NestedHandler : PvGsBaseContext {
    int handed = 0;
    bool playNestedMetafile(PvGsNode&, const PvGsNestedMetafile&) override { return ++handed, true; }
};

TEST_F(PvGsDisplayContextTest, APartOnALayerThatIsOffPlaysOnlyToBeMeasuredOrWhereNestedContentBelongs)
{
    using Play = PvGsPlayType;
    view.setUserGiContext(&context);
    const PvSmartPtr<TestDrawable> layer = pvCreate<TestDrawable>(
        TestDrawable::Draw(), PvGiAttributes{PvGiAttribute::LayerOff, PvGiAttribute::LayerPlottable});
    PvGsLayerNode off(*model, layer->id());
    // The node opens its layer through the model, which opens what the views that it serves open.
    model->attachView(view);
    off.updateTraits(vectorizer);
    model->detachView(view);

    PvGsEntityMetafile geometry;
    geometry.parts.push_back({.layerId = layer->id(), .layerNode = &off, .metafile = pvCreate<RecordedMetafile>()});
    PvGsEntityMetafile nested;
    nested.parts.push_back({.layerId = layer->id(), .layerNode = &off, .metafile = pvCreate<PvGsNestedMetafile>()});

    struct Case {
        const PvGsEntityMetafile& metafile;
        Play playType;
        bool plays;
        int handed;
    };
    const Case cases[] = {
        {geometry, Play::Display, false, 0}, {geometry, Play::Selection, false, 0},
        {geometry, Play::Extents, true, 0},  {geometry, Play::NestedOnly, false, 0},
        {nested, Play::Display, true, 1},    {nested, Play::NestedOnly, true, 1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(static_cast<int>(each.playType));
        NestedHandler handler;
        EXPECT_EQ(each.metafile.play(vectorizer, each.playType, node, &handler), each.plays);
        EXPECT_EQ(handler.handed, each.handed);
        EXPECT_EQ(each.metafile.hasPlayablePart(vectorizer, each.playType), each.plays);
    }
    EXPECT_FALSE(nested.play(vectorizer, Play::Display, node, nullptr)) << "no handler takes it";

    context.aborted = true;
    vectorizer.setGiContext(&context);
    EXPECT_FALSE(geometry.play(vectorizer, Play::Extents, node, nullptr)) << "aborted before the first part";
}

} // namespace
