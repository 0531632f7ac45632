#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvProxyClass.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

constexpr PvRxClass classWithFlags(std::uint32_t flags, const PvRxClass* parent)
{
    return PvRxClass({.name = u"OtherAppThing", .proxyFlags = flags}, parent);
}

constexpr PvRxClass kNothingAllowed = classWithFlags(0, PvDbEntity::classDescriptor());
constexpr PvRxClass kColourAndErase =
    classWithFlags(PvProxyFlag::kColorChange | PvProxyFlag::kErase, PvDbEntity::classDescriptor());

class PvDbProxyFlagsTest : public testing::Test, public TestDrawing
{
protected:
    PvSmartPtr<PvDbProxyEntity> proxyOf(const PvRxClass& rxClass)
    {
        const auto proxy = pvCreate<PvDbProxyEntity>();
        proxy->setOriginalClass(&rxClass);
        modelSpace()->appendEntity(proxy);
        return proxy;
    }
};

TEST_F(PvDbProxyFlagsTest, AProxyChangesOnlyWhatItsClassAllows)
{
    const auto layer = addRecord(database->getLayerTableId(), u"Walls");
    const auto refused = proxyOf(kNothingAllowed);
    EXPECT_EQ(refused->setColorIndex(3), PvResult::NotAllowedForThisProxy);
    EXPECT_EQ(refused->setLayer(layer), PvResult::NotAllowedForThisProxy);
    EXPECT_EQ(refused->setLayer(u"Walls"), PvResult::NotAllowedForThisProxy);
    EXPECT_EQ(refused->setLinetypeScale(2), PvResult::NotAllowedForThisProxy);
    EXPECT_EQ(refused->setVisibility(PvDbVisibility::Invisible), PvResult::NotAllowedForThisProxy);
    EXPECT_EQ(refused->erase(), PvResult::NotAllowedForThisProxy);
    EXPECT_FALSE(refused->isErased());
    EXPECT_NE(refused->layerId(), layer);

    const auto allowed = proxyOf(kColourAndErase);
    EXPECT_EQ(allowed->setColorIndex(3), PvResult::Ok);
    EXPECT_EQ(allowed->colorIndex(), 3);
    EXPECT_EQ(allowed->setLayer(layer), PvResult::NotAllowedForThisProxy);
    EXPECT_EQ(allowed->erase(), PvResult::Ok);
}

TEST(PvDbProxyFlags, AProxyObjectMergesAsItsClassAllows)
{
    const struct {
        std::uint32_t flags;
        PvDbMergeStyle style;
    } cases[] = {
        {0, PvDbMergeStyle::Ignore},
        {PvProxyFlag::kLineweightChange | PvProxyFlag::kPlotStyleChange, PvDbMergeStyle::Replace},
        {PvProxyFlag::kPlotStyleChange, PvDbMergeStyle::MangleName},
        {PvProxyFlag::kNoWarning, PvDbMergeStyle::Ignore},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.flags);
        const PvRxClass rxClass = classWithFlags(test.flags, PvDbObject::classDescriptor());
        const auto proxy = pvCreate<PvDbProxyObject>();
        proxy->setOriginalClass(&rxClass);
        EXPECT_EQ(proxy->mergeStyle(), test.style);
    }
}

TEST(PvProxyClass, MakesProxiesUntilThisSystemHasAClassOfItsName)
{
    const PvProxyClass unknown({.name = u"OtherAppThing", .proxyFlags = PvProxyFlag::kErase, .isEntity = true});
    const auto proxy = pvCast<PvDbProxyEntity>(unknown.newObject());
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->originalClass(), &unknown);
    EXPECT_EQ(proxy->proxyFlags(), PvProxyFlag::kErase);
    EXPECT_TRUE(pvCast<PvDbProxyObject>(PvProxyClass({.name = u"OtherAppRecord"}).newObject()));

    const PvProxyClass known({.name = u"AcDbLine", .isEntity = true});
    EXPECT_TRUE(pvCast<PvDbLine>(known.newObject()));
}

} // namespace
