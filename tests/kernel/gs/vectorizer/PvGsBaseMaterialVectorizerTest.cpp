#include "kernel/gs/vectorizer/PvGsBaseMaterialVectorizer.h"
#include "kernel/gi/traits/PvGiMaterialTraits.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsMaterialNode.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gmock/gmock.h>

#include <deque>

namespace {

using Option = PvGsBaseMaterialVectorizer::MaterialOption;

/// What the device of these tests was asked to do.
struct MaterialLog {
    std::vector<PvDbStub*> createdFor;
    std::vector<PvGiMaterialItem*> previous;
    int applied = 0;
    int delayed = 0;
    int played = 0;
    int flushed = 0;
    std::optional<PvGeMatrix3d> mappedObject;
    /// How the mapper item projected as the last primitive was drawn.
    std::optional<PvGiMapper::Projection> projection;
    /// Where the mapper item placed the object, as each primitive was drawn.
    std::vector<PvGeMatrix3d> objectTransforms;
};

class TestMaterialVectorizer final : public PvGsBaseMaterialVectorizer
{
public:
    TestMaterialVectorizer(PvGsView& view, MaterialOptions options, MaterialLog& log)
        : PvGsBaseMaterialVectorizer(view, options), m_log(log)
    {
        output().setDestGeometry(m_sink);
    }

    /// A shaded device maps each primitive as it draws it.
    void onTraitsModified() override
    {
        PvGsBaseMaterialVectorizer::onTraitsModified();
        if (const PvSmartPtr<PvGiMapperItem>& mapper = mapperItem(true); mapper && mapper->entry()) {
            m_log.projection = mapper->entry()->mapper().projection;
            m_log.objectTransforms.push_back(mapper->entry()->objectTransform());
        }
    }

protected:
    PvSmartPtr<PvGiMaterialItem> createMaterialItem(PvGiMaterialItem* previous, PvDbStub* materialId,
                                                    const PvGiMaterialTraitsData&) override
    {
        m_log.createdFor.push_back(materialId);
        m_log.previous.push_back(previous);
        return pvCreate<PvGiMaterialItem>();
    }
    void applyMaterialItem(PvGiMaterialItem*, PvDbStub*) override { ++m_log.applied; }
    void delayCacheEntryAdded() override
    {
        ++m_log.delayed;
        addDelayCacheEntry(std::make_unique<DelayCacheEntry>());
    }
    void playDelayCacheEntry(DelayCacheEntry&) override { ++m_log.played; }
    void delayCacheFlushed(const PvGiDrawable&) override
    {
        ++m_log.flushed;
        if (const PvSmartPtr<PvGiMapperItem>& mapper = mapperItem(false); mapper && mapper->entry())
            m_log.mappedObject = mapper->entry()->objectTransform();
    }

private:
    MaterialLog& m_log;
    RecordingGeometry m_sink;
};

class MaterialView final : public PvGsView
{
public:
    PvGsBaseMaterialVectorizer::MaterialOptions options;
    MaterialLog log;

protected:
    std::unique_ptr<PvGsBaseVectorizer> createVectorizer() override
    {
        return std::make_unique<TestMaterialVectorizer>(*this, options, log);
    }
};

class MaterialDevice final : public PvGsDevice
{
protected:
    PvSmartPtr<PvGsView> createViewObject() override { return pvCreate<MaterialView>(); }
};

/// A material whose diffuse map follows the object that it is drawn on, unless told otherwise.
struct TestMaterial : TestDrawable {
    mutable int taken = 0;
    double gloss = 0.5;
    PvGiMapper mapper{.autoTransform = PvGiMapper::AutoTransform::Object};

    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* traits = pvGiTraitsCast<PvGiMaterialTraits>(target)) {
            ++taken;
            traits->data.gloss = gloss;
            traits->data.channels = PvGiMaterialChannel::Diffuse;
            traits->data.diffuseMap.mapper = mapper;
        }
        return {};
    }
};

class MaterialVectorizer : public testing::Test
{
protected:
    MaterialVectorizer()
    {
        device->setUserGiContext(&context);
        const PvSmartPtr<PvGsView> made = device->createView();
        made->setView({0, 0, 1}, {}, PvGeVector3d::kYAxis, 100, 100);
        device->addView(*made);
        device->onSize({{0, 100}, {100, 0}});
        view = static_cast<MaterialView*>(made.get());
    }

    /// Two lines, in the material or in none.
    TestDrawable& addLines(PvDbStub* material, double from, double to, PvGsModel* cache = nullptr)
    {
        TestDrawable& lines = drawables.emplace_back([from, to](PvGiWorldDraw& draw) {
            draw.geometry().polyline(std::array{PvGePoint3d(from, from, 0), PvGePoint3d(to, from, 0)});
            draw.geometry().polyline(std::array{PvGePoint3d(from, to, 0), PvGePoint3d(to, to, 0)});
        });
        PvGiSubEntityTraitsData traits;
        traits.material = material;
        lines.traits = traits;
        view->add(lines, cache);
        return lines;
    }

    void draw()
    {
        device->invalidate();
        device->update();
    }

    MaterialView& addView()
    {
        const PvSmartPtr<PvGsView> made = device->createView();
        made->setView({0, 0, 1}, {}, PvGeVector3d::kYAxis, 100, 100);
        device->addView(*made);
        return static_cast<MaterialView&>(*made);
    }

    TestContext context;
    TestMaterial material;
    std::deque<TestDrawable> drawables;
    PvSmartPtr<MaterialDevice> device = pvCreate<MaterialDevice>();
    MaterialView* view = nullptr;
    PvSmartPtr<PvGsBaseModel> model = pvCreate<PvGsBaseModel>();
};

TEST_F(MaterialVectorizer, AViewThatDoesNotShadeMakesNoMaterialItems)
{
    view->options = {Option::MaterialItems, Option::TextureMapping};
    view->setMode(PvGiRenderMode::HiddenLine);
    addLines(material.id(), 0, 10);
    draw();
    EXPECT_TRUE(view->log.createdFor.empty());
    EXPECT_EQ(view->log.applied, 0);
}

TEST_F(MaterialVectorizer, MeasuringAViewMakesNoMaterialItems)
{
    view->options = Option::MaterialItems;
    view->setMode(PvGiRenderMode::FlatShaded);
    addLines(material.id(), 0, 10);
    EXPECT_TRUE(view->viewExtents().has_value());
    EXPECT_TRUE(view->log.createdFor.empty());
}

TEST_F(MaterialVectorizer, EachMaterialIsMadeOnceAPassAndTheDefaultOnceForAll)
{
    view->options = Option::MaterialItems;
    view->setMode(PvGiRenderMode::FlatShaded);
    addLines(material.id(), 0, 10);
    addLines(nullptr, 20, 30);
    draw();
    EXPECT_EQ(view->log.createdFor, (std::vector<PvDbStub*>{material.id(), nullptr}));
    draw();
    EXPECT_EQ(view->log.createdFor, (std::vector<PvDbStub*>{material.id(), nullptr, material.id()}))
        << "the default material's item is kept";
}

TEST_F(MaterialVectorizer, DelayedMappingWaitsForTheDrawablesExtents)
{
    view->options = {Option::TextureMapping, Option::DelayedMapping};
    view->setMode(PvGiRenderMode::FlatShaded);
    addLines(material.id(), 2, 6);
    draw();
    EXPECT_EQ(view->log.delayed, 1) << "the second line has the same mapper and material";
    EXPECT_EQ(view->log.played, 1);
    EXPECT_EQ(view->log.flushed, 1);

    // The delayed mapping has the drawable's box: from (2, 2) to (6, 6), and flat.
    PvGiMapperItemEntry expected;
    expected.setObjectExtents({{2, 2, 0}, {6, 6, 0}});
    ASSERT_TRUE(view->log.mappedObject.has_value());
    EXPECT_EQ(*view->log.mappedObject, expected.objectTransform());
}

TEST_F(MaterialVectorizer, AfterDelayedMappingTheMapperIsSetUpForTheMaterialOfTheNextPrimitive)
{
    view->options = {Option::TextureMapping, Option::DelayedMapping};
    view->setMode(PvGiRenderMode::FlatShaded);
    TestMaterial boxed;
    boxed.mapper = {.projection = PvGiMapper::Projection::Box, .autoTransform = PvGiMapper::AutoTransform::Model};
    TestDrawable& both = drawables.emplace_back([&](PvGiWorldDraw& draw) {
        for (const PvDbStub* each : {material.id(), boxed.id()}) {
            draw.subEntityTraits().setMaterial(const_cast<PvDbStub*>(each));
            draw.geometry().polyline(std::array{PvGePoint3d(0, 0, 0), PvGePoint3d(1, 0, 0)});
        }
    });
    view->add(both);
    addLines(boxed.id(), 10, 20);
    draw();
    EXPECT_EQ(view->log.delayed, 1) << "only the material that follows its object waits";
    EXPECT_EQ(view->log.projection, PvGiMapper::Projection::Box)
        << "the delayed mapping played last does not stand for the boxed material";
}

TEST_F(MaterialVectorizer, AViewFindsTheExtentsThatTheModelKeepsAndMapsWithoutDelay)
{
    MaterialView& other = addView();
    for (MaterialView* each : {view, &other}) {
        each->options = {Option::TextureMapping, Option::DelayedMapping};
        each->setMode(PvGiRenderMode::FlatShaded);
    }
    other.add(addLines(material.id(), 2, 6, model.get()), model.get());
    draw();
    EXPECT_EQ(view->log.delayed, 1) << "the first view to record the lines measures them";
    EXPECT_EQ(other.log.delayed, 0);
}

TEST_F(MaterialVectorizer, ADrawableMappedBeforeItsNodeKnewItsExtentsRecordsAgainOnceAndThenMapsByThem)
{
    view->options = Option::TextureMapping;
    view->setMode(PvGiRenderMode::FlatShaded);
    TestDrawable& lines = addLines(material.id(), 2, 6);
    view->eraseAll();
    TestDrawable& block = drawables.emplace_back([&](PvGiWorldDraw& draw) { draw.geometry().draw(lines); });
    view->add(block, model.get());
    PvGiMapperItemEntry boxed;
    boxed.setObjectExtents({{2, 2, 0}, {6, 6, 0}});

    draw();
    ASSERT_FALSE(view->log.objectTransforms.empty());
    EXPECT_NE(view->log.objectTransforms.back(), boxed.objectTransform()) << "mapped without the extents";
    EXPECT_EQ(model->recordingCount(), 1u);
    draw();
    EXPECT_EQ(model->recordingCount(), 2u) << "recorded again, though nothing changed";
    EXPECT_EQ(view->log.objectTransforms.back(), boxed.objectTransform());
    draw();
    EXPECT_EQ(model->recordingCount(), 2u) << "and kept from then on";
}

TEST_F(MaterialVectorizer, AMaterialNodeKeepsTheItemMadeForItsViewUntilItIsInvalidated)
{
    view->options = Option::MaterialItems;
    view->setMode(PvGiRenderMode::FlatShaded);
    addLines(material.id(), 0, 10, model.get());
    addLines(material.id(), 20, 30, model.get());
    draw();
    EXPECT_EQ(view->log.createdFor, (std::vector<PvDbStub*>{material.id()}));
    EXPECT_EQ(model->materialCache().nodeCount(), 1u) << "both drawables share the node";
    PvGsMaterialNode* node = model->materialCache().find(material.id());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->traits().gloss, 0.5);
    draw();
    EXPECT_EQ(view->log.createdFor.size(), 1u) << "the node's item serves the next pass";

    model->invalidateAll();
    EXPECT_FALSE(node->hasTraits());
    material.gloss = 0.25;
    draw();
    EXPECT_EQ(node->traits().gloss, 0.25);
    ASSERT_EQ(view->log.createdFor.size(), 2u) << "the item is made again";
}

TEST_F(MaterialVectorizer, TheMaterialCacheFindsItsNodesAndTakesTraitsOnlyWhenAsked)
{
    model->attachView(*view);
    MaterialLog log;
    TestMaterialVectorizer vectorizer(*view, Option::MaterialItems, log);
    PvGsMaterialCache& cache = model->materialCache();
    TestMaterial other;

    PvGsMaterialNode* first = cache.useMaterial(vectorizer, material.id());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->hasTraits());
    EXPECT_TRUE(first->isPerViewDataRequested());
    EXPECT_TRUE(first->needsRefresh(vectorizer));
    PvGsMaterialNode* second = cache.useMaterial(vectorizer, other.id());
    EXPECT_EQ(cache.useMaterial(vectorizer, material.id()), first);
    EXPECT_EQ(cache.lastUsed(), first);
    EXPECT_EQ(cache.nodeCount(), 2u);
    EXPECT_EQ(material.taken, 1);

    first->invalidateTraits();
    EXPECT_EQ(cache.useMaterial(vectorizer, material.id(), true), first);
    EXPECT_FALSE(first->hasTraits()) << "looking up takes no traits";
    cache.useMaterial(vectorizer, material.id());
    EXPECT_EQ(material.taken, 2);

    first->clearRefresh(vectorizer);
    EXPECT_FALSE(first->needsRefresh(vectorizer));
    first->setDeviceData(vectorizer, pvCreate<PvGiMaterialItem>());
    EXPECT_NE(first->deviceData(vectorizer), nullptr);
    first->invalidate(*view, PvGiViewDependency::BackgroundColor);
    EXPECT_FALSE(first->needsRefresh(vectorizer)) << "nothing is kept of a single view";
    cache.invalidateAll();
    EXPECT_TRUE(first->needsRefresh(vectorizer));
    EXPECT_EQ(first->deviceData(vectorizer), nullptr);

    EXPECT_EQ(cache.useMaterial(vectorizer, nullptr), nullptr);
    EXPECT_EQ(cache.lastUsed(), first) << "a material that does not open gets no node";

    const TestDrawable standIn;
    context.redirections[standIn.id()] = other.id();
    EXPECT_EQ(cache.find(standIn.id()), second);
    EXPECT_EQ(cache.useMaterial(vectorizer, standIn.id()), second) << "an id that stands for another finds its node";
    EXPECT_EQ(cache.nodeCount(), 2u);

    EXPECT_TRUE(cache.removeNode(*second));
    EXPECT_FALSE(cache.removeNode(*second));
    EXPECT_TRUE(cache.removeMaterial(material.id()));
    EXPECT_EQ(cache.lastUsed(), nullptr);
    EXPECT_EQ(cache.nodeCount(), 0u);
    model->detachView(*view);
}

} // namespace
