#include "kernel/db/fields/PvFieldVariant.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kInt32 = static_cast<int>(PvVariant::Type::Int32);
constexpr int kVoid = static_cast<int>(PvVariant::Type::Void);

PvSharedBuffer threeBytes()
{
    return PvSharedBuffer(PvBinaryData{1, 2, 3});
}

TEST(PvFieldVariant, AVariantLetsGoOfItsBufferWhenItSwitchesKindAndASharerKeepsIt)
{
    const PvSharedBuffer bytes = threeBytes();
    PvFieldVariant first;
    PvFieldVariant second;
    first.setBuffer(bytes);
    second.setBuffer(first.getBuffer());
    EXPECT_EQ(bytes.holders(), 3);

    first.setVarType(kVoid);
    EXPECT_EQ(first.varType(), kVoid);
    EXPECT_EQ(bytes.holders(), 2);
    EXPECT_EQ(second.getBuffer().size(), 3u);

    second.setBuffer(PvSharedBuffer());
    EXPECT_EQ(bytes.holders(), 1);
}

TEST(PvFieldVariant, SwitchingToTheKindHeldKeepsTheValueAndAnotherKindStartsEmpty)
{
    PvFieldVariant variant;
    variant.setPoint3d({1, 2, 3});
    variant.setVarType(PvFieldVariant::kPoint3d);
    EXPECT_EQ(variant.getPoint3d(), PvGePoint3d(1, 2, 3));

    const struct {
        int type;
        std::function<bool(const PvFieldVariant&)> isEmpty;
    } cases[] = {
        {PvFieldVariant::kObjectId, [](const PvFieldVariant& v) { return v.getObjectId().isNull(); }},
        {PvFieldVariant::kPoint2d, [](const PvFieldVariant& v) { return v.getPoint2d() == PvGePoint2d(); }},
        {PvFieldVariant::kPoint3d, [](const PvFieldVariant& v) { return v.getPoint3d() == PvGePoint3d(); }},
        {PvFieldVariant::kBuffer, [](const PvFieldVariant& v) { return v.getBuffer() == PvSharedBuffer(); }},
        {kInt32, [](const PvFieldVariant& v) { return v.base().getAsInt32() == 0; }},
    };
    for (const auto& c : cases) {
        PvFieldVariant other(PvVariant(PvString(u"text")));
        other.setVarType(c.type);
        EXPECT_EQ(other.varType(), c.type);
        EXPECT_TRUE(c.isEmpty(other)) << c.type;
    }
}

TEST(PvFieldVariant, AGetterOfAnotherKindThrows)
{
    PvFieldVariant variant;
    variant.setObjectId({});
    EXPECT_THROW(variant.getPoint2d(), PvError_InvalidVariantType);
    EXPECT_THROW(variant.getPoint3d(), PvError_InvalidVariantType);
    EXPECT_THROW(variant.getBuffer(), PvError_InvalidVariantType);
    EXPECT_THROW(variant.base(), PvError_InvalidVariantType);
    variant = PvVariant(std::int32_t{7});
    EXPECT_THROW(variant.getObjectId(), PvError_InvalidVariantType);
    EXPECT_EQ(variant.base().getAsInt32(), 7);
    EXPECT_THROW(variant.setVarType(9), PvError);
    EXPECT_THROW(variant.setVarType(14), PvError);
}

TEST(PvTableVariant, AssigningCopiesTheAddedKindOrLeavesIt)
{
    PvTableVariant format;
    format.setFormatData({.dataType = 2, .unitType = 0, .dataFormat = u"%lu2%pr3"});
    PvTableVariant colour;
    colour.setColor(PvCmColor::fromIndex(1));
    EXPECT_EQ(colour.varType(), PvTableVariant::kColor);
    EXPECT_EQ(colour.getCmColor().colorIndex(), 1);

    colour = format;
    ASSERT_EQ(colour.varType(), PvTableVariant::kFormatData);
    colour.setFormatData({.dataType = 4, .dataFormat = u"%tc1"});
    EXPECT_EQ(format.getFormatData().dataFormat.toUtf8(), "%lu2%pr3");
    EXPECT_EQ(format.getFormatData().dataType, 2);

    PvTableVariant id;
    id.setObjectId({});
    id = PvVariant(PvString(u"text"));
    EXPECT_EQ(id.base().getString().toUtf8(), "text");
    EXPECT_THROW(id.getObjectId(), PvError_InvalidVariantType);
    EXPECT_THROW(id.getCmColor(), PvError_InvalidVariantType);
}

} // namespace
