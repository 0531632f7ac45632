#include "kernel/db/entities/dimassoc/PvDbDimAssoc.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/reactors/PvDbEvalWatcherPE.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gtest/gtest.h>

#include <map>

namespace {

/// The objects of one class in a drawing, by handle.
template <class T>
std::map<std::uint64_t, PvSmartPtr<T>> objectsOf(PvDbDatabase& drawing)
{
    std::map<std::uint64_t, PvSmartPtr<T>> found;
    for (std::uint64_t value = 1; value < drawing.nextHandle().value(); ++value) {
        const PvDbObjectId id = drawing.getObjectId(PvDbHandle(value));
        if (const auto object = id.openObject<T>())
            found.emplace(value, object);
    }
    return found;
}

struct AssocLoad : DxfLoad {
    /// Loads a DIMASSOC of these groups after its subclass marker, for dimension 1F0.
    PvResult loadAssoc(const std::string& groups)
    {
        return load(
            newerFile("0|SECTION|2|OBJECTS|0|DIMASSOC|5|2A0|330|0|100|AcDbDimAssoc|330|1F0|" + groups + "0|ENDSEC|"));
    }

    PvSmartPtr<PvDbDimAssoc> assoc() const
    {
        return database->getObjectId(PvDbHandle(0x2A0)).openObject<PvDbDimAssoc>();
    }
};

struct DimAssocDxf : testing::Test, AssocLoad {};

constexpr const char* kEndSnap = "1|AcDbOsnapPointRef|72|1|331|1F1|73|2|91|0|40|0.5|10|1|20|2|30|0|75|0|";

} // namespace

TEST(DimAssoc, TwinsTieTheSameDimensionsToTheSameGeometry)
{
    const RunningKernel kernel;
    int compared = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        for (const RecordingHost* host : {&pair.dwgHost, &pair.dxfHost}) {
            for (const std::string& warning : host->warnings) {
                EXPECT_EQ(warning.find("DimAssoc"), std::string::npos) << pair.dwgPath << ": " << warning;
                EXPECT_EQ(warning.find("DIMASSOC"), std::string::npos) << pair.dwgPath << ": " << warning;
            }
        }
        const auto fromDwg = objectsOf<PvDbDimAssoc>(*pair.fromDwg);
        const auto fromDxf = objectsOf<PvDbDimAssoc>(*pair.fromDxf);
        // The R13 and R14 DXF twins of the example lack one DimAssoc, which their dimension still names as a reactor.
        EXPECT_LE(fromDxf.size(), fromDwg.size()) << pair.dwgPath;
        EXPECT_GE(fromDxf.size() + 1, fromDwg.size()) << pair.dwgPath;
        for (const auto& [handle, dwgAssoc] : fromDwg) {
            const auto dxfAssoc = fromDxf.find(handle);
            if (dxfAssoc == fromDxf.end())
                continue;
            EXPECT_EQ(dwgAssoc->dimensionId().getHandle(), dxfAssoc->second->dimensionId().getHandle());
            EXPECT_NE(dwgAssoc->assocFlags(), 0) << pair.dwgPath;
            EXPECT_EQ(dwgAssoc->assocFlags(), dxfAssoc->second->assocFlags()) << pair.dwgPath;
            for (int slot = 0; slot < PvDbDimAssoc::kPointCount; ++slot) {
                const PvDbOsnapPointRef* dwgRef = dwgAssoc->pointRef(slot);
                const PvDbOsnapPointRef* dxfRef = dxfAssoc->second->pointRef(slot);
                if (!dwgRef)
                    continue;
                EXPECT_EQ(dwgRef->osnapType, dxfRef->osnapType);
                EXPECT_NEAR(dwgRef->parameter, dxfRef->parameter, 1e-9);
                EXPECT_EQ(dwgRef->mainPath.ids.size(), dxfRef->mainPath.ids.size());
                EXPECT_EQ(dwgRef->chainLength(), dxfRef->chainLength());
            }
            ++compared;
        }
    });
    EXPECT_GT(compared, 0);
}

TEST_F(DimAssocDxf, ReferencesFillTheSlotsThatTheFlagsMarkAndAChainedOneFollowsItsReference)
{
    ASSERT_EQ(
        loadAssoc(std::string("90|5|70|1|71|2|") + kEndSnap +
                  "1|AcDbOsnapPointRef|72|6|331|1F2|73|1|91|4|40|0|10|0|20|0|30|0|332|1F3|74|2|92|8|302|2B|75|1|" +
                  "1|AcDbOsnapPointRef|72|3|331|1F4|73|2|91|0|40|0|10|0|20|0|30|0|75|0|"),
        PvResult::Ok);
    const auto read = assoc();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->dimensionId().getHandle(), PvDbHandle(0x1F0));
    EXPECT_EQ(read->assocFlags(), 5);
    EXPECT_TRUE(read->isTransSpace());
    EXPECT_EQ(read->rotatedDimType(), 2);
    const PvDbOsnapPointRef* end = read->pointRef(0);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->point, PvGePoint3d(1, 2, 0));
    EXPECT_EQ(end->parameter, 0.5);
    EXPECT_EQ(end->mainPath.subentType, 2);
    const PvDbOsnapPointRef* crossing = read->pointRef(2);
    ASSERT_TRUE(crossing);
    EXPECT_EQ(crossing->osnapType, PvDbOsnapPointRef::kOsnapIntersection);
    EXPECT_EQ(crossing->mainPath.gsMarker, 4);
    EXPECT_EQ(crossing->intersectionPath.gsMarker, 8);
    ASSERT_EQ(crossing->intersectionPath.xrefHandles.size(), 1u);
    EXPECT_EQ(crossing->intersectionPath.xrefHandles[0], PvDbHandle(0x2B));
    ASSERT_TRUE(crossing->lastPointRef());
    EXPECT_EQ(crossing->lastPointRef()->osnapType, 3);
    EXPECT_EQ(read->pointRef(1), nullptr);
    EXPECT_EQ(read->pointRef(3), nullptr);
}

TEST_F(DimAssocDxf, ReferenceDataOutOfPlaceIsInvalidInput)
{
    const std::string chainOfSeventeen = [] {
        std::string groups = "90|1|";
        for (int i = 0; i <= PvDbOsnapPointRef::kMostChained; ++i)
            groups += "1|AcDbOsnapPointRef|72|1|40|0|10|0|20|0|30|0|75|1|";
        return groups;
    }();
    const std::pair<const char*, std::string> cases[] = {
        {"data before any reference", "90|1|72|1|" + std::string(kEndSnap)},
        {"a reference of another kind", "90|1|1|AcDbOtherPointRef|72|1|"},
        {"more references than the flags mark", "90|1|" + std::string(kEndSnap) + kEndSnap},
        {"a reference without flags", kEndSnap},
        {"a chain longer than its bound", chainOfSeventeen},
    };
    for (const auto& [what, groups] : cases) {
        SCOPED_TRACE(what);
        AssocLoad fresh;
        EXPECT_EQ(fresh.loadAssoc(groups), PvResult::InvalidInput);
    }
}

TEST(DimAssoc, ADwgChainLongerThanItsBoundIsRefused)
{
    TestDatabase drawing;
    const auto tooLong = pvCreate<PvDbDimAssoc>();
    drawing.database->addPvDbObject(tooLong.get());
    auto head = pvCreate<PvDbOsnapPointRef>();
    PvDbOsnapPointRef* tail = head.get();
    for (int i = 1; i <= PvDbOsnapPointRef::kMostChained; ++i) {
        tail->setLastPointRef(pvCreate<PvDbOsnapPointRef>());
        tail = tail->lastPointRef();
    }
    tooLong->setPointRef(1, head);
    PvDbDwgCopyFiler filer(drawing.database.get());
    tooLong->dwgOut(filer);
    filer.seek(0);
    const auto copy = pvCreate<PvDbDimAssoc>();
    drawing.database->addPvDbObject(copy.get());
    EXPECT_EQ(codeThrownBy([&] { copy->dwgIn(filer); }), PvResult::InvalidInput);
}

TEST(DimAssoc, AuditReportsAndRemovesOneWhoseDimensionIsGone)
{
    TestDatabase drawing;
    const auto assoc = pvCreate<PvDbDimAssoc>();
    const PvDbObjectId assocId = drawing.database->addPvDbObject(assoc.get());
    const auto gone = pvCreate<PvDbPlaceHolder>();
    assoc->setDimensionId(drawing.database->addPvDbObject(gone.get()));
    gone->erase();

    struct Recorder : PvDbAuditInfo {
        void printError(PvStringView, PvStringView value, PvStringView validation, PvStringView repair) override
        {
            lines.push_back(PvString(value).toUtf8() + " " + PvString(validation).toUtf8() + " " +
                            PvString(repair).toUtf8());
        }
        std::vector<std::string> lines;
    } info;
    info.setFixErrors(true);
    assoc->audit(info);
    ASSERT_EQ(info.lines.size(), 1u);
    EXPECT_EQ(info.lines[0].rfind("Dimension Id (", 0), 0u) << info.lines[0];
    EXPECT_NE(info.lines[0].find("Invalid Removed"), std::string::npos) << info.lines[0];
    EXPECT_TRUE(assocId.isErased());
}

// What a DimAssoc hears of the geometry that it watches reaches the watcher of its class, which the system leaves to
// others to attach.
TEST(DimAssoc, PassesWhatItsGeometryTellsItToTheWatcherOfItsClass)
{
    struct Recorder : PvDbEvalWatcherPE {
        void openedForModify(PvDbObject&, const PvDbObject&) const override { heard.push_back("opened"); }
        void erased(PvDbObject&, const PvDbObject&, bool erasing) const override
        {
            heard.push_back(erasing ? "erased" : "unerased");
        }
        mutable std::vector<std::string> heard;
    };
    TestDatabase drawing;
    const auto watcher = pvCreate<Recorder>();
    const PvRxClass* assocClass = PvDbDimAssoc::classDescriptor();
    assocClass->addExtension(PvDbEvalWatcherPE::classDescriptor(), watcher);
    const PvDbObjectId assoc = drawing.add<PvDbDimAssoc>();
    const PvDbObjectId subject = drawing.add();
    subject.safeOpenObject(PvDbOpenMode::Write)->addPersistentReactor(assoc);
    watcher->heard.clear();
    subject.safeOpenObject(PvDbOpenMode::Write)->checkWriteAccess();
    EXPECT_EQ(watcher->heard, std::vector<std::string>{"opened"});

    watcher->heard.clear();
    subject.safeOpenObject(PvDbOpenMode::Write)->erase();
    EXPECT_EQ(watcher->heard, (std::vector<std::string>{"opened", "erased"}));
    assocClass->removeExtension(PvDbEvalWatcherPE::classDescriptor());
}

TEST(BreakData, ACountBeyondItsReferencesReadsThoseThereAre)
{
    DxfLoad drawing;
    ASSERT_EQ(drawing.load(newerFile("0|SECTION|2|OBJECTS|0|BREAKDATA|5|2B0|330|0|100|AcDbBreakData|70|0|330|1F0|"
                                     "90|2000000000|100|AcDbBreakPointRef|71|1|72|0|91|7|10|1|20|1|30|0|11|2|21|2|"
                                     "31|0|331|1F1|73|2|92|5|301|2C|100|AcDbBreakPointRef|71|2|91|8|0|ENDSEC|")),
              PvResult::Ok);
    const auto data = drawing.database->getObjectId(PvDbHandle(0x2B0)).openObject<PvDbBreakData>();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->dimensionId().getHandle(), PvDbHandle(0x1F0));
    ASSERT_EQ(data->pointRefs().size(), 2u);
    const PvDbBreakPointRef& first = *data->pointRefs()[0];
    EXPECT_EQ(first.index, 7);
    EXPECT_EQ(first.secondPoint, PvGePoint3d(2, 2, 0));
    EXPECT_EQ(first.path.gsMarker, 5) << "a break's marker is group 92";
    ASSERT_EQ(first.path.xrefHandles.size(), 1u);
    EXPECT_EQ(data->pointRefs()[1]->index, 8);
    EXPECT_TRUE(data->pointRefs()[1]->path.ids.empty());
}
