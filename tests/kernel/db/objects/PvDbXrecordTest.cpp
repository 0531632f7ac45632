#include "kernel/db/objects/PvDbXrecord.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/filers/PvDbXrecDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvDbProxyRestore.h"
#include "tests/kernel/db/OlderFormatSaves.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

PvDbXrecordPtr xrecordOf(const PvResBufPtr& chain)
{
    const auto xrecord = pvCreate<PvDbXrecord>();
    xrecord->setFromResBufChain(chain);
    return xrecord;
}

TEST(PvDbXrecord, SurvivesDwgFilersOfEveryKindAndVersion)
{
    const PvDbXrecordPtr original = xrecordOf(chainOfEveryType());
    original->setMergeStyle(PvDbMergeStyle::Replace);
    for (const auto type : {PvDbFiler::kFileFiler, PvDbFiler::kDeepCloneFiler}) {
        for (const DwgVersion version : {DwgVersion::R14, DwgVersion::R2004, DwgVersion::R2013}) {
            PvDbDwgCopyFiler filer(nullptr, type);
            filer.setVersion(version);
            original->dwgOut(filer);
            filer.seek(0);
            const auto copy = pvCreate<PvDbXrecord>();
            copy->dwgIn(filer);
            EXPECT_EQ(describeChain(copy->resBufChain()), describeChain(chainOfEveryType()));
            EXPECT_EQ(copy->mergeStyle(),
                      version == DwgVersion::R14 ? PvDbMergeStyle::Ignore : PvDbMergeStyle::Replace);
        }
    }
}

TEST(PvDbXrecord, TakesOnlyALeading280AsItsMergeStyle)
{
    PvDbAsciiDxfFiler filer(dxfText("100|AcDbXrecord|280|3|280|4|200|unknown|330|2F|0|EOF"));
    const auto xrecord = pvCreate<PvDbXrecord>();
    xrecord->dxfIn(filer);
    EXPECT_EQ(xrecord->mergeStyle(), PvDbMergeStyle::XrefMangleName);
    EXPECT_EQ(describeChain(xrecord->resBufChain()), "280=4 330=2F");
}

TEST(PvDbXrecord, WarnsOnceOfTheItemsThatItCannotHold)
{
    RunningKernel kernel;
    RecordingHost host;
    const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    PvDbAsciiDxfFiler filer(dxfText("100|AcDbXrecord|1|a|200|x|201|y|202|z|1|b|0|EOF"));
    filer.setDatabase(database.get());
    const auto xrecord = pvCreate<PvDbXrecord>();
    xrecord->dxfIn(filer);
    EXPECT_EQ(describeChain(xrecord->resBufChain()), "1=a 1=b");
    EXPECT_EQ(host.warnings, std::vector<std::string>{"XRecord contains invalid groupcode"});
}

TEST(PvDbXrecord, SplitsATextTooLongForADxfFile)
{
    PvDbAsciiDxfFiler filer;
    xrecordOf(PvResBuf::create(1, PvString(3000, u'x')))->writeDxfFields(filer);
    std::vector<std::size_t> lengths;
    while (filer.findGroup(1) && lengths.emplace_back(filer.readString().size()) == 255) {
    }
    EXPECT_EQ(lengths.size(), 12u);
    EXPECT_EQ(lengths.back(), 195u);
}

TEST(PvDbXrecord, AuditRepairsTheMergeStyleAndRemovesDamagedItems)
{
    const auto xrecord = pvCreate<PvDbXrecord>();
    PvDbDwgCopyFiler filer;
    xrecord->PvDbObject::writeDwgFields(filer);
    filer.writeCount(2);
    filer.writeInt16(200); // No group has this code.
    filer.writeInt16(9);
    filer.seek(0);
    xrecord->readDwgFields(filer);
    EXPECT_EQ(codeThrownBy([&] { xrecord->resBufChain(); }), PvResult::InvalidGroupCode);

    PvDbAuditInfo info;
    info.setFixErrors(true);
    xrecord->audit(info);
    EXPECT_EQ(info.numFixes(), 2);
    EXPECT_EQ(xrecord->mergeStyle(), PvDbMergeStyle::Ignore);
    EXPECT_FALSE(xrecord->resBufChain());
}

TEST(PvDbXrecord, IsFoundOrCreatedAtAPath)
{
    const auto database = pvCreate<PvDbDatabase>();
    const auto object = pvCreate<PvDbDictionary>();
    database->addPvDbObject(object.get());
    const PvStringView path[] = {u"OUTER", u"INNER"};
    EXPECT_FALSE(pvDbXrecordAtPath(*object, path));

    const PvDbObjectId id = pvDbXrecordAtPath(*object, path, true, PvDbMergeStyle::Replace)->objectId();
    EXPECT_EQ(pvDbXrecordAtPath(*object, path)->objectId(), id);
    EXPECT_EQ(pvDbXrecordAtPath(*object, path)->mergeStyle(), PvDbMergeStyle::Replace);
    EXPECT_FALSE(pvDbXrecordAtPath(*object, u"INNER"));
    EXPECT_EQ(codeThrownBy([&] { pvDbXrecordAtPath(*object, u"OUTER"); }), PvResult::NotThatKindOfClass);
}

// An R13 to R2000 DXF file has no codes for some items: it keeps the xrecord as a proxy of its data while the host
// keeps round-trip data, and loses it otherwise. Other files keep it as it is, except R12, which has no xrecords.
TEST(PvDbXrecord, OlderDxfFilesKeepItemsTheyLackCodesForInAProxy)
{
    using Saved = OlderFormatSave;
    /// The save, and the group code of the xrecord's one item.
    struct Case {
        OlderFormatCase save;
        int code;
    };
    using enum PvDbFileType;
    const Case cases[] = {
        {{Dxf, DwgVersion::R14, true, Saved::AsProxy}, 290},   {{Dxf, DwgVersion::R14, false, Saved::Dropped}, 290},
        {{Dxf, DwgVersion::R13, true, Saved::AsProxy}, 370},   {{Dxf, DwgVersion::R2000, true, Saved::AsProxy}, 420},
        {{Dxf, DwgVersion::R2000, true, Saved::AsItIs}, 290},  {{Dxf, DwgVersion::R2000, false, Saved::Dropped}, 420},
        {{Dxf, DwgVersion::R2004, false, Saved::AsItIs}, 420}, {{Dwg, DwgVersion::R14, false, Saved::AsItIs}, 290},
        {{Dxf, DwgVersion::R14, false, Saved::AsItIs}, 1},     {{Dwg, DwgVersion::R12, true, Saved::Dropped}, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(describe(test.save) << " " << test.code);
        TestDatabase drawing;
        drawing.database->initialize();
        drawing.host.setSAVEROUNDTRIP(test.save.savesRoundTrip);
        const PvResBufPtr item = test.code == 1    ? PvResBuf::create(1, PvString(u"kept"))
                                 : test.code < 300 ? PvResBuf::create(test.code, true)
                                                   : PvResBuf::create(test.code, std::int32_t{7});
        const PvDbXrecordPtr xrecord = xrecordOf(item);
        const PvDbObjectId id = drawing.database->getNamedObjectsDictionaryId()
                                    .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
                                    ->setAt(u"KEPT", xrecord.get());
        xrecord->decomposeForSave(test.save.conversion());

        EXPECT_EQ(id.isErased(), test.save.saved == Saved::Dropped);
        expectProxyWhereSaved(id, test.save, PvDbXrecord::classDescriptor());
        const auto proxy = id.openObject<PvDbProxyObject>(PvDbOpenMode::Write, true);
        if (!proxy)
            continue;
        PvDbObjectPtr restored;
        ASSERT_EQ(pvDbRestoreFromProxy(*proxy, proxy->proxyData(), nullptr, &restored), PvResult::Ok);
        const auto again = pvCast<PvDbXrecord>(restored);
        ASSERT_TRUE(again);
        EXPECT_EQ(describeChain(again->resBufChain()), describeChain(item));
    }
}

TEST(PvDbXrecDxfFiler, KeepsGroupsInAnXrecordAsOneFlatList)
{
    const auto xrecord = pvCreate<PvDbXrecord>();
    PvDbXrecDxfFiler writer(*xrecord, nullptr);
    writer.writePoint2d(10, {1, 2});
    writer.writeSubclassName(u"Marker");
    writer.writeString(0, u"Name");
    writer.writeUInt16(70, 65535);

    PvDbXrecDxfFiler reader(*xrecord, nullptr);
    std::vector<int> codes;
    for (const int code : reader.groups())
        codes.push_back(code);
    EXPECT_EQ(codes, (std::vector{10, 100, 0, 70}));
    EXPECT_EQ(reader.readUInt16(), 65535);
    reader.pushBackItem();
    EXPECT_FALSE(reader.atEndOfSubclass());
}

TEST(PvDbEntGet, GivesTheFieldsAndTheExtendedDataAskedFor)
{
    const PvDbXrecordPtr xrecord = xrecordOf(PvResBuf::create(70, 1));
    for (const PvStringView application : {u"AB", u"X", u"AC"})
        xrecord->setXData(PvResBufChain().append(1001, application).append(1070, 2).head());

    const std::pair<PvStringView, std::string> cases[] = {
        {u"", ""}, {u"A", ""}, {u"x", " -3= 1001=X 1070=2"}, {u"A*", " -3= 1001=AB 1070=2 1001=AC 1070=2"}};
    for (const auto& [applications, xdata] : cases)
        EXPECT_EQ(describeChain(pvDbEntGet(*xrecord, applications)),
                  "-1=0 0=XRECORD 100=AcDbXrecord 280=1 70=1" + xdata);
}

TEST(PvDbXrecDxfFiler, HasNoExtendedDataAndReadsEachItemOnlyAsItsOwnKind)
{
    const auto empty = pvCreate<PvDbXrecord>();
    EXPECT_TRUE(PvDbXrecDxfFiler(*empty, nullptr).atEndOfSubclass());

    const auto xrecord = pvCreate<PvDbXrecord>();
    PvDbXrecDxfFiler writer(*xrecord, nullptr);
    writer.writeDouble(40, 1.5);
    writer.writeString(1001, u"APP");
    writer.writeInt16(70, 3);
    PvDbXrecDxfFiler reader(*xrecord, nullptr);
    EXPECT_EQ(reader.nextItem(), 40);
    EXPECT_EQ(codeThrownBy([&] { reader.readInt16(); }), PvResult::InvalidResBuf);
    EXPECT_FALSE(reader.atEndOfSubclass());
    EXPECT_EQ(reader.nextItem(), 1001);
    EXPECT_EQ(reader.nextItem(), 70);
    EXPECT_TRUE(reader.atEndOfSubclass());
}

} // namespace
