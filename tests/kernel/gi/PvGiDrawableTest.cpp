#include "kernel/gi/PvGiDrawableOverrule.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gtest/gtest.h>

namespace {

struct Tracing : PvGiDrawableOverrule {
    Tracing(std::string& target, char letter) : trace(target), name(letter) {}

    bool worldDraw(const PvGiDrawable& subject, PvGiWorldDraw& draw) override
    {
        trace += name;
        return PvGiDrawableOverrule::worldDraw(subject, draw);
    }

    std::string& trace;
    char name;
};

TEST(PvGiDrawable, OverrulesRunInTurnAndOnlyWhileSwitchedOn)
{
    std::string trace;
    Tracing first(trace, '1'), second(trace, '2');
    const TestDrawable drawable([&](PvGiWorldDraw&) { trace += 'd'; });
    PvGiNullDraw draw;
    PvRxOverrule::addOverrule(drawable.rxClass(), &first);
    PvRxOverrule::addOverrule(drawable.rxClass(), &second);

    drawable.worldDraw(draw);
    PvRxOverrule::setIsOverruling(true);
    drawable.worldDraw(draw);
    EXPECT_EQ(drawable.setAttributes(nullptr), PvGiAttribute::Entity);
    EXPECT_EQ(trace, "d12d");

    PvRxOverrule::setIsOverruling(false);
    PvRxOverrule::removeOverrule(drawable.rxClass(), &first);
    PvRxOverrule::removeOverrule(drawable.rxClass(), &second);
}

} // namespace
