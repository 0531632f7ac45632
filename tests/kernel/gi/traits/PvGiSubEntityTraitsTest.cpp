#include "kernel/gi/traits/PvGiSubEntityTraits.h"

#include <gtest/gtest.h>

namespace {

struct Listener : PvGiSubEntityTraits {
    PvGiTraitFlags changed;

    void onTraitsChanged(PvGiTraitFlags traits) override { changed.set(traits); }
    PvGiTraitFlags take() { return std::exchange(changed, {}); }
};

TEST(PvGiSubEntityTraits, ReportsOnlyChangesThatShow)
{
    Listener traits;
    traits.setColor(7);
    traits.setDrawFlag(PvGiDrawFlag::BackgroundFill);
    traits.setMapper(nullptr);
    EXPECT_TRUE(traits.take().none());
    EXPECT_EQ(traits.drawFlags(), PvGiDrawFlag::BackgroundFill);

    traits.setTrueColor({0, 0, 255});
    traits.take();
    traits.setColor(5);
    EXPECT_EQ(traits.take(), PvGiTrait::Color) << "the nearest index is not the same colour";

    const PvGiMapper mapper;
    traits.setMapper(&mapper);
    traits.setFillPlane(&PvGeVector3d::kZAxis);
    EXPECT_EQ(traits.take(), (PvGiTraitFlags{PvGiTrait::Mapper, PvGiTrait::Fill}));
    traits.setMapper(traits.mapper());
    traits.setFillPlane(traits.fillPlane());
    EXPECT_TRUE(traits.take().none());
}

TEST(PvGiSubEntityTraits, AScopePutsEveryTraitBack)
{
    Listener traits;
    auto* const id = reinterpret_cast<PvDbStub*>(&traits);
    const PvGiSubEntityTraitsData other{id,
                                        id,
                                        id,
                                        id,
                                        id,
                                        2.0,
                                        3.0,
                                        {1, 2, 3},
                                        {},
                                        PvLineWeight::W050,
                                        PvGiFillType::Always,
                                        PvGiPlotStyleNameType::ById,
                                        PvGiDrawFlag::SolidFill,
                                        1,
                                        1,
                                        true,
                                        true,
                                        false,
                                        false,
                                        PvGiMapper()};
    {
        const PvGiTraitsScope scope(traits);
        traits.setTraitsData(other);
        traits.setFillPlane(&PvGeVector3d::kZAxis);
        EXPECT_TRUE(traits.traitsData() == other);
        EXPECT_EQ(traits.take().bits(), 0x1FFFFu);
    }
    EXPECT_TRUE(traits.traitsData() == PvGiSubEntityTraitsData());
    EXPECT_EQ(traits.fillPlane(), nullptr);
}

} // namespace
