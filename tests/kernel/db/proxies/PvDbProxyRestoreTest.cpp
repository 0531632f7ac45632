#include "kernel/db/proxies/PvDbProxyRestore.h"

#include "kernel/db/fields/PvDbFieldList.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvProxyDxfFiler.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

/// The multileader style "Standard" as an R14 file of another program keeps it: R14 fields, with the text angle
/// type and the always-left flag that the extended data ACAD_MLEADERVER 2 announce. 610 bits.
const std::string kStandardStyleBits = "40901902A4063FBFFFFFE056BD1B81E855B9FC0AD7A3703D0AD73F4214DD185B99185C9900AD7A"
                                       "3703D0AC73F90140501A02B5E8DC0F42B1CFC02B5E8DC0F42B1CFE5766000000000000300FC0";

struct ProxyRestore : testing::Test {
    /// Reads the text as a whole file, which has its objects composed after the load.
    void readFile(const std::string& barredLines) { readText(dxfText(barredLines)); }

    void readText(const std::string& text)
    {
        const auto file = pvCreate<PvMemoryStream>();
        file->putBytes(PvBinaryData(text.begin(), text.end()));
        file->rewind();
        pvDbReadFile(*database, file);
    }

    /// A file of the version with one class, the tables given, and the objects given after the root dictionary C,
    /// which holds the object E6 under "ENTRY".
    void readWithClass(const std::string& version, const std::string& classGroups, const std::string& objects,
                       const std::string& tables = "")
    {
        readFile("0|SECTION|2|HEADER|9|$ACADVER|1|" + version + "|0|ENDSEC|0|SECTION|2|CLASSES|0|CLASS|" + classGroups +
                 "|0|ENDSEC|" + tables + "0|SECTION|2|OBJECTS|0|DICTIONARY|5|C|100|AcDbDictionary|3|ENTRY|350|E6|" +
                 objects + "0|ENDSEC|0|EOF");
    }

    PvDbObjectPtr entry() const { return database->getObjectId(PvDbHandle(0xE6)).openObject<PvDbObject>(); }

    /// An R14 file with the style's class and its application, whose objects are given as DXF text.
    void loadR14Objects(const std::string& objects)
    {
        const std::string classes = "0|SECTION|2|CLASSES|0|CLASS|1|MLEADERSTYLE|2|AcDbMLeaderStyle|"
                                    "3|ACDB_MLEADERSTYLE_CLASS|90|4095|280|0|281|0|0|ENDSEC|";
        const std::string tables = "0|SECTION|2|TABLES|0|TABLE|2|APPID|70|1|0|APPID|2|ACAD_MLEADERVER|70|0|"
                                   "0|ENDTAB|0|ENDSEC|";
        readText(
            dxfText("0|SECTION|2|HEADER|9|$ACADVER|1|AC1014|0|ENDSEC|" + classes + tables + "0|SECTION|2|OBJECTS") +
            objects + dxfText("0|ENDSEC|0|EOF"));
    }

    void loadStyleProxy(const std::string& xData, const std::string& dataBits = "93|610")
    {
        std::string groups = "0|ACAD_PROXY_OBJECT|5|E5|100|AcDbProxyObject|90|499|91|500|" + dataBits + "|310|" +
                             kStandardStyleBits + "|340|0|340|0|340|0|340|0|94|0|" + xData;
        groups.pop_back();
        loadR14Objects(dxfText(groups));
    }

    PvDbObjectPtr style() const { return database->getObjectId(PvDbHandle(0xE5)).openObject<PvDbObject>(); }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

} // namespace

// The extended data say how the fields are laid out, so the object reads them first, as it does from a file.
TEST_F(ProxyRestore, AnObjectReadsTheFieldsThatItsExtendedDataAnnounce)
{
    loadStyleProxy("1001|ACAD_MLEADERVER|1070|2|");
    const auto restored = pvCast<PvDbMLeaderStyle>(style());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->description(), u"Standard");
    const PvMLeaderStyleProperties& p = restored->properties();
    EXPECT_EQ(p.maxLeaderPoints, 2);
    EXPECT_DOUBLE_EQ(p.landingGap, 0.09);
    EXPECT_DOUBLE_EQ(p.doglegLength, 0.36);
    EXPECT_EQ(p.textAngleType, 1);
    EXPECT_DOUBLE_EQ(p.textHeight, 0.18);
    EXPECT_DOUBLE_EQ(p.breakGapSize, 0.125);
    EXPECT_TRUE(p.annotative);
    EXPECT_TRUE(restored->xData(u"ACAD_MLEADERVER"));
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
}

// A count of bits far beyond the chunks that follow it is damage: the data end with the chunks, which still hold the
// whole object, rather than exabytes of zeros being asked for.
TEST_F(ProxyRestore, ADataCountBeyondItsChunksEndsWithThem)
{
    loadStyleProxy("1001|ACAD_MLEADERVER|1070|2|", "161|4611686018427387904");
    const auto restored = pvCast<PvDbMLeaderStyle>(style());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->description(), u"Standard");
}

// Read without the two fields, the bits come apart, and the colour they run into is no colour at all.
TEST_F(ProxyRestore, AReadThatFailsReportsOnlyTheFailure)
{
    loadStyleProxy("");
    EXPECT_TRUE(pvCast<PvDbProxyObject>(style()));
    EXPECT_EQ(host.warnings, std::vector<std::string>{"Can't restore AcDbMLeaderStyle from Proxy"});
}

// The ids of the common fields go to the filer's list, not into the bits: a count of reactors is no more than the
// list holds. The field list of an R13 file with a reactor: one field (BL 01 00000001), flag 0, in 11 bits.
TEST_F(ProxyRestore, ReactorsAreCountedAgainstTheIdsThatTheFilerHolds)
{
    readWithClass("AC1012", "1|FIELDLIST|2|AcDbFieldList|3|ObjectDBX Classes|90|1152|280|0|281|0",
                  "0|ACAD_PROXY_OBJECT|5|E6|102|{ACAD_REACTORS|330|C|102|}|330|C|"
                  "100|AcDbZombieObject|90|499|91|500|93|11|310|4040|330|C|94|0|");
    const auto list = pvCast<PvDbFieldList>(entry());
    ASSERT_TRUE(list) << (host.warnings.empty() ? std::string() : host.warnings.front());
    EXPECT_EQ(list->fields().size(), 1u);
    EXPECT_EQ(list->fields().front().getHandle(), PvDbHandle(0xC));
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
}

// A record of a class that the file declares and this system lacks keeps its groups, its extended data apart.
TEST_F(ProxyRestore, ARecordOfAMissingClassKeepsItsGroups)
{
    readWithClass("AC1015", "1|THING|2|AcDbThing|3|Other App|90|0|280|0|281|0",
                  "0|THING|5|E6|330|C|100|AcDbThing|1|hello|70|3|340|C|1001|OTHERAPP|1070|7|",
                  "0|SECTION|2|TABLES|0|TABLE|2|APPID|70|1|0|APPID|2|OTHERAPP|70|0|0|ENDTAB|0|ENDSEC|");
    const auto proxy = pvCast<PvDbProxyObject>(entry());
    ASSERT_TRUE(proxy);
    const PvDbProxyData& data = proxy->proxyData();
    EXPECT_TRUE(data.dataIsDxf);
    EXPECT_EQ(data.dataFormat & 0xFFFF, static_cast<int>(DwgVersion::R2000));
    PvProxy2OrigDxfFiler kept(database.get());
    kept.startReading(data);
    PvResBufChain groups;
    while (!kept.atEndOfObject())
        groups.append(kept.readResBuf());
    EXPECT_EQ(describeChain(groups.head()), "100=AcDbThing 1=hello 70=3 340=C");
    EXPECT_EQ(describeChain(proxy->xData(u"OTHERAPP")), "1001=OTHERAPP 1070=7");
}

// Data in DXF form follow the proxy's groups as those of the class, which reads them.
TEST_F(ProxyRestore, AnObjectReadsItsGroupsFromDataInDxfForm)
{
    readWithClass("AC1015", "1|SCALE|2|AcDbScale|3|ObjectDBX Classes|90|1153|280|0|281|0",
                  "0|ACAD_PROXY_OBJECT|5|E6|330|C|100|AcDbProxyObject|90|499|91|500|95|23|70|1|"
                  "100|AcDbScale|70|0|300|1:2|140|1.0|141|2.0|290|0|");
    const auto scale = pvCast<PvDbScale>(entry());
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->scaleName(), u"1:2");
    EXPECT_EQ(scale->drawingUnits(), 2.0);
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
}

// Saved to an R14 DXF file, the style becomes a proxy again: with the very bits of the file it came from, which
// read back as the same style.
TEST_F(ProxyRestore, AnR14DxfFileKeepsAStyleAsAProxyOfItsBits)
{
    loadStyleProxy("1001|ACAD_MLEADERVER|1070|2|");
    const PvMLeaderStyleProperties read = pvCast<PvDbMLeaderStyle>(style())->properties();
    style()->upgradeToWrite();
    database->getObjectId(PvDbHandle(0xE5))
        .safeOpenObject(PvDbOpenMode::Write)
        ->decomposeForSave({PvDbFileType::Dxf, DwgVersion::R14});
    const auto proxy = pvCast<PvDbProxyObject>(style());
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->originalClass(), PvDbMLeaderStyle::classDescriptor());
    EXPECT_EQ(proxy->proxyData().dataBits, 610u);
    std::string hex;
    for (const std::uint8_t byte : proxy->proxyData().data)
        hex += pvFormat(u"%02X", byte).toUtf8();
    EXPECT_EQ(hex, kStandardStyleBits);
    EXPECT_TRUE(proxy->xData(u"ACAD_MLEADERVER"));

    // The save has been through the object; the file writes it once more.
    proxy->objectId().stub()->set(PvDbStub::Flag::Visited, false);
    PvDbAsciiDxfFiler filer;
    filer.setDatabase(database.get());
    filer.setVersion(DwgVersion::R14);
    proxy->dxfOut(filer);
    const std::string written(filer.contents());
    database = pvCreate<PvDbDatabase>(&host);
    loadR14Objects(written);
    const auto again = pvCast<PvDbMLeaderStyle>(style());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->properties().textHeight, read.textHeight);
    EXPECT_EQ(again->properties().breakGapSize, read.breakGapSize);
    EXPECT_EQ(again->properties().annotative, read.annotative);
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
}
