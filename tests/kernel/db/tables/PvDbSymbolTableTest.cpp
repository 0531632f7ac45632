#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/PvDbTableIndexes.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

class PvDbSymbolTableTest : public testing::Test, public TestDrawing
{
protected:
    PvDbLayerTablePtr layers(PvDbOpenMode mode = PvDbOpenMode::Write) const
    {
        return database->getLayerTableId().safeOpenObject<PvDbLayerTable>(mode);
    }

    PvDbObjectId addLayer(const PvString& name) { return addRecord(database->getLayerTableId(), name); }

    std::vector<PvString> namesInWalk(bool forward) const
    {
        std::vector<PvString> names;
        const auto table = layers(PvDbOpenMode::Read);
        for (auto walk = table->newIterator(forward); !walk.done(); walk.step(forward))
            names.push_back(walk.getRecord()->getName());
        return names;
    }
};

/// Counts what an audit prints, and repairs.
class CountingAudit : public PvDbAuditInfo
{
public:
    explicit CountingAudit(bool fix) { setFixErrors(fix); }
    void printError(PvStringView, PvStringView value, PvStringView, PvStringView) override
    {
        values.push_back(PvString(value).toUtf8());
    }
    std::vector<std::string> values;
};

TEST_F(PvDbSymbolTableTest, NamesKeepToTheCharacterRules)
{
    const auto layer = pvCreate<PvDbLayerTableRecord>();
    for (const PvStringView valid : {u"Walls|Doors", u"Inner wall", u"*Hidden", u"Ärger", u"a$b-c_d"}) {
        SCOPED_TRACE(PvString(valid));
        EXPECT_EQ(errorOf([&] { layer->setName(PvString(valid)); }), PvResult::Ok);
    }
    for (const PvStringView invalid :
         {u" lead", u"trail ", u"|bar", u"bar|", u"a*b", u"a:b", u"a,b", u"a/b", u"a<b", u"a\"b", u"tab\there"}) {
        SCOPED_TRACE(PvString(invalid));
        EXPECT_EQ(errorOf([&] { layer->setName(PvString(invalid)); }), PvResult::InvalidSymbolTableName);
    }
    EXPECT_EQ(errorOf([&] { layer->setName(u""); }), PvResult::Ok) << "a record that is not resident";
    const auto resident = addLayer(u"Walls").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    EXPECT_EQ(errorOf([&] { resident->setName(u""); }), PvResult::EmptyRecordName);
    EXPECT_EQ(resident->getName(), u"Walls");
}

TEST_F(PvDbSymbolTableTest, NamesAreUniqueAmongLiveRecordsInAnyCase)
{
    beginUndoStep();
    const PvDbObjectId upper = addLayer(u"LAYER1");
    PvDbObjectId holder;
    try {
        addLayer(u"Layer1");
    } catch (const PvError_DuplicateRecordName& duplicate) {
        holder = duplicate.id();
    }
    EXPECT_EQ(holder, upper);

    upper.safeOpenObject(PvDbOpenMode::Write)->erase();
    EXPECT_FALSE(layers()->has(u"layer1"));
    EXPECT_TRUE(layers()->has(upper));
    EXPECT_EQ(layers()->getAt(u"layer1"), PvDbObjectId());
    EXPECT_EQ(layers()->getAt(u"layer1", true), upper);

    const PvDbObjectId mixed = addLayer(u"Layer1");
    EXPECT_EQ(layers()->getAt(u"layer1"), mixed);
    EXPECT_EQ(layers()->getAt(u"layer1", true), mixed);
    EXPECT_EQ(layers()->indexOf(upper), 1);
    EXPECT_EQ(layers()->indexOf(mixed), 2);
    EXPECT_EQ(upper.safeOpenObject(PvDbOpenMode::Write, true)->erase(false), PvResult::DuplicateRecordName);
}

TEST_F(PvDbSymbolTableTest, AddChecksTheDatabaseThenTheClassThenTheName)
{
    const auto loose = pvCreate<PvDbLayerTable>();
    const auto linetype = pvCreate<PvDbLinetypeTableRecord>();
    linetype->setName(u"Dashed");
    const auto unnamed = pvCreate<PvDbLayerTableRecord>();
    const auto taken = pvCreate<PvDbLayerTableRecord>();
    taken->setName(u"WALLS");
    addLayer(u"Walls");
    const auto table = layers();

    const struct {
        const char* what;
        PvDbLayerTable* table;
        PvDbSymbolTableRecord* record;
        PvResult expected;
    } cases[] = {
        {"a table outside a database, a record of another table", loose.get(), linetype.get(), PvResult::NoDatabase},
        {"a record of another table", table.get(), linetype.get(), PvResult::NotThatKindOfClass},
        {"a record without a name", table.get(), unnamed.get(), PvResult::EmptyRecordName},
        {"a name that a live record has in another case", table.get(), taken.get(), PvResult::DuplicateRecordName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t count = c.table->items().size();
        EXPECT_EQ(errorOf([&] { c.table->add(c.record); }), c.expected);
        EXPECT_EQ(c.table->items().size(), count) << "the table is unchanged";
    }
}

TEST_F(PvDbSymbolTableTest, RenamingKeepsTheIndexInStep)
{
    const PvDbObjectId walls = addLayer(u"Walls");
    const PvDbObjectId doors = addLayer(u"Doors");
    const auto record = walls.safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    EXPECT_EQ(errorOf([&] { record->setName(u"DOORS"); }), PvResult::DuplicateRecordName);
    record->setName(u"WALLS");
    record->setName(u"Outer");
    EXPECT_EQ(layers()->getAt(u"outer"), walls);
    EXPECT_EQ(layers()->getAt(u"walls"), PvDbObjectId());
    EXPECT_EQ(layers()->getAt(u"doors"), doors);
    EXPECT_EQ(pvDbGetSymbolName(walls), u"Outer");
}

// The standard styles are found by name, where the database's own accessors take the first record of the table.
TEST(PvDbStandardStyles, AreFoundByNameAndTheDimensionStyleByTheDrawingsUnits)
{
    const RunningKernel kernel;
    RecordingHost host;
    for (const bool isMetric : {false, true}) {
        SCOPED_TRACE(isMetric ? "metric" : "imperial");
        const auto drawing = pvCreate<PvDbDatabase>(&host);
        drawing->initialize(isMetric);
        const PvDbObjectId dimStyle = pvDbStandardDimStyleId(*drawing);
        EXPECT_EQ(pvDbGetSymbolName(dimStyle), isMetric ? u"ISO-25" : u"Standard");
        const PvDbObjectId mlineStyle = pvDbStandardMLineStyleId(*drawing);
        EXPECT_TRUE(mlineStyle);
        EXPECT_EQ(mlineStyle, drawing->getMLStyleDictionaryId().safeOpenObject<PvDbDictionary>()->getAt(u"Standard"));

        const PvDbObjectId textStyle = pvDbStandardTextStyleId(*drawing);
        ASSERT_EQ(pvDbGetSymbolName(textStyle), u"Standard");
        textStyle.safeOpenObject<PvDbSymbolTableRecord>(PvDbOpenMode::Write)->setName(u"Plain");
        EXPECT_EQ(pvDbStandardTextStyleId(*drawing), PvDbObjectId()) << "no style of that name";
        EXPECT_EQ(drawing->getTextStyleStandardId(), textStyle) << "the first record, whatever its name";
        textStyle.safeOpenObject<PvDbSymbolTableRecord>(PvDbOpenMode::Write)->setName(u"Standard");
        EXPECT_EQ(pvDbStandardTextStyleId(*drawing), textStyle) << "looked up again";
    }
}

TEST(PvDbStandardStyles, AMultilineStyleDictionaryWithoutStylesIsAnInvalidDrawing)
{
    const RunningKernel kernel;
    RecordingHost host;
    const auto drawing = pvCreate<PvDbDatabase>(&host);
    drawing->initialize();
    {
        const auto styles = drawing->getMLStyleDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        for (const PvDbDictionary::Entry& entry : styles->entries(PvDbDictionary::Order::ByInsertion))
            styles->remove(entry.name);
    }
    EXPECT_EQ(errorOf([&] { pvDbStandardMLineStyleId(*drawing); }), PvResult::InvalidDrawing);
}

TEST_F(PvDbSymbolTableTest, WalksGoInOrderOfAdditionAndStepBackInFromTheEnds)
{
    for (const PvStringView name : {u"C", u"A", u"B"})
        addLayer(PvString(name));
    EXPECT_EQ(namesInWalk(true), (std::vector<PvString>{u"0", u"C", u"A", u"B"}));
    EXPECT_EQ(namesInWalk(false), (std::vector<PvString>{u"B", u"A", u"C", u"0"}));

    const auto table = layers(PvDbOpenMode::Read);
    auto walk = table->newIterator();
    for (int i = 0; i < 5; ++i)
        walk.step();
    EXPECT_TRUE(walk.done());
    walk.step(false);
    EXPECT_EQ(walk.getRecord()->getName(), u"A") << "a step back from beyond the end";
    walk.start(true);
    walk.step(false);
    walk.step(false);
    walk.step(true);
    EXPECT_EQ(walk.getRecord()->getName(), u"C") << "a step forward from before the start";
    EXPECT_EQ(errorOf([&] {
                  walk.start(false);
                  walk.step();
                  walk.getRecordId();
              }),
              PvResult::InvalidIndex);
}

TEST_F(PvDbSymbolTableTest, AuditRemovesRepeatedEntriesAndRenamesTheLaterOfTwoNames)
{
    const PvDbObjectId wall = addLayer(u"Wall");
    const PvDbObjectId other = addLayer(u"Other");
    other.safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write)->setNameInternal(u"WALL");
    layers()->appendLoaded(wall);

    CountingAudit audit(true);
    layers()->audit(audit);
    EXPECT_EQ(audit.numErrors(), 2);
    EXPECT_EQ(audit.numFixes(), 2);
    EXPECT_EQ(layers(PvDbOpenMode::Read)->items().back(), PvDbObjectId()) << "the repeated entry";
    EXPECT_EQ(pvDbGetSymbolName(wall), u"Wall");
    EXPECT_EQ(pvDbGetSymbolName(other), pvDbAuditGeneratedName(other));
    EXPECT_EQ(layers(PvDbOpenMode::Read)->getAt(pvDbAuditGeneratedName(other)), other);
}

TEST_F(PvDbSymbolTableTest, LayerZeroCannotBeRenamedOrErased)
{
    const auto zero = database->getLayerZeroId().safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    EXPECT_EQ(errorOf([&] { zero->setName(u"Base"); }), PvResult::InvalidInput);
    EXPECT_EQ(zero->erase(), PvResult::ObjectCantBeErased);
    EXPECT_FALSE(zero->isErased());
    const auto walls = addLayer(u"Walls").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    EXPECT_EQ(walls->erase(), PvResult::Ok);
}

TEST_F(PvDbSymbolTableTest, LayerDefaultsAndDefpoints)
{
    const auto layer = pvCreate<PvDbLayerTableRecord>();
    EXPECT_EQ(layer->lineweight(), PvLineWeight::ByDefault);
    EXPECT_EQ(layer->color().colorIndex(), PvCmEntityColor::kAciForeground);
    EXPECT_TRUE(layer->isPlottable());
    EXPECT_FALSE(layer->isOff());
    EXPECT_TRUE(layer->isInUse());
    layer->setName(u"DEFPOINTS");
    EXPECT_FALSE(layer->isPlottable());
    EXPECT_EQ(errorOf([&] { layer->setColor(PvCmColor(PvCmEntityColor::Method::ByLayer)); }), PvResult::InvalidInput);
}

// A true colour holds beside its index, which is only its approximation, in whichever order the two come.
TEST_F(PvDbSymbolTableTest, LayerColourIndexesFromDxfAreChecked)
{
    struct Case {
        std::string groups;
        PvCmEntityColor color;
        bool isOff;
        std::size_t warnings;
    };
    const PvCmEntityColor trueColor = PvCmEntityColor::fromRgb(0x0080FF);
    for (const Case& test :
         {Case{"62|-5", PvCmEntityColor::fromIndex(5), true, 0}, Case{"62|0", PvCmEntityColor::fromIndex(7), false, 1},
          Case{"62|300", PvCmEntityColor::fromIndex(7), false, 1}, Case{"62|1|420|33023", trueColor, false, 0},
          Case{"420|33023|62|1", trueColor, false, 0}, Case{"420|33023|62|-1", trueColor, true, 0},
          Case{"420|33023|62|0", trueColor, false, 1}}) {
        SCOPED_TRACE(test.groups);
        host.warnings.clear();
        const auto layer = addLayer(u"Coloured").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
        readDxf(*layer, "100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|Coloured|" + test.groups);
        EXPECT_EQ(layer->color().entityColor(), test.color);
        EXPECT_EQ(layer->isOff(), test.isOff);
        EXPECT_EQ(host.warnings.size(), test.warnings);
        layer->erase();
    }
}

TEST_F(PvDbSymbolTableTest, ALayerFindsItsLinetypeByNameInDxf)
{
    const PvDbObjectId dashed = addRecord(database->getLinetypeTableId(), u"Dashed");
    const auto layer = addLayer(u"Hidden").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    readDxf(*layer, "100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|Hidden|70|5|62|1|6|DASHED|370|50");
    EXPECT_EQ(layer->linetypeObjectId(), dashed);
    EXPECT_TRUE(layer->isFrozen());
    EXPECT_TRUE(layer->isLocked());
    EXPECT_EQ(layer->lineweight(), PvLineWeight::W050);
    EXPECT_EQ(layer->getName(), u"Hidden");
}

TEST_F(PvDbSymbolTableTest, LinetypesMapTheReservedNamesAndIndexes)
{
    const auto table = database->getLinetypeTableId().safeOpenObject<PvDbLinetypeTable>(PvDbOpenMode::Write);
    EXPECT_EQ(table->getAt(u"bylayer"), database->getLinetypeByLayerId());
    EXPECT_EQ(table->idAt(PvDbLinetypeTable::kByBlockIndex), database->getLinetypeByBlockId());
    EXPECT_EQ(table->indexOf(PvDbObjectId()), PvDbLinetypeTable::kByLayerIndex);
    EXPECT_EQ(table->indexOf(database->getLinetypeContinuousId()), 0);
    EXPECT_EQ(pvDbLinetypeIdAt(5, *database, database->getLinetypeContinuousId()), database->getLinetypeContinuousId());
    EXPECT_EQ(errorOf([&] { pvDbSymbolTableIndexOf(*table, database->getLayerZeroId()); }), PvResult::InvalidKey);

    const auto second = pvCreate<PvDbLinetypeTableRecord>();
    second->setName(u"ByBlock");
    EXPECT_EQ(errorOf([&] { table->add(second.get()); }), PvResult::DuplicateRecordName);
    EXPECT_EQ(table->recordIds().size(), 3u);
}

TEST_F(PvDbSymbolTableTest, AuditPutsTheReservedLinetypesBackInTheirPlaces)
{
    const auto rename = [](PvDbObjectId id, PvStringView name) {
        // As a file may name them.
        id.safeOpenObject<PvDbLinetypeTableRecord>(PvDbOpenMode::Write)
            ->setNameFromFile(PvString(name), DwgVersion::R2000);
    };
    const auto audit = [&](bool fix) {
        CountingAudit info(fix);
        database->getLinetypeTableId().safeOpenObject<PvDbLinetypeTable>(PvDbOpenMode::Write)->audit(info);
        return info.values;
    };
    const auto table = [&] { return database->getLinetypeTableId().safeOpenObject<PvDbLinetypeTable>(); };

    // Records in each other's slots change places.
    const PvDbObjectId byBlock = database->getLinetypeByBlockId();
    const PvDbObjectId byLayer = database->getLinetypeByLayerId();
    rename(byBlock, u"ByLayer");
    rename(byLayer, u"ByBlock");
    const std::vector<std::string> swapped = {"LineType ByBlock has invalid name \"ByLayer\"",
                                              "LineType ByLayer has invalid name \"ByBlock\""};
    EXPECT_EQ(audit(false), swapped);
    EXPECT_EQ(table()->byBlockId(), byBlock);
    EXPECT_EQ(audit(true), swapped);
    EXPECT_EQ(table()->byBlockId(), byLayer);
    EXPECT_EQ(table()->byLayerId(), byBlock);
    EXPECT_EQ(database->getLinetypeByBlockId(), byLayer);
    EXPECT_EQ(database->getLinetypeByLayerId(), byBlock);

    // A reserved record of another name becomes an ordinary linetype, and a new one takes its slot.
    rename(byLayer, u"Dashed");
    EXPECT_EQ(audit(true), std::vector<std::string>{"LineType ByBlock has invalid name \"Dashed\""});
    EXPECT_EQ(table()->getAt(u"Dashed"), byLayer);
    EXPECT_NE(table()->byBlockId(), byLayer);
    EXPECT_EQ(pvDbGetSymbolName(table()->byBlockId()), u"ByBlock");

    // An ordinary record of a reserved name leaves the list.
    rename(byLayer, u"ByLayer");
    EXPECT_EQ(audit(true), std::vector<std::string>{"LineType ByLayer placed in ordinary list"});
    EXPECT_FALSE(table()->getAt(u"Dashed"));
    EXPECT_EQ(table()->byLayerId(), byBlock);
    EXPECT_TRUE(audit(true).empty());
}

TEST_F(PvDbSymbolTableTest, TheSpacesAreReservedInTheBlockTable)
{
    const auto table = database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write);
    EXPECT_EQ(table->getAt(u"*model_space"), database->getModelSpaceId());
    EXPECT_EQ(table->getAt(u"$PAPER_SPACE"), database->getPaperSpaceId());
    EXPECT_TRUE(table->items().empty());
    const PvDbObjectId door = addRecord(database->getBlockTableId(), u"Door");
    std::vector<PvDbObjectId> walk;
    for (auto step = table->newIterator(); !step.done(); step.step())
        walk.push_back(step.getRecordId());
    EXPECT_EQ(walk, (std::vector{database->getModelSpaceId(), database->getPaperSpaceId(), door}));
}

TEST_F(PvDbSymbolTableTest, ADxfTableKeepsTheFirstOfTwoRecordsOfOneName)
{
    const auto read = [this](DwgVersion version, PvDbAuditInfo* audit = nullptr) {
        const auto table = pvCreate<PvDbLayerTable>();
        database->addPvDbObject(table.get());
        PvDbAsciiDxfFiler filer(dxfText("0|TABLE|2|LAYER|70|2|"
                                        "0|LAYER|5|A1|2|Dup|62|1|"
                                        "0|LAYER|5|A2|2|DUP|62|2|"
                                        "0|ENDTAB|0|EOF"));
        filer.setDatabase(database.get());
        filer.setVersion(version);
        filer.setAuditInfo(audit);
        filer.nextItem();
        table->dxfIn(filer);
        return table;
    };
    const auto later = read(DwgVersion::R2000);
    ASSERT_EQ(later->recordIds().size(), 1u);
    EXPECT_EQ(later->recordIds()[0].safeOpenObject<PvDbLayerTableRecord>()->colorIndex(), 1);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_TRUE(host.warnings[0].ends_with("Duplicate record name \"DUP\" - Ignored")) << host.warnings[0];

    const auto old = read(DwgVersion::R12);
    ASSERT_EQ(old->recordIds().size(), 1u);
    EXPECT_EQ(old->recordIds()[0].safeOpenObject<PvDbLayerTableRecord>()->colorIndex(), 2) << "the data is merged";

    // A recovery reports the record it leaves out as repaired, even when it is not asked to fix errors.
    CountingAudit recovery(false);
    const auto recovered = read(DwgVersion::R2000, &recovery);
    EXPECT_EQ(recovered->recordIds().size(), 1u);
    EXPECT_EQ(recovery.values, std::vector<std::string>{"Duplicate record name \"DUP\""});
    EXPECT_EQ(recovery.numErrors(), 1);
    EXPECT_EQ(recovery.numFixes(), 1);
    EXPECT_EQ(host.warnings.size(), 1u) << "and the host hears nothing";
}

} // namespace

namespace {

TEST_F(PvDbSymbolTableTest, WhatAnOldVersionCannotHoldOfALayerComesBackAfterLoading)
{
    const PvDbObjectId material = add();
    const auto layer = addLayer(u"Walls").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    PvCmColor moss = PvCmColor::fromRGB(10, 20, 30);
    moss.setNames(u"Moss");
    layer->setColor(moss);
    layer->setLineweight(PvLineWeight::W050);
    layer->setPlottable(false);
    layer->setMaterialId(material);
    layer->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});

    // What an R14 file keeps of the layer itself.
    layer->setColor(PvCmColor::fromIndex(1));
    layer->setLineweight(PvLineWeight::ByDefault);
    layer->setPlottable(true);
    layer->setMaterialId({});
    layer->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    layer->composeForLoad({PvDbFileType::Dwg, DwgVersion::R14});

    EXPECT_EQ(layer->color().entityColor(), moss.entityColor());
    EXPECT_EQ(layer->color().colorName(), u"Moss");
    EXPECT_EQ(layer->lineweight(), PvLineWeight::W050);
    EXPECT_FALSE(layer->isPlottable());
    EXPECT_EQ(layer->materialId(), material);
    EXPECT_FALSE(layer->extensionDictionary()) << "the round-trip record is gone once it is read";
}

TEST_F(PvDbSymbolTableTest, TheSystemsHiddenLayersChangeTheirNamesForOldVersionsAndBack)
{
    const auto lights = addLayer(u"*ADSK_SYSTEM_LIGHTS").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    lights->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});
    EXPECT_EQ(lights->getName(), u"ADSK_SYSTEM_LIGHTS");
    EXPECT_TRUE(lights->isFrozen() && lights->isLocked());

    lights->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    lights->composeForLoad({PvDbFileType::Dwg, DwgVersion::R2004});
    EXPECT_EQ(lights->getName(), u"*ADSK_SYSTEM_LIGHTS");
    EXPECT_FALSE(lights->isFrozen() || lights->isLocked());
    EXPECT_EQ(layers()->getAt(u"*ADSK_SYSTEM_LIGHTS"), lights->objectId());
}

} // namespace

namespace {

TEST_F(PvDbSymbolTableTest, LongNamesAreShortenedForR14AndRestoredAfterLoading)
{
    const PvString longName = u"A very long layer name of forty letters";
    const auto first = addLayer(longName).safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    const auto second = addLayer(longName + u"!").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    first->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    second->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_EQ(first->getName(), u"A_VERY_LONG_LAYER_NAME_OF_");
    EXPECT_EQ(second->getName(), u"A_VERY_LONG_LAYER_NAME_OF0") << "made unique with a counter";

    for (const auto& layer : {first, second}) {
        layer->objectId().stub()->set(PvDbStub::Flag::Composed, false);
        layer->composeForLoad({PvDbFileType::Dwg, DwgVersion::R14});
        EXPECT_FALSE(layer->extensionDictionary());
    }
    EXPECT_EQ(first->getName(), longName);
    EXPECT_EQ(second->getName(), longName + u"!");
    EXPECT_EQ(layers()->getAt(longName), first->objectId());

    // Letters that the drawing's code page (1252) holds stay letters; others become "_".
    const auto accented =
        addLayer(u"Câble électrique Ω façade nord-ouest").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    accented->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_EQ(accented->getName(), u"CÂBLE_ÉLECTRIQUE___FAÇADE_");
}

} // namespace

namespace {

TEST_F(PvDbSymbolTableTest, TheAcadApplicationIsMadeAndPutFirst)
{
    const auto table = database->getRegAppTableId().safeOpenObject<PvDbRegAppTable>(PvDbOpenMode::Write);
    const PvDbObjectId acad = database->getRegAppAcadId();
    EXPECT_EQ(acad.safeOpenObject(PvDbOpenMode::Write)->erase(), PvResult::ObjectCantBeErased);

    const PvDbObjectId survey = pvDbNewRegApp(*database, u"SURVEY");
    table->moveToFront(survey);
    CountingAudit looking(false);
    table->checkAcadRecord(&looking);
    EXPECT_EQ(looking.numErrors(), 1);
    EXPECT_EQ(looking.values, std::vector<std::string>{"RegApp ACAD has invalid index 1"});
    EXPECT_EQ(table->idAt(0), survey) << "an audit that does not fix changes nothing";

    table->checkAcadRecord();
    EXPECT_EQ(table->idAt(0), acad);
    EXPECT_EQ(pvDbNewRegApp(*database, u"survey"), survey);
}

} // namespace

namespace {

TEST_F(PvDbSymbolTableTest, AFileDropsTheNullEntriesAtTheEndOfATable)
{
    const PvDbObjectId a = addLayer(u"A");
    const PvDbObjectId b = addLayer(u"B");
    const auto written = pvCreate<PvDbLayerTable>();
    database->addPvDbObject(written.get());
    for (const PvDbObjectId id : {a, PvDbObjectId(), b, PvDbObjectId(), PvDbObjectId()})
        written->appendLoaded(id);

    const auto read = pvCreate<PvDbLayerTable>();
    database->addPvDbObject(read.get());
    copyThroughDwg(*written, *read, DwgVersion::R2000);
    EXPECT_EQ(std::vector(read->items().begin(), read->items().end()), (std::vector{a, PvDbObjectId(), b}));
    EXPECT_EQ(read->getAt(u"b"), b);
}

// Each weight keeps through the layer's DWG record; one without an index reads back as ByDefault, as it did.
TEST_F(PvDbSymbolTableTest, LayerLineweightsKeepThroughDwg)
{
    std::vector<std::pair<PvLineWeight, PvLineWeight>> cases = {
        {PvLineWeight::ByLayer, PvLineWeight::ByLayer},
        {PvLineWeight::ByBlock, PvLineWeight::ByBlock},
        {PvLineWeight::ByDefault, PvLineWeight::ByDefault},
        {PvLineWeight{33}, PvLineWeight::ByDefault},
    };
    for (const PvLineWeight weight : kStandardLineWeights)
        cases.emplace_back(weight, weight);
    const auto layer = addLayer(u"Weighted").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    layer->setLocked(true);
    for (const auto& [weight, readBack] : cases) {
        SCOPED_TRACE(static_cast<int>(weight));
        layer->setLineweight(weight);
        copyThroughDwg(*layer, *layer, DwgVersion::R2004);
        EXPECT_EQ(layer->lineweight(), readBack);
        EXPECT_TRUE(layer->isLocked());
        EXPECT_FALSE(layer->isFrozen());
    }
}

TEST_F(PvDbSymbolTableTest, ARecordThatClaimsAnExternalReferenceWithoutATraceOfOneIsIndependent)
{
    const auto layer = addLayer(u"Plain").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    layer->setFlags(0x10 | 0x20);
    copyThroughDwg(*layer, *layer, DwgVersion::R2004);
    EXPECT_FALSE(layer->isDependent());
    EXPECT_FALSE(layer->isResolved());

    const PvDbObjectId xref = addRecord(database->getBlockTableId(), u"Site");
    const auto dependent = addLayer(u"Site|Walls").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    dependent->setXrefBlockId(xref);
    copyThroughDwg(*dependent, *dependent, DwgVersion::R2004);
    EXPECT_TRUE(dependent->isDependent());
    EXPECT_EQ(dependent->xrefBlockId(), xref);
    EXPECT_FALSE(dependent->isErased()) << "the drawing keeps what its references bring";

    database->header().setVISRETAIN(false);
    copyThroughDwg(*dependent, *dependent, DwgVersion::R2004);
    EXPECT_TRUE(dependent->isErased()) << "unless it does not want it";
    EXPECT_FALSE(layers()->getAt(u"Site|Walls"));
}

} // namespace

namespace {

TEST_F(PvDbSymbolTableTest, ACloneInATableOfItsNameIsMangledOrMappedByThePolicy)
{
    const PvDbObjectId walls = addLayer(u"Walls");
    const struct {
        PvDbMergeStyle policy;
        PvStringView cloneName;
        bool isAdded;
    } cases[] = {
        {PvDbMergeStyle::MangleName, u"$0$Walls", true},
        {PvDbMergeStyle::Ignore, u"Walls", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.policy));
        PvDbIdMapping mapping({.source = database.get(), .duplicateRecordPolicy = test.policy});
        const auto table = layers();
        const PvDbObjectPtr clone = walls.openObject()->deepClone(mapping, table.get());
        PvDbIdMapPair pair = *mapping.lookup(walls);
        clone->appendToOwner(pair, *table, mapping);
        const auto layer = pvCast<PvDbLayerTableRecord>(clone);
        EXPECT_EQ(layer->getName(), test.cloneName);
        EXPECT_EQ(table->has(layer->objectId()), test.isAdded);
        EXPECT_EQ(mapping.valueOf(walls), test.isAdded ? layer->objectId() : walls);
    }
}

} // namespace

namespace {

TEST_F(PvDbSymbolTableTest, UsageDataMarksTheLayersThatEntitiesAreOn)
{
    const PvDbObjectId walls = addLayer(u"Walls");
    const PvDbObjectId unused = addLayer(u"Unused");
    const auto segment = segmentAt(0);
    segment->setLayer(walls);
    modelSpace()->appendEntity(segment);
    layers(PvDbOpenMode::Read)->generateUsageData();
    EXPECT_TRUE(walls.safeOpenObject<PvDbLayerTableRecord>()->isInUse());
    EXPECT_FALSE(unused.safeOpenObject<PvDbLayerTableRecord>()->isInUse());
    EXPECT_TRUE(database->getLayerZeroId().safeOpenObject<PvDbLayerTableRecord>()->isInUse());
}

TEST_F(PvDbSymbolTableTest, AViewportMayOverrideTheColourOfALayer)
{
    const PvDbObjectId viewport = add();
    const PvDbObjectId other = add();
    const auto layer = addLayer(u"Walls").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    const PvCmEntityColor red = PvCmColor::fromRGB(255, 0, 0).entityColor();
    PvResBufPtr chain = PvResBuf::create(102, PvStringView(u"{ADSK_LYR_COLOR_OVERRIDE"));
    chain->setNext(PvResBuf::create(335, viewport))
        ->setNext(PvResBuf::create(420, static_cast<std::int32_t>(red.color())));
    layer->createXrecord(u"ADSK_XREC_LAYER_COLOR_OVR")->setFromResBufChain(chain);

    bool isOverridden = false;
    EXPECT_EQ(layer->viewportColorOverride(viewport, &isOverridden).entityColor(), red);
    EXPECT_TRUE(isOverridden);
    EXPECT_EQ(layer->viewportColorOverride(other, &isOverridden).entityColor(), layer->color().entityColor());
    EXPECT_FALSE(isOverridden);
    EXPECT_EQ(layer->viewportLineweightOverride(viewport), layer->lineweight());
}

} // namespace

namespace {

/// The group 0 names and the 2 names of what the table writes to a DXF file of that version.
std::vector<std::string> writtenRecords(const PvDbSymbolTable& table, DwgVersion version)
{
    PvDbAsciiDxfFiler filer;
    filer.setDatabase(table.database());
    filer.setVersion(version);
    table.dxfOut(filer);
    // A file takes each object once; the next one starts afresh.
    for (PvDbStub* stub : table.database()->stubs().inHandleOrder())
        stub->set(PvDbStub::Flag::Visited, false);
    std::vector<std::string> names;
    const auto file = PvDbDxfFileFiler::open(std::string(filer.contents()) + "  0\nEOF\n");
    while (file->nextItem() == 0) {
        const std::string type = file->readString().toUtf8();
        if (type == "EOF")
            break;
        names.push_back(type + (file->findGroup(2) ? " " + file->readString().toUtf8() : std::string()));
        while (!file->atEndOfObject())
            file->nextItem();
    }
    return names;
}

TEST_F(PvDbSymbolTableTest, ADxfFileGetsTheRecordsAfterTheTableAndOldOnesLackTheReservedLinetypes)
{
    const auto table = database->getLinetypeTableId().safeOpenObject<PvDbLinetypeTable>();
    EXPECT_EQ(
        writtenRecords(*table, DwgVersion::R2000),
        (std::vector<std::string>{"TABLE LTYPE", "LTYPE ByBlock", "LTYPE ByLayer", "LTYPE Continuous", "ENDTAB"}));
    EXPECT_EQ(writtenRecords(*table, DwgVersion::R12),
              (std::vector<std::string>{"TABLE LTYPE", "LTYPE Continuous", "ENDTAB"}));
}

} // namespace

namespace {

TEST_F(PvDbSymbolTableTest, AuditRenamesABarredNameThatNoReferenceExplains)
{
    const PvDbObjectId orphan = addLayer(u"Site|Walls");
    CountingAudit audit(true);
    layers()->audit(audit);
    EXPECT_EQ(audit.values, std::vector<std::string>{"Non Xref-dependent record contains vertical bar."});
    EXPECT_EQ(pvDbGetSymbolName(orphan), pvDbAuditGeneratedName(orphan));

    addLayer(u"Lost|Doors")
        .safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write)
        ->setXrefBlockId(addRecord(database->getBlockTableId(), u"Lost"));
    CountingAudit second(true);
    layers()->audit(second);
    ASSERT_EQ(second.values.size(), 2u) << "a block that is no external reference, and then the bar";
    EXPECT_TRUE(second.values[0].starts_with("Is externally dependent on an Xref, but Xref BlockRecord"));
    EXPECT_FALSE(layers()->getAt(pvDbAuditGeneratedName(orphan)).isNull());
}

} // namespace

namespace {

TEST_F(PvDbSymbolTableTest, AnotherLayoutBlockBecomesTheActivePaperSpace)
{
    const auto table = database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write);
    const PvDbObjectId former = database->getPaperSpaceId();
    const PvDbObjectId second = addRecord(database->getBlockTableId(), u"*Paper_Space");
    EXPECT_EQ(pvDbGetSymbolName(second), u"*Paper_Space0") << "numbered by its place among the items";

    table->setActivePaperSpace(second);
    EXPECT_EQ(database->getPaperSpaceId(), second);
    EXPECT_EQ(pvDbGetSymbolName(second), u"*Paper_Space");
    EXPECT_EQ(std::vector(table->items().begin(), table->items().end()), std::vector{former});
    EXPECT_EQ(pvDbGetSymbolName(former), u"*Paper_Space0");
    EXPECT_EQ(table->getAt(u"*Paper_Space0"), former);
    EXPECT_EQ(errorOf([&] { table->setActivePaperSpace(database->getModelSpaceId()); }), PvResult::InvalidDrawing);
}

TEST_F(PvDbSymbolTableTest, AnonymousBlocksTakeANumberThatNoOtherHas)
{
    const PvDbObjectId first = addRecord(database->getBlockTableId(), u"*U");
    const PvDbObjectId second = addRecord(database->getBlockTableId(), u"*U");
    EXPECT_EQ(pvDbGetSymbolName(first), u"*U0");
    EXPECT_EQ(pvDbGetSymbolName(second), u"*U1");
    const auto table = database->getBlockTableId().safeOpenObject<PvDbBlockTable>();
    EXPECT_EQ(table->getAt(u"*u1"), second);
}

} // namespace

namespace {

TEST_F(PvDbSymbolTableTest, AnXrefWithLongDependentNamesLendsItsRecordsAShortPrefix)
{
    const PvDbObjectId site = addRecord(database->getBlockTableId(), u"SITEPLAN");
    const PvString longName = u"SITEPLAN|A layer name that is thirty-two characters";
    const auto dependent = addLayer(longName).safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    const auto shortOne = addLayer(u"SITEPLAN|Walls").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    dependent->setXrefBlockId(site);
    shortOne->setXrefBlockId(site);

    PvDbObjectIdArray blocks;
    pvDbCollectLongDependentNames(database->getLayerTableId(), blocks);
    pvDbCollectLongDependentNames(database->getLayerTableId(), blocks);
    EXPECT_EQ(blocks, PvDbObjectIdArray{site}) << "each block once";

    dependent->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_EQ(dependent->getName(), u"SITE|A_LAYER_NAME_THAT_IS_THIRT");

    site.stub()->set(PvDbStub::Flag::LongDependentNames, false);
    const auto other = addLayer(longName + u"!").safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    other->setXrefBlockId(site);
    other->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_EQ(other->getName(), u"SITEPLAN|A_LAYER_NAME_THAT_IS_T");

    // A prefix of 26 characters, the most that an xref block keeps, leaves 31 - 26 - 1 for the rest.
    const PvDbObjectId wing = addRecord(database->getBlockTableId(), u"THE_NORTH_WING_OF_THE_SITE_PLAN");
    const auto nested = addLayer(u"THE_NORTH_WING_OF_THE_SITE_PLAN|Walls and doors")
                            .safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    nested->setXrefBlockId(wing);
    nested->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_EQ(nested->getName(), u"THE_NORTH_WING_OF_THE_SITE|WALL");
    EXPECT_EQ(nested->getName().getLength(), 31);
}

} // namespace
