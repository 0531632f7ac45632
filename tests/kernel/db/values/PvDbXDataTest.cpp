#include "kernel/db/values/PvDbXData.h"

#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

PvDbXData fromDxf(const std::string& groups)
{
    PvDbAsciiDxfFiler filer(dxfText(groups + "|0|EOF"));
    PvDbXData xdata;
    xdata.dxfIn(filer, {});
    EXPECT_TRUE(filer.atEndOfObject());
    return xdata;
}

std::string describe(const PvDbXData& xdata, PvStringView application = {})
{
    return describeChain(xdata.get(application, {}));
}

TEST(PvDbXData, ReadsDxfBehindTheFieldsAndDropsForeignGroups)
{
    const PvDbXData xdata = fromDxf("8|L|1001|A|1000|a|62|1|1070|2|1001|B|1005|2F");
    EXPECT_EQ(describe(xdata), "1001=A 1000=a 1070=2 1001=B 1005=2F");
    EXPECT_EQ(describe(xdata, u"b"), "1001=B 1005=2F");
    EXPECT_EQ(describe(xdata, u"C"), "");
}

TEST(PvDbXData, SetChangesOnlyTheApplicationsThatItNames)
{
    PvDbXData xdata = fromDxf("1001|A|1070|1|1001|B|1070|2|1001|C|1070|3");
    xdata.set(
        PvResBufChain().append(1001, u"D").append(1070, 4).append(1001, u"b").append(1001, u"A").append(1070, 5).head(),
        {});
    EXPECT_EQ(describe(xdata), "1001=A 1070=5 1001=C 1070=3 1001=D 1070=4");

    EXPECT_EQ(codeThrownBy([&] { xdata.set(PvResBuf::create(1070, 1), {}); }), PvResult::InvalidResBuf);
    xdata.set(PvResBufChain().append(1001, u"A").append(1000, PvString(8200, u'x')).head(), {});
    EXPECT_EQ(describe(xdata, u"A"), "") << "too large to keep";
}

TEST(PvDbXData, SurvivesMemoryFilersAndDxf)
{
    const PvDbXData xdata = fromDxf("1001|A|1002|{|1000|a|1010|1|1020|2|1030|3|1002|}|1001|B|1004|FF");
    for (const auto type : {PvDbFiler::kCopyFiler, PvDbFiler::kIdXlateFiler}) {
        PvDbDwgCopyFiler filer(nullptr, type);
        xdata.dwgOut(filer);
        filer.seek(0);
        PvDbXData copy = fromDxf("1001|OLD|1070|1");
        copy.dwgIn(filer, {});
        EXPECT_EQ(describe(copy), describe(xdata));
    }
    PvDbAsciiDxfFiler filer;
    xdata.dxfOut(filer, {});
    EXPECT_EQ(describe(fromDxf(std::string(filer.contents()) + "999|")), describe(xdata));
}

TEST(PvDbXData, PassesOverAnOversizedListInADwgFileAndNamesAnUnknownApplication)
{
    PvBinaryData bytes;
    PvDwgStream filer;
    filer.attachForWriting(bytes);
    for (const PvBinaryData& items : {PvBinaryData(32768), PvBinaryData{70, 9, 0}}) {
        filer.writeShortCount(items.size());
        filer.writeHandle(PvDbHandle(items.size() + 0x20));
        filer.writeBytes(items);
    }
    filer.writeShortCount(0);
    filer.seek(0);

    PvDbXData xdata;
    xdata.dwgIn(filer, {});
    EXPECT_EQ(describe(xdata), "1001=_APP23 1070=9");
    EXPECT_TRUE(filer.atEnd());
}

TEST(PvDbXData, TransformsEachKindOfItemInItsOwnWay)
{
    const std::pair<PvGeMatrix3d, std::string> cases[] = {
        {PvGeMatrix3d::translation({5, 0, 0}), "1011=(6,0,0) 1012=(1,0,0) 1013=(1,0,0) 1041=1"},
        {PvGeMatrix3d::scaling(2.0), "1011=(2,0,0) 1012=(2,0,0) 1013=(1,0,0) 1041=2"},
        {PvGeMatrix3d::scaling(PvGeScale3d(-1, 1, 1)), "1011=(-1,0,0) 1012=(-1,0,0) 1013=(-1,0,0) 1041=-1"},
        {PvGeMatrix3d::scaling(PvGeScale3d(-1, -1, 1)), "1011=(-1,0,0) 1012=(-1,0,0) 1013=(-1,0,0) 1041=1"},
    };
    for (const auto& [matrix, expected] : cases) {
        PvDbXData xdata = fromDxf("1001|A|1010|1|1040|1|1011|1|1012|1|1013|1|1041|1");
        xdata.transformBy(matrix);
        EXPECT_EQ(describe(xdata), "1001=A 1010=(1,0,0) 1040=1 " + expected);
    }
}

} // namespace
