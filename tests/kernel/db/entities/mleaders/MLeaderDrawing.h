/// Multileaders to lay out, draw and take apart: one of text and one of a block, each with one root and one line.
#pragma once

#include "kernel/db/entities/mleaders/PvDbMLeader.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

/// Where the samples stand: the text's top left corner, the block's position, the dogleg's length, the gap.
inline constexpr PvGePoint3d kTextAt{20, 10, 0};
inline constexpr PvGePoint3d kBlockAt{30, 0, 0};
inline constexpr double kLanding = 2.0;
inline constexpr double kGap = 0.5;
inline constexpr double kArrowSize = 1.0;
/// The tip of the samples' leader line.
inline constexpr PvGePoint3d kTip{0, 0, 0};

/// Each coordinate within 1e-9.
inline void expectNear(const PvGePoint3d& actual, const PvGePoint3d& expected)
{
    constexpr double kTolerance = 1e-9;
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

/// An initialized drawing, and multileaders that own their values (every override bit set).
class MLeaderDrawing : public testing::Test
{
protected:
    MLeaderDrawing() { drawing.database->initialize(); }

    /// "NOTE" of height 1, attached at its top left; the root stands left of it, pointing right, its line from
    /// `kTip`. Dogleg, straight lines, the closed arrow.
    PvDbMLeaderPtr textLeader() const;
    /// The block "Box", one line from (0, 0) to (4, 2), at `kBlockAt`, with the root left of it.
    PvDbMLeaderPtr blockLeader() const;
    PvDbObjectId addStyle(const PvMLeaderStyleProperties& properties) const;
    PvDbObjectId addToModelSpace(const PvDbMLeaderPtr& leader) const;

    TestDatabase drawing;
};
