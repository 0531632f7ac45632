#include "kernel/gs/culling/PvGsCullingMemory.h"

#include "kernel/gi/PvGiDrawable.h"
#include "kernel/runtime/PvError.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

/// A drawable of a database whose extents are given, or whose measuring fails.
class MeasuredDrawable : public PvGiDrawable
{
public:
    explicit MeasuredDrawable(std::optional<PvGeExtents3d> extents, bool measuringFails = false)
        : m_extents(extents), m_measuringFails(measuringFails)
    {}
    bool isPersistent() const override { return true; }
    PvDbStub* id() const override { return reinterpret_cast<PvDbStub*>(const_cast<std::byte*>(m_stub)); }
    std::optional<PvGeExtents3d> getGeomExtents() const override
    {
        if (m_measuringFails)
            throw PvError(PvResult::InvalidInput);
        return m_extents;
    }

private:
    /// Stands for the drawable's stub, which the memory tells apart by its address alone.
    alignas(std::max_align_t) std::byte m_stub[64] = {};
    std::optional<PvGeExtents3d> m_extents;
    bool m_measuringFails;
};

TEST(CullingMemory, PassesOverOnlyWhatDrewAlikeAndHasExtents)
{
    const PvGeExtents3d box({0, 0, 0}, {1, 2, 3});
    const MeasuredDrawable alike(box), unalike(box), boundless(std::nullopt), failing(box, true), undrawn(box);
    const PvGiAttributes attributes{PvGiAttribute::Entity, PvGiAttribute::Compound};
    PvGsCullingMemory memory(false);
    memory.noteDrawn(alike, true);
    memory.noteDrawn(unalike, true);
    memory.noteDrawn(unalike, false);
    memory.noteDrawn(boundless, true);
    memory.noteDrawn(failing, true);

    EXPECT_FALSE(memory.measuredOf(alike.id())) << "not measured yet";
    ASSERT_TRUE(memory.cullingExtentsOf(alike, attributes).has_value());
    EXPECT_EQ(memory.cullingExtentsOf(alike, attributes)->maxPoint(), box.maxPoint());
    EXPECT_FALSE(memory.cullingExtentsOf(unalike, attributes));
    EXPECT_FALSE(memory.cullingExtentsOf(boundless, attributes));
    EXPECT_FALSE(memory.cullingExtentsOf(undrawn, attributes));
    // A drawable whose extents cannot be measured is drawn, and its draw reports what fails: the question does not.
    EXPECT_FALSE(memory.cullingExtentsOf(failing, attributes));
    EXPECT_FALSE(memory.cullingExtentsOf(failing, attributes));

    // Once measured, the same is known before the drawable is opened, with the attributes it set.
    const std::optional<PvGsCullingMemory::Measured> measured = memory.measuredOf(alike.id());
    ASSERT_TRUE(measured.has_value());
    EXPECT_EQ(measured->extents.maxPoint(), box.maxPoint());
    EXPECT_EQ(measured->attributes, attributes);
    for (const MeasuredDrawable* drawable : {&unalike, &boundless, &undrawn, &failing})
        EXPECT_FALSE(memory.measuredOf(drawable->id()));
    memory.noteDrawn(alike, false);
    EXPECT_FALSE(memory.measuredOf(alike.id())) << "drawn otherwise since";
}

} // namespace
