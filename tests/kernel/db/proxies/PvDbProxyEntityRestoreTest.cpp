#include "kernel/db/PvDbClassList.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyEntityData.h"
#include "kernel/db/proxies/PvDbProxyReplacement.h"
#include "kernel/db/proxies/PvDbProxyRestore.h"
#include "kernel/db/proxies/PvDbProxyWrappers.h"
#include "kernel/db/proxies/PvDwgProxyFiler.h"
#include "kernel/db/proxies/PvProxyClass.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

/// The groups of a polyline through (1, 2) and (3, 4).
constexpr const char* kPolylineGroups = "100|AcDbPolyline|90|2|70|0|10|1|20|2|10|3|20|4";

class ProxyEntityRestore : public testing::Test, public TestDrawing
{
protected:
    /// Adds the layer "Walls" and the other records that the common properties name.
    ProxyEntityRestore() { fillEntity(*pvCreate<PvDbPolyline>(), *this); }

    /// A proxy on layer "Walls" in model space, read from the groups that follow its common ones.
    PvSmartPtr<PvDbProxyEntity> proxyOf(const std::string& proxyGroups)
    {
        auto proxy = pvCreate<PvDbProxyEntity>();
        modelSpace()->appendEntity(proxy);
        readDxf(*proxy, "100|AcDbEntity|8|Walls|48|2.5|" + proxyGroups, DwgVersion::R2000);
        return proxy;
    }

    /// The kept data of a polyline's own DWG fields, as a DXF file gives them, with the common fields cut off.
    static std::string polylineDwgData(PvDbDatabase* database)
    {
        const auto polyline = pvCreate<PvDbPolyline>();
        polyline->setDatabase(database);
        polyline->addVertexAt(0, {1, 2});
        polyline->addVertexAt(1, {3, 4});
        PvBinaryData common;
        PvDwgProxyFiler commonPart(database, DwgVersion::R2000, 0);
        commonPart.startWriting(common);
        polyline->PvDbEntity::writeDwgFields(commonPart);
        PvBinaryData whole;
        PvDwgProxyFiler all(database, DwgVersion::R2000, 0);
        all.startWriting(whole);
        polyline->writeDwgFields(all);

        PvDwgStream bits;
        bits.attachBytes(whole);
        bits.setEndBit(all.tell());
        bits.seek(commonPart.tell());
        const PvDwgBitBuffer own = bits.readBitBuffer();
        std::string hex;
        for (const std::uint8_t byte : own.bytes)
            hex += pvFormat(u"%02X", byte).toUtf8();
        return "93|" + std::to_string(own.bitLength) + "|310|" + hex;
    }

    /// Keeps a move by (10, 20, 0) for the entity that will take the proxy's place.
    static void keepMove(PvDbEntity& proxy)
    {
        const auto dictionary = proxy.createExtensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write);
        const auto data = pvCreate<PvDbProxyEntityData>();
        data->setTransform(PvGeMatrix3d::translation({10, 20, 0}));
        dictionary->setAt(PvDbProxyEntityData::kEntryName, data);
    }

    static void expectPolylineInPlaceOf(const PvDbObjectPtr& restored, PvDbObjectId proxyId, PvGeVector2d moved = {})
    {
        const auto* polyline = pvCast<PvDbPolyline>(restored.get());
        ASSERT_TRUE(polyline);
        EXPECT_EQ(polyline->objectId(), proxyId);
        EXPECT_EQ(polyline->layer(), u"Walls") << "the proxy's common properties";
        EXPECT_EQ(polyline->linetypeScale(), 2.5);
        ASSERT_EQ(polyline->numVerts(), 2u);
        EXPECT_EQ(polyline->getPointAt(0), PvGePoint2d(1, 2) + moved);
        EXPECT_EQ(polyline->getPointAt(1), PvGePoint2d(3, 4) + moved);
    }
};

} // namespace

// Data in DXF form are the groups of the class; the entity that reads them takes the transform the proxy kept.
TEST_F(ProxyEntityRestore, AnEntityReadsItsGroupsAndTakesTheKeptTransform)
{
    const auto proxy = proxyOf(std::string("100|AcDbProxyEntity|90|498|1|AcDbPolyline|95|23|70|1|") + kPolylineGroups);
    ASSERT_TRUE(proxy->proxyData().dataIsDxf);
    keepMove(*proxy);
    const PvDbObjectId id = proxy->objectId();

    PvDbObjectPtr restored;
    EXPECT_EQ(pvDbRestoreFromProxy(*proxy, proxy->proxyData(), nullptr, &restored), PvResult::Ok);
    expectPolylineInPlaceOf(restored, id, {10, 20});
    EXPECT_FALSE(restored->extensionDictionary()) << "applied once, with the dictionary that held only its record";
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
}

// The proxy writes its common fields, in the data's version, in front of the kept bits.
TEST_F(ProxyEntityRestore, AnEntityReadsItsDwgFieldsBehindTheProxysCommonOnes)
{
    const auto proxy =
        proxyOf("100|AcDbProxyEntity|90|498|1|AcDbPolyline|95|23|70|0|" + polylineDwgData(database.get()));
    const PvDbObjectId id = proxy->objectId();
    PvDbObjectPtr restored;
    EXPECT_EQ(pvDbRestoreFromProxy(*proxy, proxy->proxyData(), nullptr, &restored), PvResult::Ok);
    expectPolylineInPlaceOf(restored, id);
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
}

// An entity's proxy does not become an object, and a class without data of a readable version gives nothing.
TEST_F(ProxyEntityRestore, OnlyAnEntityOfReadableDataTakesAnEntitysPlace)
{
    for (const std::string groups : {"100|AcDbProxyEntity|90|498|1|AcDbScale|95|23|70|1|100|AcDbScale|300|1:2",
                                     "100|AcDbProxyEntity|90|498|1|AcDbPolyline|95|40|70|0|93|0"}) {
        SCOPED_TRACE(groups);
        const auto proxy = proxyOf(groups);
        PvDbObjectPtr restored;
        EXPECT_EQ(pvDbRestoreFromProxy(*proxy, proxy->proxyData(), nullptr, &restored), PvResult::Ok);
        EXPECT_FALSE(restored);
        EXPECT_EQ(proxy->objectId().openObject<PvDbObject>().get(), proxy.get());
    }
}

// A save to R14 of data newer than R14 wraps the proxy; the next load unwraps it to what it was.
TEST_F(ProxyEntityRestore, ASaveToAnOlderVersionWrapsAProxyAndTheLoadUnwrapsIt)
{
    PvDbClassList& classes = database->feature<PvDbClassList>();
    classes.registerFileClass(std::make_shared<PvProxyClass>(
        PvProxyClass::Record{.name = u"OtherThing", .dxfName = u"OTHERTHING", .isEntity = true}));
    const auto proxy = proxyOf("100|AcDbProxyEntity|90|498|91|500|95|25|70|0|93|0");
    const PvRxClass* proxied = proxy->originalClass();
    ASSERT_EQ(PvString(proxied->name()), u"OtherThing");

    const auto saveTo = [&](DwgVersion version) {
        proxy->id()->set(PvDbStub::Flag::Visited, false);
        proxy->decomposeForSave({PvDbFileType::Dwg, version});
    };
    saveTo(DwgVersion::R2000);
    EXPECT_FALSE(proxy->xData(u"ACAD")) << "R2000 files keep the class itself";
    EXPECT_EQ(proxy->originalClass(), proxied);

    saveTo(DwgVersion::R14);
    EXPECT_EQ(describeChain(proxy->xData(u"ACAD")), "1001=ACAD 1000=AcadProxyRoundTripData 1071=500 1071=25 1070=0");
    EXPECT_TRUE(pvDbIsProxyWrapperClass(proxy->originalClass()));
    EXPECT_EQ(PvString(proxy->originalClass()->name()), u"AcDbProxyEntityWrapper");
    EXPECT_EQ(classes.classByName(u"AcDbProxyEntityWrapper"), proxy->originalClass());

    composeAgain(*proxy, DwgVersion::R14);
    EXPECT_EQ(proxy->originalClass(), proxied);
    EXPECT_EQ(proxy->proxyData().dataFormat, 25);
    EXPECT_FALSE(proxy->proxyData().dataIsDxf);
    EXPECT_FALSE(proxy->xData(u"ACAD")) << "exactly the four groups leave";
}

// From R2007 on a proxy made for a save keeps the texts apart, as a record's text stream holds them.
TEST_F(ProxyEntityRestore, AProxyMadeForANewerFormatKeepsItsTextsApartAndRestoresThem)
{
    const auto text = pvCreate<PvDbText>();
    modelSpace()->appendEntity(text);
    text->setTextString(u"Section A\u2013A");
    text->setHeight(2.5);
    for (const DwgVersion version : {DwgVersion::R2004, DwgVersion::R2010, DwgVersion::R2013}) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto proxy = pvCast<PvDbProxyEntity>(pvCreateProxyReplacement(*text, version));
        ASSERT_NE(proxy, nullptr);
        const PvDbProxyData& data = proxy->proxyData();
        EXPECT_EQ(data.dataVersion(), version);
        EXPECT_EQ(data.textBits > 0, version >= DwgVersion::R2007);
        modelSpace()->appendEntity(proxy);
        PvDbObjectPtr restored;
        ASSERT_EQ(pvDbRestoreFromProxy(*proxy, data, nullptr, &restored), PvResult::Ok);
        const auto back = pvCast<PvDbText>(restored.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->textString(), u"Section A\u2013A");
        EXPECT_EQ(back->height(), 2.5);
    }
}
