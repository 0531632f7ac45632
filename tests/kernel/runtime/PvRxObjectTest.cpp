#include "kernel/runtime/PvRxObject.h"

#include "kernel/runtime/PvRecursionGuard.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "kernel/runtime/modules/PvRxOverrule.h"
#include "tests/support/ExpectError.h"

namespace {

class Shape : public PvRxObject
{
    PV_DECLARE_CLASS(Shape, PvRxObject);

    Shape() { ++s_alive; }
    ~Shape() override
    {
        const PvSmartPtr<Shape> passingReference = this;
        --s_alive;
    }

    static inline int s_alive = 0;
    PvSmartPtr<Shape> next;
};

class Circle : public Shape
{
    PV_DECLARE_CLASS(Circle, Shape);
};

class Painter : public PvRxObject
{
    PV_DECLARE_CLASS(Painter, PvRxObject);
};

class PaintOverrule : public PvRxOverrule
{
    PV_DECLARE_CLASS(PaintOverrule, PvRxOverrule);
    using PvRxOverrule::next;
};

PV_DEFINE_CLASS(Shape, .isAbstract = true);
PV_DEFINE_CLASS(Circle, .name = u"Round");
PV_DEFINE_CLASS(Painter);
PV_DEFINE_CLASS(PaintOverrule);

int depthReached()
{
    const PvRecursionGuard guard("descend");
    return guard ? depthReached() + 1 : 0;
}

} // namespace

TEST(PvSmartPtr, WalksAListThatOnlyItHolds)
{
    PvSmartPtr<Shape> shape = pvCreate<Circle>();
    shape->next = pvCreate<Circle>();
    shape = shape->next;
    EXPECT_EQ(Shape::s_alive, 1);
    EXPECT_EQ(shape->numRefs(), 1);
    shape = shape->next;
    EXPECT_EQ(Shape::s_alive, 0);
}

TEST(PvSmartPtr, LeavesALocalObjectAlive)
{
    Circle local;
    PvSmartPtr<Shape>(&local).reset();
    EXPECT_EQ(Shape::s_alive, 1);
}

TEST(PvRxObject, CastsWithoutRegistration)
{
    const PvSmartPtr<PvRxObject> circle = Circle::classDescriptor()->create();
    EXPECT_EQ(pvCast<Shape>(circle), circle);
    EXPECT_FALSE(pvCast<Painter>(circle));
    EXPECT_FALSE(pvStrictCast<Painter>(PvSmartPtr<Shape>()));
    try {
        pvStrictCast<Painter>(circle);
        FAIL();
    } catch (const PvError_NotThatKindOfClass& error) {
        EXPECT_EQ(error.description(), u"Object of class Round can't be cast to Painter.");
    }
}

TEST(PvRxObject, FindsTheNearestProtocolExtension)
{
    const Circle circle;
    Painter general, special;
    const PvRxClass* protocol = Painter::classDescriptor();
    EXPECT_PV_ERROR(Shape::classDescriptor()->addExtension(protocol, pvCreate<Circle>()), PvResult::NotThatKindOfClass);

    Shape::classDescriptor()->addExtension(protocol, &special);
    EXPECT_EQ(Shape::classDescriptor()->addExtension(protocol, &general), &special);
    Circle::classDescriptor()->addExtension(protocol, &special);
    EXPECT_EQ(pvQuery<Painter>(&circle), &special);
    Circle::classDescriptor()->removeExtension(protocol);
    EXPECT_EQ(pvQuery<Painter>(&circle), &general);
    Shape::classDescriptor()->removeExtension(protocol);
    EXPECT_EQ(pvQuery<Painter>(&circle), nullptr);
}

TEST(PvRxClassDictionary, RegistersAListWholeOrNotAtAll)
{
    const PvRxClass* const classes[] = {Shape::classDescriptor(), Circle::classDescriptor()};
    pvClassDictionary().add(Circle::classDescriptor());
    EXPECT_PV_ERROR(pvClassDictionary().add(classes), PvResult::ExtendedError);
    EXPECT_FALSE(pvClassDictionary().has(u"Shape"));

    pvClassDictionary().add(Shape::classDescriptor());
    EXPECT_TRUE(pvCast<Circle>(pvCreateObjectByName(u"Round")));
    EXPECT_FALSE(pvCreateObjectByName(u"Shape"));
    pvClassDictionary().remove(classes);
    EXPECT_FALSE(pvCreateObjectByName(u"Round"));
    EXPECT_PV_ERROR(pvClassDictionary().remove(classes), PvResult::NotInitializedYet);
}

TEST(PvRxOverrule, IsOfferedCallsInOrderWhileTheSwitchIsOn)
{
    const Circle circle;
    PaintOverrule first, second;
    PvRxOverrule::addOverrule(circle.rxClass(), &first);
    PvRxOverrule::addOverrule(circle.rxClass(), &second);
    EXPECT_FALSE(PvRxOverrule::addOverrule(circle.rxClass(), &first));
    EXPECT_EQ(PvRxOverrule::first<PaintOverrule>(circle), nullptr);

    PvRxOverrule::setIsOverruling(true);
    EXPECT_EQ(PvRxOverrule::first<PaintOverrule>(circle), &first);
    EXPECT_EQ(first.next<PaintOverrule>(circle), &second);
    EXPECT_EQ(second.next<PaintOverrule>(circle), nullptr);
    EXPECT_TRUE(PvRxOverrule::removeOverrule(circle.rxClass(), &first));
    EXPECT_TRUE(PvRxOverrule::removeOverrule(circle.rxClass(), &second));
    EXPECT_EQ(PvRxOverrule::first<PaintOverrule>(circle), nullptr);
    PvRxOverrule::setIsOverruling(false);
}

TEST(PvVariant, WidensIntegersAndNothingElse)
{
    EXPECT_EQ(PvVariant(true).getInt16(), 1);
    EXPECT_EQ(PvVariant(std::int64_t{0x100000005}).getAsInt32(), 5);
    EXPECT_THROW(PvVariant(1).getInt16(), PvError_InvalidVariantType);
    EXPECT_THROW(PvVariant(1).getDouble(), PvError_InvalidVariantType);
    EXPECT_THROW(PvVariant(1.0).getAsInt32(), PvError_InvalidVariantType);
    EXPECT_EQ(pvCast<PvRxVariant>(pvCreate<PvRxVariant>(u"text")->clone())->getString(), u"text");
}

TEST(PvRecursionGuard, StopsCyclesAndRunawayDepth)
{
    EXPECT_EQ(depthReached(), PvRecursionGuard::kMaxDepth);

    const int block = 0, nested = 0;
    const PvRecursionGuard outer("draw", &block);
    const PvRecursionGuard inner("draw", &nested);
    EXPECT_TRUE(inner);
    EXPECT_TRUE(PvRecursionGuard("measure", &block));
    EXPECT_TRUE(PvRecursionGuard("draw", &block).isCycle());
}
