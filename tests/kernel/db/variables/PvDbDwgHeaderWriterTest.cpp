#include "kernel/db/variables/PvDbDwgHeader.h"

#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvDbIdFiler.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gmock/gmock.h>

namespace {

using testing::Contains;
using testing::Not;

/// Notes what a writer sends, a value or a reference at a time: "B:1", "BL:10", "T:name", "H", "id:1F".
class RecordingFiler : public PvDbIdFiler
{
public:
    RecordingFiler(PvDbDatabase& database, FilerType type, DwgVersion version) : PvDbIdFiler(&database, type)
    {
        setVersion(version);
    }

    void writeBool(bool value) override { note("B:" + std::to_string(value)); }
    void writeUInt8(std::uint8_t value) override { note("RC:" + std::to_string(value)); }
    void writeInt16(std::int16_t value) override { note("BS:" + std::to_string(value)); }
    void writeInt32(std::int32_t value) override { note("BL:" + std::to_string(value)); }
    void writeInt64(std::int64_t value) override { note("BLL:" + std::to_string(value)); }
    void writeDouble(double value) override { note("BD:" + std::to_string(value)); }
    void writeString(PvStringView text) override { note("T:" + PvString(text).toUtf8()); }
    void writeHandle(PvDbHandle) override { note("H"); }
    void addReference(PvDbObjectId id, PvDbReferenceType type) override
    {
        note(idEvent(id));
        references.emplace_back(id, type);
    }

    static std::string idEvent(PvDbObjectId id) { return "id:" + pvDbHandleName(id.getHandle()).toUtf8(); }

    std::vector<std::string> plainValues() const
    {
        std::vector<std::string> plain;
        std::ranges::copy_if(events, std::back_inserter(plain),
                             [](const std::string& e) { return !e.starts_with("id:"); });
        return plain;
    }

    std::vector<std::string> events;
    std::vector<std::pair<PvDbObjectId, PvDbReferenceType>> references;

private:
    void note(std::string event) { events.push_back(std::move(event)); }
};

struct NewDrawing {
    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = host.createDatabase();

    std::vector<std::string> written(PvDbFiler::FilerType type, DwgVersion version) const
    {
        RecordingFiler filer(*database, type, version);
        pvDbWriteDwgHeader(*database, filer);
        return filer.events;
    }
};

} // namespace

/// Filers that want only references get no plain value before 2007; from 2007 the values at the record's end go to
/// every filer, opening with CAMERADISPLAY, then 0, 10 and 1.0 as the record always holds them.
TEST(DwgHeaderWriter, SendsIdFilersTheReferencesAloneAndTheValuesAtTheEndFrom2007)
{
    const NewDrawing drawing;
    for (const PvDbFiler::FilerType type : {PvDbFiler::kIdFiler, PvDbFiler::kPurgeFiler}) {
        RecordingFiler before(*drawing.database, type, DwgVersion::R2004);
        pvDbWriteDwgHeader(*drawing.database, before);
        EXPECT_TRUE(before.plainValues().empty()) << testing::PrintToString(before.plainValues());
        EXPECT_FALSE(before.references.empty());

        RecordingFiler from2007(*drawing.database, type, DwgVersion::R2007);
        pvDbWriteDwgHeader(*drawing.database, from2007);
        const std::vector<std::string> plain = from2007.plainValues();
        ASSERT_GE(plain.size(), 4u);
        EXPECT_EQ(std::vector(plain.begin(), plain.begin() + 4),
                  (std::vector<std::string>{"B:0", "BL:0", "BL:10", "BD:1.000000"}));
    }
    // A copy filer gets every value.
    const std::vector<std::string> copied = drawing.written(PvDbFiler::kCopyFiler, DwgVersion::R2004);
    EXPECT_GT(std::ranges::count_if(copied, [](const std::string& e) { return !e.starts_with("id:"); }), 200);
}

TEST(DwgHeaderWriter, SendsTheHandleSeedToAFileFilerAlone)
{
    const NewDrawing drawing;
    EXPECT_EQ(std::ranges::count(drawing.written(PvDbFiler::kFileFiler, DwgVersion::R2000), "H"), 1);
    EXPECT_EQ(std::ranges::count(drawing.written(PvDbFiler::kCopyFiler, DwgVersion::R2000), "H"), 0);
}

/// R14 names the arrow blocks as texts; R2000 points at them.
TEST(DwgHeaderWriter, NamesTheArrowBlocksUpToR14AndPointsAtThemAfter)
{
    const NewDrawing drawing;
    const auto blocks = drawing.database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write);
    const auto arrow = pvCreate<PvDbBlockTableRecord>();
    arrow->setName(u"Tick");
    const PvDbObjectId arrowId = blocks->add(arrow.get());
    drawing.database->header().stored().dim.dimblk1 = arrowId;

    const std::vector<std::string> r14 = drawing.written(PvDbFiler::kCopyFiler, DwgVersion::R14);
    EXPECT_THAT(r14, Contains("T:Tick"));
    EXPECT_THAT(r14, Not(Contains(RecordingFiler::idEvent(arrowId))));
    const std::vector<std::string> r2000 = drawing.written(PvDbFiler::kCopyFiler, DwgVersion::R2000);
    EXPECT_THAT(r2000, Not(Contains("T:Tick")));
    EXPECT_THAT(r2000, Contains(RecordingFiler::idEvent(arrowId)));
}

/// The flags word, which follows the plot style name dictionary from R2000 to R2004, keeps the lineweight's index in
/// its five low bits: 0.25 mm is the eighth of the table (0, 5, 9, 13, 15, 18, 20, 25), and a weight that is not in
/// it sets all five.
TEST(DwgHeaderWriter, KeepsTheCurrentLineweightsIndexInTheFlagsWord)
{
    constexpr std::uint32_t kFiveBits = 0x1F;
    const std::pair<PvLineWeight, std::uint32_t> kCases[] = {{PvLineWeight::W025, 7}, {PvLineWeight{17}, 31}};
    for (const auto& [weight, index] : kCases) {
        const NewDrawing drawing;
        drawing.database->header().stored().CELWEIGHT = weight;
        const std::vector<std::string> events = drawing.written(PvDbFiler::kCopyFiler, DwgVersion::R2000);
        const auto root = drawing.database->getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>();
        const std::string plotStyles = RecordingFiler::idEvent(root->getAt(u"ACAD_PLOTSTYLENAME"));
        const auto at = std::ranges::find(events, plotStyles);
        ASSERT_NE(at, events.end());
        ASSERT_TRUE(at[1].starts_with("BL:"));
        EXPECT_EQ(std::stoul(at[1].substr(3)) & kFiveBits, index) << static_cast<int>(weight);
    }
}

/// The record's references follow its versions: the current material from 2007, the viewport entity header table to
/// R2000 and to a file filer only; a write-block clone filer also hears of the "ACAD" application.
TEST(DwgHeaderWriter, SendsTheReferencesOfTheVersion)
{
    const NewDrawing drawing;
    PvDbHeaderValues& values = drawing.database->header().stored();
    values.CMATERIAL = drawing.database->getMaterialGlobalId();
    ASSERT_TRUE(values.CMATERIAL);
    const std::string material = RecordingFiler::idEvent(values.CMATERIAL);
    EXPECT_THAT(drawing.written(PvDbFiler::kIdFiler, DwgVersion::R2000), Not(Contains(material)));
    EXPECT_THAT(drawing.written(PvDbFiler::kIdFiler, DwgVersion::R2007), Contains(material));

    const std::string acad = RecordingFiler::idEvent(drawing.database->getRegAppAcadId());
    EXPECT_THAT(drawing.written(PvDbFiler::kWblockCloneFiler, DwgVersion::R2013), Contains(acad));
    EXPECT_THAT(drawing.written(PvDbFiler::kIdFiler, DwgVersion::R2013), Not(Contains(acad)));
}

TEST(DwgHeaderWriter, RefusesARootThatIsNoDictionary)
{
    const NewDrawing drawing;
    drawing.database->storeId(PvDbWellKnown::NamedObjectsDictionary, drawing.database->getLayerZeroId());
    RecordingFiler filer(*drawing.database, PvDbFiler::kIdFiler, DwgVersion::R2013);
    EXPECT_EQ(errorOf([&] { pvDbWriteDwgHeader(*drawing.database, filer); }), PvResult::NotThatKindOfClass);
}
