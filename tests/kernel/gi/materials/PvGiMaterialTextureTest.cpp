#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "kernel/gi/traits/PvGiToneOperatorParameters.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace {

TEST(PvGiMaterialTexture, TexturesOfDifferentClassesAreNeverEqual)
{
    const PvGiImageFileTexture image;
    const PvGiWoodTexture wood;
    const PvGiMarbleTexture marble;
    EXPECT_FALSE(image.equals(wood));
    EXPECT_FALSE(wood.equals(marble));
    EXPECT_TRUE(wood.equals(PvGiWoodTexture()));
    EXPECT_EQ(marble.type(), PvGiProceduralTexture::Type::Marble);
}

TEST(PvGiMaterialTexture, WoodIsEqualOnlyWhenEveryMemberIs)
{
    PvGiWoodTexture first;
    PvGiWoodTexture second;
    PvGiMaterialColor ring{.method = PvGiMaterialColor::Method::Override, .factor = 0.5, .color = {10, 20, 30}};
    first.setColor2(ring);
    second.setColor2(ring);
    first.setParameter3(2.5);
    second.setParameter3(2.5);
    EXPECT_TRUE(first.equals(second));

    ring.factor = 0.25;
    second.setColor2(ring);
    EXPECT_FALSE(first.equals(second)) << "only the factor of colour 2 differs";
}

TEST(PvGiMaterialTexture, CopiesOnlyFromItsOwnClass)
{
    PvGiWoodTexture wood;
    wood.setParameter1(3);
    PvGiMarbleTexture marble;
    marble.setParameter1(7);
    EXPECT_PV_ERROR(wood.copyFrom(marble), PvResult::NotApplicable);
    EXPECT_EQ(wood.parameter1(), 3);

    const PvSmartPtr<PvRxObject> copy = wood.clone();
    ASSERT_TRUE(copy->isKindOf<PvGiWoodTexture>());
    EXPECT_TRUE(static_cast<PvGiWoodTexture&>(*copy).equals(wood));

    PvGiImageFileTexture image;
    image.setSourceFileName(u"Oak.JPG");
    PvGiImageFileTexture other;
    other.copyFrom(image);
    EXPECT_TRUE(other.equals(image));
    other.setSourceFileName(u"oak.jpg");
    EXPECT_FALSE(other.equals(image)) << "names compare exactly";
}

TEST(PvGiMaterialTexture, AGenericDefinitionIsSharedByItsHolders)
{
    PvGiGenericTexture texture;
    EXPECT_EQ(texture.definition().type(), PvGiVariant::Type::Undefined);
    EXPECT_EQ(texture.definitionRef(), nullptr) << "reading it makes none";
    EXPECT_TRUE(texture.equals(PvGiGenericTexture()));

    texture.setDefinition(PvGiVariant(std::int32_t{1}));
    const std::shared_ptr<PvGiVariant> held = texture.definitionRef();
    EXPECT_FALSE(texture.equals(PvGiGenericTexture()));
    texture.setDefinition(PvGiVariant(std::int32_t{2}));
    EXPECT_EQ(held->intValue(), 2);

    PvGiGenericTexture copy;
    copy.copyFrom(texture);
    EXPECT_TRUE(copy.equals(texture));
    EXPECT_NE(copy.definitionRef(), held);
}

struct RangeCase {
    bool (PvGiToneOperatorParameters::*set)(double);
    double value;
    bool accepted;
};

TEST(PvGiToneOperatorParameters, RangedValuesAreRefusedOutsideTheirRange)
{
    using P = PvGiToneOperatorParameters;
    const RangeCase cases[] = {
        {&P::setScale1, 200, true},    {&P::setScale1, 200.5, false},
        {&P::setScale1, -0.1, false},  {&P::setScale2, 100, true},
        {&P::setScale2, 100.1, false}, {&P::setScale3, 0.01, true},
        {&P::setScale3, 0, false},     {&P::setScale3, 20, true},
        {&P::setScale3, 20.5, false},  {&P::setScale1, std::numeric_limits<double>::quiet_NaN(), true},
    };
    for (const RangeCase& range : cases) {
        P parameters;
        EXPECT_EQ((parameters.*range.set)(range.value), range.accepted) << range.value;
        if (!range.accepted) {
            EXPECT_EQ(parameters, P()) << range.value;
        }
    }

    P parameters;
    EXPECT_EQ(parameters.mode(), 2u);
    EXPECT_FALSE(parameters.setMode(3));
    EXPECT_TRUE(parameters.setMode(0));
    EXPECT_EQ(parameters.toneColor(), PvCmEntityColor(255, 255, 255));
    EXPECT_EQ(parameters.scale1(), 65.0);
    EXPECT_TRUE(parameters.option1());
}

} // namespace
