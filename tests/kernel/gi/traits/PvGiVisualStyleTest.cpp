#include "kernel/gi/traits/PvGiVisualStyle.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

namespace {

using Property = PvGiVisualStyle::Property;

TEST(PvGiVisualStyle, AValueOfAnotherTypeIsRefused)
{
    PvGiVisualStyle style;
    EXPECT_FALSE(style.setProperty(Property::FaceOpacity, PvGiVariant(std::int32_t{1})));
    EXPECT_EQ(style.faceStyle().opacityLevel(), 0.6);
    EXPECT_FALSE(style.setProperty(58, PvGiVariant(1.0)));
    EXPECT_EQ(style.propertyOperation(58), -1);
    EXPECT_EQ(style.property(58).type(), PvGiVariant::Type::Undefined);
    EXPECT_FALSE(style.setPropertyOperation(58, 1));
    EXPECT_PV_ERROR(PvGiVisualStyle::propertyType(58), PvResult::InvalidInput);
}

TEST(PvGiVisualStyle, CombinedSettersOnlyEverAddTheirModifier)
{
    PvGiVisualStyle style;
    style.faceStyle().setOpacityLevel(0.3, true);
    EXPECT_EQ(style.faceStyle().opacityLevel(), 0.3);
    EXPECT_EQ(style.faceStyle().faceModifiers(), 1);
    style.faceStyle().setOpacityLevel(0.5, false);
    EXPECT_EQ(style.faceStyle().faceModifiers(), 1);

    style.faceStyle().setMonoColor({255, 0, 0}, true);
    EXPECT_EQ(style.faceStyle().faceColorMode(), PvGiVisualStyle::kMonoColorMode);
    style.displayStyle().setShadowType(2);
    EXPECT_EQ(style.displayStyle().shadowType(), 2);
    EXPECT_TRUE(style.edgeStyle().edgeColor().colorMethod() == PvCmEntityColor::Method::Foreground);
}

TEST(PvGiVisualStyle, FlagsChangeOnlyFlagPropertiesAndKeepTheirOperation)
{
    PvGiVisualStyle style;
    style.setPropertyOperation(14, 2);
    EXPECT_TRUE(style.setPropertyFlag(14, PvGiVisualStyle::EdgeModifier::kJitter, true));
    EXPECT_EQ(style.edgeStyle().edgeModifiers(), 10);
    EXPECT_EQ(style.propertyOperation(14), 2);
    EXPECT_FALSE(style.setPropertyFlag(13, 1, true));
    EXPECT_FALSE(style.setPropertyFlag(2, 1, true));
    EXPECT_EQ(style.faceStyle().faceColorMode(), 0);
    EXPECT_PV_ERROR(style.setPropertyFlag(58, 1, true), PvResult::InvalidInput);
    EXPECT_PV_ERROR(style.propertyFlag(58, 1), PvResult::InvalidInput);
}

TEST(PvGiVisualStyle, RgbChannelsAreClampedAndRounded)
{
    PvGiVisualStyle style;
    ASSERT_TRUE(style.setPropertyRgb(6, 1.2, 0.5, -1));
    EXPECT_EQ(style.faceStyle().monoColor().entityColor(), PvCmEntityColor(255, 128, 0));
}

TEST(PvGiVisualStyle, ColorAdaptersReadAndWriteTheirPropertyInPlace)
{
    PvGiVisualStyle style;
    PvCmColorBase& edge = style.edgeStyle().edgeColor();
    EXPECT_TRUE(edge.isForeground());
    EXPECT_EQ(edge.colorIndex(), PvCmEntityColor::kAciForeground);
    EXPECT_FALSE(edge.isByColor());

    edge.setRGB(10, 20, 30);
    EXPECT_EQ(style.property(Property::EdgeColor).colorValue(), PvCmEntityColor(10, 20, 30));
    edge.setGreen(200);
    EXPECT_EQ(edge.red(), 10);
    EXPECT_EQ(edge.green(), 200);
    EXPECT_EQ(edge.blue(), 30);
    EXPECT_TRUE(edge.isByColor());
    EXPECT_FALSE(edge.setNames(u"RED", u"BOOK"));
    EXPECT_TRUE(edge.colorName().isEmpty());
    EXPECT_TRUE(edge.colorNameForDisplay().isEmpty());

    PvCmColorBase& silhouette = style.edgeStyle().silhouetteColor();
    silhouette.setColorIndex(PvCmEntityColor::kAciByLayer);
    EXPECT_TRUE(silhouette.isByLayer());
    EXPECT_EQ(style.edgeStyle().edgeColor().entityColor(), PvCmEntityColor(10, 200, 30)) << "each its own property";
    EXPECT_TRUE(style.edgeStyle().obscuredColor().entityColor().isNone());
    EXPECT_EQ(style.edgeStyle().intersectionColor().colorMethod(), PvCmEntityColor::Method::Foreground);

    PvGiVisualStyle other;
    ASSERT_TRUE(other.setProperty(6, edge));
    EXPECT_EQ(other.faceStyle().monoColor().color(), edge.color());

    // A copy's adapters are its own.
    PvGiVisualStyle copy = style;
    copy.edgeStyle().edgeColor().setColorIndex(PvCmEntityColor::kAciRed);
    EXPECT_TRUE(style.edgeStyle().edgeColor().isByColor());
    EXPECT_TRUE(copy.edgeStyle().edgeColor().isByACI());
    EXPECT_FALSE(copy.edgeStyle().edgeColor().isLayerFrozen());
    copy.edgeStyle().edgeColor().setColor(0xC7000005);
    EXPECT_TRUE(copy.edgeStyle().edgeColor().isLayerFrozen());
}

TEST(PvGiVisualStyle, BuiltInTypesGiveTheirConfiguration)
{
    PvGiVisualStyle custom;
    const PvGiVisualStyle fresh;
    ASSERT_TRUE(custom.setType(PvGiVisualStyle::kCustomType));
    EXPECT_EQ(custom, fresh) << "type 10 changes nothing";

    PvGiVisualStyle dim;
    dim.setType(11);
    EXPECT_EQ(dim.displayStyle().brightness(), -50.0);
    EXPECT_EQ(dim.edgeStyle().edgeColor().entityColor(), PvCmEntityColor::foreground())
        << "the common value: colour index 7";
    EXPECT_EQ(dim.propertyOperation(51), PvGiVisualStyle::kInherit);
    EXPECT_EQ(dim.property(Property::StrokeTexture), fresh.property(Property::StrokeTexture));

    PvGiVisualStyle faces;
    faces.setType(17);
    for (int index = 0; index < PvGiVisualStyle::kPropertyCount; ++index)
        EXPECT_EQ(faces.propertyOperation(index), index <= 6 ? 1 : 0) << index;

    PvGiVisualStyle wireframe;
    wireframe.setType(4);
    EXPECT_TRUE(wireframe.property(28).boolValue());
    EXPECT_FALSE(wireframe.property(30).boolValue());
    EXPECT_EQ(wireframe.faceStyle().lightingModel(), 0);
    EXPECT_TRUE(wireframe.edgeStyle().edgeColor().entityColor().isNone());

    PvGiVisualStyle xray;
    xray.setType(25);
    EXPECT_EQ(xray.faceStyle().opacityLevel(), 0.5);
    EXPECT_EQ(xray.faceStyle().faceModifiers(), 1);
    EXPECT_EQ(xray.type(), 25);
}

TEST(PvGiVisualStyle, TheSilhouetteWidthAndTheIsolinesKeepSixteenBits)
{
    PvGiVisualStyle style;
    struct Case {
        Property property;
        std::int32_t set;
        std::int32_t read;
    };
    for (const Case& c :
         {Case{Property::EdgeSilhouetteWidth, 0xFFFF, -1}, Case{Property::EdgeSilhouetteWidth, 70000, 4464},
          Case{Property::EdgeIsolines, -1, 65535}, Case{Property::EdgeIsolines, 0x1FFFF, 65535}}) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(style.setProperty(c.property, PvGiVariant(c.set)));
        EXPECT_EQ(style.intProperty(c.property), c.read);
    }
    EXPECT_EQ(style.edgeStyle().silhouetteWidth(), 4464);
    EXPECT_EQ(style.edgeStyle().isolines(), 65535);
}

TEST(PvGiVisualStyle, FlagSettersAnswerTheFlagsTheyLeave)
{
    PvGiVisualStyle style;
    style.setType(0);
    EXPECT_EQ(style.faceStyle().setFaceModifierFlag(PvGiVisualStyle::FaceModifier::kOpacity, true), 3);
    EXPECT_EQ(style.edgeStyle().setEdgeStyleFlag(2, true), 2);
    EXPECT_EQ(style.edgeStyle().setEdgeModifierFlag(8, false), 0);

    PvGiVisualStyle base;
    base.setType(15);
    ASSERT_TRUE(base.setPropertyFlag(14, PvGiVisualStyle::EdgeModifier::kHaloGap, true));
    EXPECT_EQ(base.edgeStyle().edgeModifiers(), 24);
    EXPECT_EQ(base.propertyOperation(14), PvGiVisualStyle::kSet);
}

TEST(PvGiVisualStyle, PresetsSetTheirValuesAndOperations)
{
    PvGiVisualStyle realistic;
    realistic.setProperty(Property::StrokeTexture, PvGiVariant(PvString(u"mine.tif")));
    realistic.setProperty(Property::EdgeProperty53, PvGiVariant(std::int32_t{5}), PvGiVisualStyle::kInherit);
    ASSERT_TRUE(realistic.setType(8));
    EXPECT_EQ(realistic.intProperty(Property::EdgeProperty53), 2);
    EXPECT_EQ(realistic.propertyOperation(53), PvGiVisualStyle::kInherit) << "a preset leaves the operation of 53";
    EXPECT_EQ(realistic.faceStyle().faceModifiers(), 2);
    EXPECT_TRUE(realistic.edgeStyle().edgeColor().entityColor().isNone());
    EXPECT_EQ(realistic.displayStyle().displaySettings(), 13);
    EXPECT_EQ(realistic.type(), 8);
    EXPECT_EQ(realistic.property(Property::StrokeTexture).stringValue(), u"mine.tif") << "no preset sets it";

    PvGiVisualStyle jitterOff;
    jitterOff.setType(20);
    EXPECT_EQ(jitterOff.edgeStyle().edgeModifiers(), 10);
    for (int index = 0; index < PvGiVisualStyle::kPropertyCount; ++index)
        EXPECT_EQ(jitterOff.propertyOperation(index), index == 14 ? 2 : 0) << index;

    PvGiVisualStyle unknown;
    unknown.setType(40);
    EXPECT_EQ(unknown.type(), 40);
    unknown.storeType(PvGiVisualStyle::kCustomType);
    EXPECT_EQ(unknown, PvGiVisualStyle()) << "a type without a preset changes nothing else";
}

TEST(PvGiVisualStyle, StylesDifferingInOneOperationAreUnequalAndCopiesAreEqual)
{
    PvGiVisualStyle first;
    PvGiVisualStyle second;
    second.setPropertyOperation(40, 0);
    EXPECT_FALSE(first == second);

    PvGiVisualStyle copy = second;
    EXPECT_EQ(copy, second);
    copy.edgeStyle().setEdgeWidth(3, true);
    EXPECT_EQ(second.edgeStyle().edgeWidth(), 1) << "the parts of a copy are its own";

    PvGiVisualStyle edges;
    edges.setEdgeStyle(copy.edgeStyle());
    EXPECT_EQ(edges.edgeStyle().edgeWidth(), 3);
    EXPECT_TRUE(edges.edgeStyle().isEdgeModifierFlagSet(PvGiVisualStyle::EdgeModifier::kWidth));
}

} // namespace
