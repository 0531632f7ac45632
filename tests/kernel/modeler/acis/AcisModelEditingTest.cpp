#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "tests/kernel/modeler/acis/AcisText.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kRed = 0xC2FF0000;
constexpr std::uint16_t kByLayer = 256;

template <class Kind>
std::size_t countOf(const ACIS::File& model)
{
    std::size_t count = 0;
    for (const auto& record : model.records())
        count += dynamic_cast<const Kind*>(record.get()) != nullptr;
    return count;
}

/// Every record's index is its place, every attribute is in its owner's chain, and the model reads back the same
/// from what it writes.
void expectConsistent(ACIS::File& model)
{
    for (std::size_t i = 0; i < model.recordCount(); ++i) {
        const ACIS::ENTITY* record = model.recordAt(static_cast<int>(i));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->index(), static_cast<int>(i));
        if (const auto* attribute = dynamic_cast<const ACIS::Attrib*>(record); attribute && attribute->owner()) {
            const std::vector<ACIS::Attrib*> chain = ACIS::attributesOf(*attribute->owner());
            EXPECT_NE(std::ranges::find(chain, attribute), chain.end());
        }
    }
    // A save stamps its header with the time to the second: a pair of saves that a second's turn falls between is
    // made again, as no two turns fall within one test.
    std::vector<std::uint8_t> saved, resaved;
    ACIS::File again;
    for (int attempt = 0; attempt < 2 && (attempt == 0 || resaved != saved); ++attempt) {
        saved = model.write(ACIS::TypeVersion::kSab);
        again.read(saved);
        resaved = again.write(ACIS::TypeVersion::kSab);
    }
    EXPECT_EQ(resaved, saved);
    EXPECT_EQ(again.recordCount(), model.recordCount());
}

TEST(AcisModelEditing, RemovingAKindOfAttributeLeavesTheOthersInTheirOrder)
{
    ACIS::File box;
    box.makeBox(1, 2, 3);
    const std::string before = AcisText::satOf(box);
    box.removeMaterials();
    EXPECT_EQ(AcisText::satOf(box), before);

    box.setMaterialAll(42, false);
    box.setMapperAll({{1, 2, 1}, {}}, false);
    EXPECT_EQ(countOf<ACIS::Adesk_material>(box), 6u);
    box.removeColorAttributes();
    EXPECT_EQ(countOf<ACIS::Adesk_attached_color>(box), 0u);
    box.removeMaterialMappers();
    EXPECT_EQ(countOf<ACIS::Adesk_MaterialMapper>(box), 0u);
    EXPECT_EQ(box.faces().size(), 6u);
    for (const ACIS::Face* face : box.faces())
        EXPECT_EQ(face->materialHandle(), 42u);
    expectConsistent(box);
}

TEST(AcisModelEditing, SettingTheColourOfAllFacesAndEdgesReplacesTheirOtherColours)
{
    ACIS::File box;
    box.makeBox(1, 1, 1);
    box.setColorAll(kRed, 0, ACIS::ColorKind::TrueColor, false);
    EXPECT_EQ(countOf<ACIS::Adesk_attached_color>(box), 0u);
    EXPECT_EQ(countOf<ACIS::Adesk_attached_truecolor>(box), 18u);
    for (const ACIS::Edge* edge : box.edges())
        EXPECT_EQ(edge->trueColor(), kRed);
    expectConsistent(box);

    // Where a colour is set already, only-where-none changes nothing.
    box.setColorAll(0, 3, ACIS::ColorKind::Index, true);
    EXPECT_EQ(countOf<ACIS::Adesk_attached_color>(box), 0u);
    // Both kinds at once: each record gets one attribute of each.
    box.setColorAll(kRed, 3, ACIS::ColorKinds(ACIS::ColorKind::Index) | ACIS::ColorKind::Rgb, false);
    EXPECT_EQ(countOf<ACIS::Adesk_attached_truecolor>(box), 0u);
    EXPECT_EQ(countOf<ACIS::Adesk_attached_color>(box), 18u);
    EXPECT_EQ(countOf<ACIS::AttribST_attached_rgb_color>(box), 18u);
    EXPECT_EQ(box.faces()[0]->rgbColor(), (std::array<double, 3>{1, 0, 0})); // red in bits 16 to 23
    expectConsistent(box);
}

TEST(AcisModelEditing, AFaceTakesItsColourToTheEdgesOfItsFirstLoopAndKeepsItsOtherColours)
{
    ACIS::File box;
    box.makeBox(1, 1, 1);
    ACIS::Face& face = *box.faces()[2];
    box.setColor(face, kRed, 0, ACIS::ColorKind::TrueColor, false);
    EXPECT_EQ(face.trueColor(), kRed);
    EXPECT_EQ(face.colorIndex(), kByLayer);
    std::size_t red = 0;
    for (const ACIS::Edge* edge : box.edges()) {
        EXPECT_EQ(edge->colorIndex(), kByLayer);
        red += edge->trueColor() == kRed;
    }
    EXPECT_EQ(red, face.loop()->coedges().size());
    expectConsistent(box);
}

TEST(AcisModelEditing, MaterialsAndMappersGoToEveryFaceOrOnlyToThoseWithout)
{
    ACIS::File box;
    box.makeBox(1, 1, 1);
    EXPECT_TRUE(box.setFaceMaterial(ACIS::SubentityKind::Face, 2, 7));
    EXPECT_TRUE(box.setFaceMaterial(ACIS::SubentityKind::Face, 99, 7));
    EXPECT_FALSE(box.setFaceMaterial(ACIS::SubentityKind::Edge, 1, 7));
    box.setMaterialAll(8, true);
    EXPECT_EQ(box.faces()[1]->materialHandle(), 7u);
    EXPECT_EQ(box.faces()[0]->materialHandle(), 8u);
    // Setting it again replaces the material at the head of the chain rather than adding one.
    EXPECT_TRUE(box.setFaceMaterial(ACIS::SubentityKind::Face, 2, 9));
    EXPECT_EQ(box.faces()[1]->materialHandle(), 9u);
    EXPECT_EQ(countOf<ACIS::Adesk_material>(box), 6u);

    const ACIS::MaterialMapper mapper{{1, 2, 3}, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}};
    EXPECT_TRUE(box.setFaceMapper(ACIS::SubentityKind::Face, 1, mapper));
    box.setMapperAll({}, true);
    EXPECT_EQ(box.faces()[0]->materialMapper()->mapper(), mapper);
    EXPECT_EQ(box.faces()[5]->materialMapper()->mapper(), ACIS::MaterialMapper{});
    box.setDoubleSidedAll(true);
    EXPECT_TRUE(box.faces()[3]->isDoubleSided());
    expectConsistent(box);
}

TEST(AcisModelEditing, AChainThatClosesOnALaterAttributeIsEditedInBoundedTime)
{
    // The face's chain runs colour index, true colour, and back to the colour index.
    ACIS::File model;
    model.loadSatText(R"(700 0 1 0
@4 test @12 ACIS 7.00 NT @4 date
1 9.9999999999999995e-07 1e-10
body $-1 -1 $-1 $1 $-1 $-1 #
lump $-1 -1 $-1 $-1 $2 $0 #
shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
face $5 -1 $-1 $-1 $-1 $2 $-1 $4 forward single #
sphere-surface $-1 -1 $-1 0 0 0 1 1 0 0 0 0 1 forward_v I I I I #
color-adesk-attrib $-1 -1 $6 $-1 $3 1 #
truecolor-adesk-attrib $-1 -1 $5 $5 $3 255 #
End-of-ACIS-data
)");
    ASSERT_EQ(model.faces().size(), 1u);
    model.setColorAll(0, 5, ACIS::ColorKind::Index, false);
    EXPECT_EQ(model.faces()[0]->colorIndex(), 5);
    EXPECT_EQ(model.faces()[0]->trueColor(), std::nullopt);
    model.removeColorAttributes();
    EXPECT_EQ(model.faces()[0]->attribute(), nullptr);
    expectConsistent(model);
}

} // namespace
