#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

std::vector<double> offsetsOf(const PvDbMlineStyle& style)
{
    std::vector<double> offsets;
    for (const PvDbMlineStyle::Element& element : style.elements())
        offsets.push_back(element.offset);
    return offsets;
}

} // namespace

TEST(MlineStyle, KeepsItsElementsFromTheLargestOffsetToTheSmallest)
{
    TestDatabase drawing;
    const auto style = pvCreate<PvDbMlineStyle>();
    const PvCmColor red = PvCmColor::fromIndex(1);
    for (const double offset : {0.0, 1.0, -1.0})
        style->addElement(offset, {}, {});
    EXPECT_EQ(offsetsOf(*style), (std::vector<double>{1, 0, -1}));
    // Among equal offsets the newest comes first.
    EXPECT_EQ(style->addElement(0, red, {}), 1u);
    EXPECT_EQ(style->elements()[1].color, red);
}

TEST(MlineStyle, AuditRepairsAnglesAndElements)
{
    TestDatabase drawing;
    const auto styles = pvCreate<PvDbDictionary>();
    drawing.root()->setAt(u"ACAD_MLINESTYLE", styles);
    const auto style = pvCreate<PvDbMlineStyle>();
    styles->setAt(u"Wall", style);
    EXPECT_EQ(errorOf([&] { style->setName(u"A B"); }), PvResult::InvalidInput);

    const double degree = std::numbers::pi / 180;
    struct Case {
        double startDegrees;
        bool passes;
    };
    for (const Case c : {Case{10, true}, Case{170, true}, Case{9.9, false}, Case{170.1, false}}) {
        style->setStartAngle(c.startDegrees * degree);
        style->setEndAngle(90 * degree);
        style->addElement(0, {}, drawing.add());
        PvDbAuditInfo info;
        info.setFixErrors(true);
        style->audit(info);
        EXPECT_EQ(info.numErrors(), c.passes ? 0 : 1) << c.startDegrees;
        EXPECT_DOUBLE_EQ(style->startAngle(), c.passes ? c.startDegrees * degree : std::numbers::pi / 2);
    }

    const auto empty = pvCreate<PvDbMlineStyle>();
    styles->setAt(u"Empty", empty);
    PvDbAuditInfo info;
    info.setFixErrors(true);
    empty->audit(info);
    EXPECT_EQ(offsetsOf(*empty), (std::vector<double>{0}));
}

TEST(MlineStyle, FilesItsFlagsPairedTheOtherWayInDwg)
{
    TestDatabase drawing;
    const auto style = pvCreate<PvDbMlineStyle>();
    drawing.database->addPvDbObject(style.get());
    style->setFlags(PvFlags<PvDbMlineStyle::Flag>::fromBits(0x221));
    PvDbDwgCopyFiler filer(drawing.database.get());
    style->dwgOut(filer);
    filer.seek(0);
    const auto copy = pvCreate<PvDbMlineStyle>();
    drawing.database->addPvDbObject(copy.get());
    copy->dwgIn(filer);
    EXPECT_EQ(copy->flags().bits(), 0x221);
}
