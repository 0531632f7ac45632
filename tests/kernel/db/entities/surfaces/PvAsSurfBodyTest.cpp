#include "kernel/db/entities/surfaces/PvAsSurfBody.h"
#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbClasses.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/entities/surfaces/AutoSurfServicesModule.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/io/dxf/PvDbDxfLoader.h"
#include "kernel/db/proxies/PvDbProxyData.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyRestore.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "tests/kernel/db/ObjectFields.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/entities/surfaces/AsSurfaceFixtures.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class PvAsSurfBodyTest : public testing::Test, public TestDrawing
{
protected:
    PvSmartPtr<PvAsSurfBody> add()
    {
        const auto body = pvCreate<PvAsSurfBody>();
        modelSpace()->appendEntity(body);
        makeRead(*body);
        return body;
    }

    /// The body's own fields as DWG writes them, after an empty model.
    PvDwgStream& begin(PvAsSurfBody& body, DwgVersion version = DwgVersion::R2013, bool withBodyFields = true)
    {
        m_bytes = {};
        m_filer = std::make_unique<PvDwgStream>();
        m_filer->setDatabase(database.get());
        m_filer->setVersion(version);
        m_filer->attachForWriting(m_bytes);
        if (withBodyFields)
            body.PvDbBody::writeDwgFields(*m_filer);
        return *m_filer;
    }

    static bool has(const std::vector<std::string>& groups, const std::string& group)
    {
        return std::find(groups.begin(), groups.end(), group) != groups.end();
    }

    PvBinaryData m_bytes;
    std::unique_ptr<PvDwgStream> m_filer;
};

constexpr const char* kDxfHead = kAsSurfaceDxfHead;

// The class is in the class dictionary while its module is loaded, and only then; the loaders find it by name and
// DXF name either way.
TEST(AutoSurfServicesModule, RegistersTheClassOfAutoSurfaceBodiesWhileItIsLoaded)
{
    const TestDatabase running;
    const auto registered = [] { return pvClassDictionary().getAt(u"AcAsSurfBody"); };
    ASSERT_FALSE(registered());
    EXPECT_EQ(pvDbClassByName(u"AcAsSurfBody"), PvAsSurfBody::classDescriptor());
    EXPECT_EQ(pvDbClassByDxfName(u"ASSURFACE"), PvAsSurfBody::classDescriptor());

    const auto module = pvModuleEntry<AutoSurfServicesModule>();
    module->initApp();
    EXPECT_EQ(registered(), PvAsSurfBody::classDescriptor());
    EXPECT_PV_ERROR(module->initApp(), PvResult::ExtendedError);
    module->uninitApp();
    EXPECT_FALSE(registered());
    EXPECT_PV_ERROR(module->uninitApp(), PvResult::NotInitializedYet);
}

} // namespace

TEST_F(PvAsSurfBodyTest, DwgKeepsTheKindTheNurbsAndTheTrimLoops)
{
    const auto body = add();
    auto torus = std::make_unique<PvAsTorus>();
    torus->angle51 = 2;
    torus->setValue(42, 3);
    torus->setValue(43, 4);
    torus->setValue(44, 5); // a torus has no group 44
    body->setSurfaceKind(std::move(torus));
    body->setNurbs(saddlePatch(), diagonalLoops(2, 3));
    const auto copy = add();
    copyThroughDwg(*body, *copy, DwgVersion::R2013);

    EXPECT_EQ(copy->formatVersion(), 2);
    ASSERT_TRUE(copy->surfaceKind());
    ASSERT_EQ(copy->surfaceKind()->kindNumber(), PvAsSurface::kTorus);
    const auto& kind = static_cast<const PvAsTorus&>(*copy->surfaceKind());
    EXPECT_EQ(kind.angle51, 2);
    EXPECT_EQ(kind.value(42), 3);
    EXPECT_EQ(kind.value(43), 4);
    EXPECT_EQ(kind.value(44), 0);
    ASSERT_TRUE(copy->nurbs());
    const PvGeNurbNet& net = copy->nurbs()->getDefinition();
    EXPECT_EQ(net.u.degree, 1); // from the counts: 4 knots, 2 points
    EXPECT_EQ(net.controlPoints[3], PvGePoint3d(1, 1, 1));
    EXPECT_EQ(net.weights[1], 2);
    ASSERT_EQ(copy->trimLoops().size(), 2u);
    EXPECT_EQ(copy->trimLoops()[1].size(), 3u);
    EXPECT_EQ(copy->trimLoops()[1][2].tag, 2);

    const std::vector<RecordedPrimitive> drawn = recordDrawing(database.get(), *copy);
    ASSERT_EQ(drawn.size(), 6u);
    for (const RecordedPrimitive& primitive : drawn) {
        ASSERT_EQ(primitive.points.size(), 40u);
        EXPECT_TRUE(primitive.points.front().isEqualTo({0, 0, 0}));
        EXPECT_TRUE(primitive.points.back().isEqualTo({1, 1, 1}));
        EXPECT_TRUE(primitive.points[20].isEqualTo(copy->nurbs()->closestPointTo(primitive.points[20])));
    }
}

TEST_F(PvAsSurfBodyTest, ARationalPointIsFiledTimesItsWeight)
{
    const auto body = add();
    body->setSurfaceKind(std::make_unique<PvAsSphere>());
    body->setNurbs(saddlePatch(), {});
    PvDwgStream& filer = begin(*body, DwgVersion::R2013, false);
    body->writeDwgFields(filer);
    filer.seek(0);
    body->PvDbBody::readDwgFields(filer);
    EXPECT_EQ(filer.readInt16(), 2); // the format
    filer.readDouble();
    filer.readInt16();
    filer.readInt16();
    EXPECT_EQ(filer.readInt16(), PvAsSurface::kSphere);
    PvAsSphere().readDwg(filer);
    EXPECT_TRUE(filer.readBool());
    for (const int expected : {1, 0, 0, 2, 2, 4, 4})
        EXPECT_EQ(filer.readInt16(), expected);
    EXPECT_EQ(filer.readPoint3d(), PvGePoint3d(0, 0, 0));
    EXPECT_EQ(filer.readDouble(), 1);
    EXPECT_EQ(filer.readPoint3d(), PvGePoint3d(0, 2, 0)); // (0, 1, 0) of weight 2
    EXPECT_EQ(filer.readDouble(), 2);
}

TEST_F(PvAsSurfBodyTest, OlderFilesAndOtherFormatsAreKeptAsProxies)
{
    const auto body = add();
    begin(*body, DwgVersion::R14);
    m_filer->seek(0);
    EXPECT_PV_ERROR(body->readDwgFields(*m_filer), PvResult::MakeMeProxy);

    PvDwgStream& filer = begin(*body);
    filer.writeInt16(3);
    filer.seek(0);
    EXPECT_PV_ERROR(body->readDwgFields(filer), PvResult::MakeMeProxy);

    EXPECT_PV_ERROR(readDxf(*body, std::string(kDxfHead) + "70|1|40|0|71|0|72|0|72|3"), PvResult::MakeMeProxy);
    EXPECT_PV_ERROR(readDxf(*body, std::string(kDxfHead) + "40|0|72|0|72|9"), PvResult::MakeMeProxy);
    EXPECT_PV_ERROR(readDxf(*body, std::string(kDxfHead) + "40|0|72|0|74|1"), PvResult::MakeMeProxy);
    EXPECT_PV_ERROR(readDxf(*body, "100|AcDbEntity|8|0|100|AcDbModelerGeometry|70|1"), PvResult::BadDxfSequence);
}

TEST_F(PvAsSurfBodyTest, DxfReadsTheKindAndNoNurbs)
{
    const auto body = add();
    readDxf(*body, std::string(kDxfHead) + "70|0|40|1.5|71|2|72|7|72|3|10|1|20|2|30|3|42|4|43|9");
    EXPECT_EQ(body->getValue40(), 1.5);
    EXPECT_EQ(body->getValue72(), 7);
    ASSERT_TRUE(body->surfaceKind());
    EXPECT_EQ(body->surfaceKind()->kindNumber(), PvAsSurface::kSphere);
    EXPECT_EQ(static_cast<const PvAsSphere&>(*body->surfaceKind()).value(42), 4);
    EXPECT_FALSE(body->nurbs());

    readDxf(*body, std::string(kDxfHead) + "72|0|73|0|74|5|75|6|41|0.25");
    EXPECT_EQ(static_cast<const PvAsUndefined&>(*body->surfaceKind()).value75, 6);
    EXPECT_TRUE(has(dxfGroupsOf(*body), "73=0"));
}

TEST_F(PvAsSurfBodyTest, TheKindsWriteTheirOwnGroups)
{
    const auto body = add();
    body->setSurfaceKind(std::make_unique<PvAsCylinder>());
    std::vector<std::string> groups = dxfGroupsOf(*body);
    EXPECT_TRUE(has(groups, "44=0.0") || has(groups, "44=0"));
    EXPECT_FALSE(has(groups, "43=0.0") || has(groups, "43=0"));

    readDxf(*body, std::string(kDxfHead) +
                       "72|0|72|5|78|3|13|0|23|0|33|0|13|1|23|0|33|0|13|2|23|0|33|0|77|4|45|0|45|0|45|1|45|1|45|9");
    const auto& revolve = static_cast<const PvAsRevolve&>(*body->surfaceKind());
    EXPECT_EQ(revolve.knots, (PvArray<double>({0, 0, 1, 1})));
    EXPECT_EQ(revolve.controlPoints[2], PvGePoint3d(2, 0, 0));
    EXPECT_TRUE(revolve.weights.empty());
    EXPECT_TRUE(has(dxfGroupsOf(*body), "76=0"));
    const auto copy = add();
    copyThroughDwg(*body, *copy, DwgVersion::R2013);
    EXPECT_EQ(dxfGroupsOf(*copy), dxfGroupsOf(*body));

    EXPECT_PV_ERROR(readDxf(*body, std::string(kDxfHead) + "72|0|72|5|78|1|13|0|23|0|33|0|46|1|46|1"),
                    PvResult::InvalidIndex);
}

/// NURBS counts past the record, and weights of 0, are refused before anything is made of them.
TEST_F(PvAsSurfBodyTest, DamagedNurbsDataIsRefused)
{
    struct Case {
        const char* name;
        std::int16_t pointsInU;
        double weight;
        PvResult expected;
    } const cases[] = {
        {"32767 × 32767 points", 32767, 1.0, PvResult::ObjectImproperlyRead},
        {"negative count", -1, 1.0, PvResult::ObjectImproperlyRead},
        {"weight 0", 2, 0.0, PvResult::DegenerateGeometry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto body = add();
        PvDwgStream& filer = begin(*body);
        filer.writeInt16(2);
        filer.writeDouble(0);
        filer.writeInt16(0);
        filer.writeInt16(0);
        filer.writeInt16(PvAsSurface::kUndefined);
        PvAsUndefined().writeDwg(filer);
        filer.writeBool(true);
        for (const int value : {1, 0, 0, int(c.pointsInU), int(c.pointsInU), 4, 4})
            filer.writeInt16(static_cast<std::int16_t>(value));
        for (int i = 0; i < 4; ++i) {
            filer.writePoint3d({1, 2, 3});
            filer.writeDouble(c.weight);
        }
        for (int i = 0; i < 8; ++i)
            filer.writeDouble(i / 4);
        filer.seek(0);
        EXPECT_PV_ERROR(body->readDwgFields(filer), c.expected);
    }
}

TEST_F(PvAsSurfBodyTest, ASaveOutsideThe2000To2007FormatsPutsAProxyOfThe2013DataInItsPlace)
{
    const auto addFilled = [&] {
        const auto body = add();
        auto cone = std::make_unique<PvAsCone>();
        cone->setValue(42, 2.5);
        body->setSurfaceKind(std::move(cone));
        body->setNurbs(saddlePatch(), diagonalLoops(1, 2));
        return body->objectId();
    };
    for (const DwgVersion version :
         {DwgVersion::R2000Beta, DwgVersion::R2000, DwgVersion::R2004Beta, DwgVersion::R2004, DwgVersion::R2007}) {
        const PvDbObjectId id = addFilled();
        id.openObject<PvDbObject>(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dwg, version});
        EXPECT_TRUE(id.openObject<PvAsSurfBody>()) << static_cast<int>(version);
    }

    // R14 keeps it as a proxy too, which its save wraps in turn.
    const PvDbObjectId old = addFilled();
    old.openObject<PvDbObject>(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_TRUE(old.openObject<PvDbProxyEntity>());

    for (const DwgVersion version : {DwgVersion::R2010Beta, DwgVersion::R2010, DwgVersion::R2013}) {
        SCOPED_TRACE(static_cast<int>(version));
        const PvDbObjectId id = addFilled();
        id.openObject<PvDbObject>(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dwg, version});
        const auto proxy = id.openObject<PvDbProxyEntity>(PvDbOpenMode::Write);
        ASSERT_NE(proxy, nullptr);
        const PvDbProxyData data = proxy->proxyData();
        EXPECT_EQ(data.originalClass, PvAsSurfBody::classDescriptor());
        EXPECT_EQ(data.dataVersion(), DwgVersion::R2013);
        EXPECT_GT(data.dataBits, 0u);

        // The kept data read back into the body they came from.
        PvDbObjectPtr restored;
        ASSERT_EQ(pvDbRestoreFromProxy(*proxy, data, nullptr, &restored), PvResult::Ok);
        const auto back = pvCast<PvAsSurfBody>(restored.get());
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->surfaceKind());
        ASSERT_EQ(back->surfaceKind()->kindNumber(), PvAsSurface::kCone);
        EXPECT_EQ(static_cast<const PvAsCone&>(*back->surfaceKind()).value(42), 2.5);
        ASSERT_TRUE(back->nurbs());
        EXPECT_EQ(back->trimLoops().size(), 1u);
    }
}

namespace {

/// A model that only says whether it has faces.
class FacedModel : public PvDummyModelerGeometry
{
public:
    explicit FacedModel(bool faces) : m_faces(faces) {}
    bool hasFaces() override { return m_faces; }

private:
    bool m_faces;
};

struct DxfRecord {
    std::string type;
    std::vector<std::pair<int, std::string>> groups;

    std::vector<std::string> valuesOf(int code) const
    {
        std::vector<std::string> values;
        for (const auto& [group, value] : groups) {
            if (group == code)
                values.push_back(value);
        }
        return values;
    }
};

/// The record that the object writes to a DXF file of that version.
DxfRecord writtenRecord(const PvDbObject& object, DwgVersion version)
{
    PvDbAsciiDxfFiler filer;
    filer.setDatabase(object.database());
    filer.setVersion(version);
    object.dxfOut(filer);
    object.objectId().stub()->set(PvDbStub::Flag::Visited, false);
    const auto file = PvDbDxfFileFiler::open(std::string(filer.contents()) + "  0\nEOF\n");
    DxfRecord record;
    EXPECT_EQ(file->nextItem(), 0);
    record.type = file->readString().toUtf8();
    while (!file->atEndOfObject()) {
        const int code = file->nextItem();
        std::string value = file->readString().toUtf8();
        value.erase(0, value.find_first_not_of(' '));
        record.groups.emplace_back(code, value);
    }
    return record;
}

} // namespace

TEST_F(PvAsSurfBodyTest, ADxfFileTakesABodyWithFacesAsAProxyOfIts2013DataUnderItsOwnHandleAndOwner)
{
    const auto addBody = [&](bool faces, const PvDbObjectId& space) {
        const auto body = pvCreate<PvAsSurfBody>();
        space.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(body);
        makeRead(*body);
        auto cone = std::make_unique<PvAsCone>();
        cone->setValue(42, 2.5);
        body->setSurfaceKind(std::move(cone));
        body->setNurbs(saddlePatch(), diagonalLoops(1, 2));
        body->setModelerGeometry(pvCreate<FacedModel>(faces));
        return body->objectId();
    };
    const PvDbObjectId faced = addBody(true, database->getModelSpaceId());
    const PvDbObjectId bare = addBody(false, database->getModelSpaceId());
    const PvDbObjectId inPaper = addBody(true, database->getPaperSpaceId());
    const auto body = faced.openObject<PvAsSurfBody>();

    const DxfRecord record = writtenRecord(*body, DwgVersion::R2004);
    EXPECT_EQ(record.type, "ACAD_PROXY_ENTITY");
    EXPECT_EQ(record.valuesOf(5), std::vector{body->handle().toString().toUtf8()});
    EXPECT_EQ(record.valuesOf(330).front(), body->ownerId().getHandle().toString().toUtf8());
    EXPECT_TRUE(record.valuesOf(67).empty());
    EXPECT_TRUE(record.valuesOf(1).empty()) << "the class goes by its number";
    const int number = database->feature<PvDbClassList>().classNumber(PvAsSurfBody::classDescriptor());
    EXPECT_EQ(record.valuesOf(91), std::vector{std::to_string(number)});
    EXPECT_EQ(record.valuesOf(95), std::vector{std::to_string(static_cast<int>(DwgVersion::R2013))});

    // The groups read back as a proxy whose data is the body's.
    PvDbAsciiDxfFiler filer;
    filer.setDatabase(database.get());
    filer.setVersion(DwgVersion::R2004);
    body->dxfOut(filer);
    body->objectId().stub()->set(PvDbStub::Flag::Visited, false);
    const auto file = PvDbDxfFileFiler::open(std::string(filer.contents()) + "  0\nEOF\n");
    file->setDatabase(database.get());
    ASSERT_EQ(file->nextItem(), 0);
    const auto proxy = pvCreate<PvDbProxyEntity>();
    proxy->dxfIn(*file);
    modelSpace()->appendEntity(proxy);
    PvDbProxyData data = proxy->proxyData();
    EXPECT_EQ(data.fileClassNumber, number);
    data.originalClass = PvAsSurfBody::classDescriptor();
    PvDbObjectPtr restored;
    ASSERT_EQ(pvDbRestoreFromProxy(*proxy, data, nullptr, &restored), PvResult::Ok);
    const auto back = pvCast<PvAsSurfBody>(restored.get());
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->surfaceKind());
    EXPECT_EQ(static_cast<const PvAsCone&>(*back->surfaceKind()).value(42), 2.5);
    ASSERT_TRUE(back->nurbs());
    EXPECT_EQ(back->trimLoops().size(), 1u);

    // A model without faces, and a filer in memory, take the body itself; paper space is marked after the owner.
    EXPECT_EQ(writtenRecord(*bare.openObject<PvAsSurfBody>(), DwgVersion::R2004).type, "ASSURFACE");
    EXPECT_EQ(groupsIn([&] {
                  PvBagFiler bag(database.get());
                  body->dxfOut(bag);
                  return bag.head();
              }())
                  .front(),
              "0=ASSURFACE");
    const DxfRecord paper = writtenRecord(*inPaper.openObject<PvAsSurfBody>(), DwgVersion::R2007);
    ASSERT_EQ(paper.type, "ACAD_PROXY_ENTITY");
    const auto owner =
        std::find(paper.groups.begin(), paper.groups.end(),
                  std::pair<int, std::string>(
                      330, inPaper.openObject<PvAsSurfBody>()->ownerId().getHandle().toString().toUtf8()));
    ASSERT_NE(owner, paper.groups.end());
    EXPECT_EQ(*std::next(owner), (std::pair<int, std::string>(67, "1")));
}

TEST_F(PvAsSurfBodyTest, ItsProxyInADxfFileLoadsAsTheProxyOfTheBodyThatRestoresFromIt)
{
    const PvDbObjectId id = [&] {
        const auto made = add();
        auto sphere = std::make_unique<PvAsSphere>();
        sphere->setValue(42, 1.5);
        made->setSurfaceKind(std::move(sphere));
        made->setNurbs(saddlePatch(), diagonalLoops(2, 3));
        made->setModelerGeometry(pvCreate<FacedModel>(true));
        return made->objectId();
    }();
    const auto body = id.openObject<PvAsSurfBody>();
    const PvDbHandle handle = body->handle();

    // The file declares the drawing's classes, whose numbers the proxy gives its class by.
    const auto group = [](int code, std::u16string_view value) {
        const std::string number = std::to_string(code);
        return std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "\n" +
               PvString(value).toUtf8() + "\n";
    };
    std::string classes;
    for (const PvRxClass* declared : database->feature<PvDbClassList>().classes()) {
        classes += group(0, u"CLASS") + group(1, declared->dxfName()) + group(2, declared->name()) +
                   group(3, declared->appName()) + group(90, u"0") + group(280, u"0") +
                   group(281, declared->isDerivedFrom(PvDbEntity::classDescriptor()) ? u"1" : u"0");
    }
    PvDbAsciiDxfFiler filer;
    filer.setDatabase(database.get());
    filer.setVersion(DwgVersion::R2004);
    body->dxfOut(filer);
    body->objectId().stub()->set(PvDbStub::Flag::Visited, false);
    const std::string text = group(0, u"SECTION") + group(2, u"HEADER") + group(9, u"$ACADVER") + group(1, u"AC1018") +
                             group(0, u"ENDSEC") + group(0, u"SECTION") + group(2, u"CLASSES") + classes +
                             group(0, u"ENDSEC") + group(0, u"SECTION") + group(2, u"ENTITIES") +
                             std::string(filer.contents()) + group(0, u"ENDSEC") + group(0, u"EOF");

    const PvDbDatabasePtr loaded = pvCreate<PvDbDatabase>(&host);
    PvDbDxfLoader loader(PvDbDxfFileFiler::open(text));
    loader.setDatabase(*loaded);
    loader.loadDatabase();
    const auto proxy = loaded->getObjectId(handle).openObject<PvDbProxyEntity>(PvDbOpenMode::Write);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->ownerId(), loaded->getModelSpaceId());
    const PvDbProxyData data = proxy->proxyData();
    EXPECT_EQ(data.originalClass, PvAsSurfBody::classDescriptor());
    EXPECT_EQ(data.dataVersion(), DwgVersion::R2013);

    PvDbObjectPtr restored;
    ASSERT_EQ(pvDbRestoreFromProxy(*proxy, data, nullptr, &restored), PvResult::Ok);
    const auto back = pvCast<PvAsSurfBody>(restored.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->handle(), handle);
    ASSERT_TRUE(back->surfaceKind());
    ASSERT_EQ(back->surfaceKind()->kindNumber(), PvAsSurface::kSphere);
    EXPECT_EQ(static_cast<const PvAsSphere&>(*back->surfaceKind()).value(42), 1.5);
    ASSERT_TRUE(back->nurbs());
    EXPECT_EQ(back->trimLoops().size(), 2u);
    EXPECT_EQ(back->trimLoops()[1].size(), 3u);
}
