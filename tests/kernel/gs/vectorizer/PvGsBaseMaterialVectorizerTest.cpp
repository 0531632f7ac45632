#include "kernel/gs/vectorizer/PvGsBaseMaterialVectorizer.h"
#include "kernel/gi/traits/PvGiMaterialTraits.h"
#include "kernel/gs/PvGsDevice.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gmock/gmock.h>

#include <deque>

namespace {

using Option = PvGsBaseMaterialVectorizer::MaterialOption;

/// What the device of these tests was asked to do.
struct MaterialLog {
    std::vector<PvDbStub*> createdFor;
    int applied = 0;
    int delayed = 0;
    int played = 0;
    int flushed = 0;
    std::optional<PvGeMatrix3d> mappedObject;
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
        mapperItem(true);
    }

protected:
    PvSmartPtr<PvGiMaterialItem> createMaterialItem(PvGiMaterialItem*, PvDbStub* materialId,
                                                    const PvGiMaterialTraitsData&) override
    {
        m_log.createdFor.push_back(materialId);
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

/// A material whose diffuse map follows the object that it is drawn on.
struct TestMaterial : TestDrawable {
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* traits = pvGiTraitsCast<PvGiMaterialTraits>(target)) {
            traits->data.channels = PvGiMaterialChannel::Diffuse;
            traits->data.diffuseMap.mapper.autoTransform = PvGiMapper::AutoTransform::Object;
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
    TestDrawable& addLines(PvDbStub* material, double from, double to)
    {
        TestDrawable& lines = drawables.emplace_back([from, to](PvGiWorldDraw& draw) {
            draw.geometry().polyline(std::array{PvGePoint3d(from, from, 0), PvGePoint3d(to, from, 0)});
            draw.geometry().polyline(std::array{PvGePoint3d(from, to, 0), PvGePoint3d(to, to, 0)});
        });
        PvGiSubEntityTraitsData traits;
        traits.material = material;
        lines.traits = traits;
        view->add(lines);
        return lines;
    }

    void draw()
    {
        device->invalidate();
        device->update();
    }

    TestContext context;
    TestMaterial material;
    std::deque<TestDrawable> drawables;
    PvSmartPtr<MaterialDevice> device = pvCreate<MaterialDevice>();
    MaterialView* view = nullptr;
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

} // namespace
