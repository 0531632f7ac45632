#include "kernel/modeler/acis/AcisOnDemandModel.h"

#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <gtest/gtest.h>

namespace {

constexpr std::string_view kEmptyBody = "700 0 1 0\n@4 test @12 ACIS 7.00 NT @4 date\n1 1e-06 1e-10\n"
                                        "body $-1 -1 $-1 $-1 $-1 $-1 #\nEnd-of-ACIS-data\n";

std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

TEST(AcisOnDemandModel, ParsesOnceOnTheFirstAskAndKeepsTheBytesAsFiled)
{
    const std::uint64_t before = ACIS::OnDemandModel::parseCount();
    const ACIS::OnDemandModel data(bytesOf(kEmptyBody));
    EXPECT_FALSE(data.isParsed());
    EXPECT_EQ(ACIS::OnDemandModel::parseCount(), before);
    ASSERT_NE(data.model(), nullptr);
    ASSERT_NE(data.model(), nullptr);
    EXPECT_EQ(ACIS::OnDemandModel::parseCount(), before + 1);
    EXPECT_EQ(data.model()->bodies().size(), 1u);
    EXPECT_EQ(data.bytes(), bytesOf(kEmptyBody));
    EXPECT_FALSE(data.isBinary());
}

TEST(AcisOnDemandModel, AnswersNullAndTheCodeForDataItCannotRead)
{
    std::string damaged(kEmptyBody);
    damaged.replace(damaged.find("body $-1"), 8, "body -1"); // the attribute pointer without its "$"
    const ACIS::OnDemandModel data(bytesOf(damaged));
    EXPECT_EQ(data.model(), nullptr);
    EXPECT_EQ(data.error(), ACIS::ErrorCode::Malformed);
}

TEST(AcisOnDemandModel, TakesTheRestOfAStream)
{
    const std::vector<std::uint8_t> bytes = bytesOf(kEmptyBody);
    const auto stream = pvCreate<PvFlatMemStream>(std::span<const std::uint8_t>(bytes));
    const ACIS::OnDemandModel data = ACIS::OnDemandModel::fromStream(*stream);
    EXPECT_EQ(data.bytes(), bytes);
}

} // namespace
