#include "kernel/db/proxies/PvDbProxyWrappers.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

struct RealDrawing {
    explicit RealDrawing(const char* name)
    {
        const std::filesystem::path path = realDrawingsFolder() / "twins" / name;
        pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

} // namespace

// An R13 file keeps objects of 2010 classes under the wrapper class, with their own class in extended data. Its DXF
// form names the wrapper in the proxy's groups; its DWG form types the record as a proxy, whose data name it.
TEST(ProxyWrappers, AWrappedObjectTakesBackItsClassAndItsRoundTripDataLeaves)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"example-AC1012.dxf", "example-AC1012.dwg"}) {
        SCOPED_TRACE(name);
        const RealDrawing real(name);
        PvDbDatabase* drawing = real.database.get();
        EXPECT_TRUE(real.host.warnings.size() < 20) << "only the missing classes";

        const auto proxy = drawing->getObjectId(PvDbHandle(0x2DF)).openObject<PvDbProxyObject>();
        ASSERT_TRUE(proxy);
        EXPECT_EQ(PvString(proxy->originalClass()->name()), u"AcDbAssocPersSubentManager");
        EXPECT_FALSE(pvDbIsProxyWrapperClass(proxy->originalClass()));
        EXPECT_EQ(proxy->proxyData().dataFormat, 0xF0017) << "R2000 data, maintenance release 15";
        EXPECT_FALSE(proxy->proxyData().dataIsDxf);
        for (PvResBufPtr item = proxy->xData(u"ACAD"); item; item = item->next())
            EXPECT_FALSE(item->restype() == 1000 && item->getString() == u"AcadProxyRoundTripData");
    }
}

TEST(ProxyWrappers, OnlyWrappersAndZombiesAreUnwrappedAndOnlyByAClassOfTheDrawing)
{
    TestDatabase drawing;
    const PvResBufPtr roundTrip = [] {
        PvResBufChain chain;
        chain.append(1001, PvString(u"ACAD"))
            .append(1000, PvString(u"Other"))
            .append(1000, PvString(u"AcadProxyRoundTripData"))
            .append(1071, std::int32_t{500})
            .append(1071, std::int32_t{25})
            .append(1070, std::int16_t{1});
        return chain.head();
    }();
    const PvRxClass* wrapper = nullptr;
    for (const PvRxClass* rxClass : pvDbProxyWrapperClasses()) {
        if (rxClass->name() == u"AcDbProxyObjectWrapper")
            wrapper = rxClass;
    }
    ASSERT_TRUE(wrapper);

    const auto plain = pvCreate<PvDbProxyObject>();
    drawing.database->addPvDbObject(plain.get());
    plain->setXData(roundTrip);
    PvDbProxyData plainData = plain->proxyData();
    pvDbUnwrapProxy(*plain, plainData);
    EXPECT_EQ(groupsIn(plain->xData(u"ACAD")).size(), 6u) << "a proxy that is no wrapper keeps its data";

    const auto wrapped = pvCast<PvDbProxyObject>(wrapper->create());
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->originalClass(), wrapper);
    drawing.database->addPvDbObject(wrapped.get());
    wrapped->setXData(roundTrip);
    PvDbProxyData data = wrapped->proxyData();
    pvDbUnwrapProxy(*wrapped, data);
    EXPECT_EQ(data.originalClass, wrapper) << "no class 500 in the drawing's list";
}

// An R14 file saved by a newer program keeps the scales, styles and records of that program as proxies.
TEST(ProxyWrappers, ProxiesOfClassesThatThisSystemHasBecomeTheirObjects)
{
    REQUIRE_REAL_DRAWINGS();
    const RealDrawing real("leader-AC1014.dxf");
    PvDbDatabase* drawing = real.database.get();
    const RecordingHost& host = real.host;
    EXPECT_EQ(std::ranges::count(host.warnings, std::string("Can't restore AcDbMLeaderStyle from Proxy")), 0);

    const auto scales = drawing->getScaleListDictionaryId().safeOpenObject<PvDbDictionary>();
    ASSERT_EQ(scales->numEntries(), 33u);
    std::vector<PvString> names;
    for (const auto& entry : scales->entries(PvDbDictionary::Order::ByInsertion))
        names.push_back(entry.id.safeOpenObject<PvDbScale>()->scaleName());
    EXPECT_EQ(names.front(), u"1:1");
    EXPECT_EQ(pvDbModelCannoscale(*drawing)->name(), u"1:1");
    const auto half = pvDbAnnotationScales(*drawing).getContext(u"1:2");
    ASSERT_TRUE(half);
    double factor = 0;
    EXPECT_EQ(pvCast<PvDbAnnotationScale>(half)->scaleFactor(factor), PvResult::Ok);
    EXPECT_DOUBLE_EQ(factor, 0.5);

    const auto styles = drawing->getMLeaderStyleDictionaryId().safeOpenObject<PvDbDictionary>();
    for (const auto& entry : styles->entries())
        EXPECT_TRUE(entry.id.openObject<PvDbMLeaderStyle>()) << PvString(entry.name);
}

// Data of R2007 from an R14 file must hold their texts at their end; data that do not stay as they were read.
TEST(ProxyWrappers, NewerDataOfAnOldFileThatHoldNoTextPartAreKeptAsRead)
{
    TestDatabase drawing;
    const auto proxy = pvCreate<PvDbProxyObject>();
    drawing.database->addPvDbObject(proxy.get());
    PvDbProxyData data;
    data.dataFormat = static_cast<std::int32_t>(DwgVersion::R2007);
    data.data = {0x80};
    data.dataBits = 1;

    pvDbSplitTextsOfOldFile(*proxy, data, {PvDbFileType::Dwg, DwgVersion::R2000});
    EXPECT_TRUE(drawing.host.warnings.empty()) << "R2000 files keep texts apart themselves";
    pvDbSplitTextsOfOldFile(*proxy, data, {PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_EQ(drawing.host.warnings,
              std::vector<std::string>{"Proxy object of AC21 version uses unexpected format of binary data"});
    EXPECT_EQ(data.dataBits, 1u);
    EXPECT_EQ(data.data, PvBinaryData{0x80});
}
