#include "kernel/gs/drawing/PvDbBaseProtocols.h"

#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/ExpectError.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

class BaseProtocols : public testing::Test
{
protected:
    BaseProtocols() { database->initialize(); }

    PvSmartPtr<PvDbLayerTableRecord> layer(PvStringView name, PvDbOpenMode mode = PvDbOpenMode::Read)
    {
        return database->getLayerTableId().safeOpenObject<PvDbSymbolTable>()->getAt<PvDbLayerTableRecord>(name, mode);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    const PvDbBaseDatabasePE& drawing = *PvDbBaseDatabasePE::of(*database);
};

TEST_F(BaseProtocols, AnObjectOfAnotherClassIsRefused)
{
    const auto layer0 = layer(u"0");
    const auto model = pvDbFindLayoutNamed(*database, u"Model").safeOpenObject<PvDbLayout>();
    EXPECT_PV_ERROR(drawing.codePage(*layer0), PvResult::NotThatKindOfClass);
    EXPECT_PV_ERROR(PvDbBaseLayerPE::of(*layer0)->name(model.get()), PvResult::NotThatKindOfClass);
    EXPECT_PV_ERROR(PvDbBaseLayoutPE::of(*model)->name(*database), PvResult::NotThatKindOfClass);
    EXPECT_PV_ERROR(drawing.reserved(), PvResult::NotImplementedYet);
    PvGiTextStyle style;
    EXPECT_PV_ERROR(drawing.textStyle(layer0->objectId().stub(), style), PvResult::NotThatKindOfClass);
    EXPECT_FALSE(drawing.textStyle(nullptr, style));
    EXPECT_TRUE(drawing.textStyle(database->getTextStyleStandardId().stub(), style));
    EXPECT_PV_ERROR(drawing.abortTransaction(*database), PvResult::NoActiveTransactions);
    // Each protocol answers only for its own class.
    EXPECT_EQ(PvDbBaseLayoutPE::of(*layer0), nullptr);
    EXPECT_EQ(PvDbBaseDatabasePE::of(*model), nullptr);
}

TEST_F(BaseProtocols, ALayerIsReadAndChangedAsItWasOpened)
{
    const PvDbBaseLayerPE& layers = *PvDbBaseLayerPE::of(*layer(u"0"));
    EXPECT_EQ(layers.name(nullptr), PvString());
    EXPECT_FALSE(layers.isOff(nullptr));
    EXPECT_FALSE(layers.isFrozen(nullptr));

    const auto layer0 = layer(u"0");
    layers.setIsOff(*layer0, true);
    EXPECT_FALSE(layer0->isWriteEnabled());
    EXPECT_TRUE(layers.isOff(layer0.get()));

    const auto writable = layer(u"0", PvDbOpenMode::Write);
    layers.setIsFrozen(*writable, true);
    EXPECT_TRUE(writable->isWriteEnabled());
    EXPECT_TRUE(layers.isFrozen(writable.get()));
    EXPECT_EQ(layers.name(writable.get()), u"0");
}

TEST_F(BaseProtocols, ALinetypeIsFilledFromItsRecordAndTellsItsKind)
{
    auto dashed = pvCreate<PvDbLinetypeTableRecord>();
    dashed->setName(u"DASHED");
    dashed->setNumDashes(2);
    dashed->setDashAt(0, 0.5);
    dashed->setDashAt(1, -0.25);
    dashed->setPatternLength(0.75);
    const PvDbObjectId dashedId =
        database->getLinetypeTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(dashed.get());
    dashed = nullptr;

    PvGiLinetype linetype;
    EXPECT_EQ(drawing.linetypeById(*database, dashedId.stub(), linetype), PvLinetypeKind::Own);
    ASSERT_EQ(linetype.dashes().size(), 2u);
    EXPECT_EQ(linetype.dashes()[1].length, -0.25);
    EXPECT_EQ(linetype.patternLength(), 0.75);

    // In model space the pattern is divided by the current annotation scale, 0.5 at 1:2.
    const auto half = pvCast<PvDbAnnotationScale>(pvDbAnnotationScales(*database).getContext(u"1:2"));
    ASSERT_TRUE(half);
    pvDbSetModelCannoscale(*database, half.get());
    drawing.linetypeById(*database, dashedId.stub(), linetype);
    EXPECT_EQ(linetype.dashes()[0].length, 1.0);
    EXPECT_EQ(linetype.patternLength(), 1.5);

    EXPECT_EQ(drawing.linetypeById(*database, database->getLinetypeByLayerId().stub(), linetype),
              PvLinetypeKind::ByLayer);
    EXPECT_EQ(linetype.patternLength(), 0.0);
    EXPECT_TRUE(linetype.dashes().empty());
    EXPECT_EQ(drawing.linetypeById(*database, database->getLinetypeByBlockId().stub(), linetype),
              PvLinetypeKind::ByBlock);
    EXPECT_EQ(drawing.linetypeById(*database, nullptr, linetype), std::nullopt);

    const auto layer0 = layer(u"0");
    EXPECT_TRUE(PvDbBaseLayerPE::of(*layer0)->linetype(*layer0, linetype));
    EXPECT_TRUE(linetype.dashes().empty());
}

/// Each operation gives what the database's own function gives, on a drawing that another program wrote.
TEST(BaseProtocolsOfARealDrawing, AnswerAsTheDatabaseDoes)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    RecordingHost host;
    const auto database = pvCreate<PvDbDatabase>(&host);
    const auto path = realDrawingsFolder() / "twins" / "circle-AC1021.dxf";
    pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    const PvDbBaseDatabasePE& drawing = *PvDbBaseDatabasePE::of(*database);
    const PvDbHeader& header = database->header();

    EXPECT_EQ(drawing.getFilename(*database), database->getFilename());
    EXPECT_EQ(drawing.codePage(*database), static_cast<int>(header.getDWGCODEPAGE()));
    EXPECT_EQ(drawing.insUnits(*database), static_cast<int>(header.getINSUNITS()));
    EXPECT_EQ(drawing.measurement(*database), static_cast<int>(header.getMEASUREMENT()));
    EXPECT_EQ(drawing.fingerprintGuid(*database), header.getFINGERPRINTGUID());
    EXPECT_EQ(drawing.versionGuid(*database), header.getVERSIONGUID());
    EXPECT_EQ(drawing.creationTime(*database), header.getTDCREATE());
    EXPECT_EQ(drawing.findLayoutIdNamed(*database, u"Model"), pvDbFindLayoutNamed(*database, u"Model").stub());
    EXPECT_EQ(drawing.findLayoutNamed(*database, u"No such layout"), nullptr);
    EXPECT_EQ(pvCast<PvDbLayout>(drawing.currentLayout(*database))->objectId(), pvDbCurrentLayoutId(*database));

    const auto model = drawing.modelLayout(*database);
    const PvDbBaseLayoutPE& layouts = *PvDbBaseLayoutPE::of(*model);
    EXPECT_TRUE(layouts.isModelLayout(*model));
    EXPECT_EQ(layouts.name(*model), u"Model");
    EXPECT_EQ(layouts.layoutIdOfBlock(*model), pvCast<PvDbLayout>(model)->objectId().stub());

    std::vector<std::string> layoutNames;
    const auto layoutWalk = drawing.newLayoutIterator(*database);
    for (; !layoutWalk->done(); layoutWalk->next()) {
        const auto layout = layoutWalk->object();
        layoutNames.push_back(layouts.name(*layout).toUtf8());
        EXPECT_EQ(layouts.isModelLayout(*layout), layoutNames.back() == "Model");
    }
    EXPECT_EQ(layoutNames.size(), pvDbCountLayouts(*database));

    const std::string paper = layoutNames.front() == "Model" ? layoutNames.back() : layoutNames.front();
    drawing.setCurrentLayout(*database, PvString::fromUtf8(paper));
    EXPECT_EQ(pvDbFindActiveLayout(*database), PvString::fromUtf8(paper));

    std::size_t layerCount = 0;
    const auto layerWalk = drawing.newLayerIterator(*database);
    for (; !layerWalk->done(); layerWalk->next()) {
        EXPECT_FALSE(PvDbBaseLayerPE::of(*layerWalk->object())->name(layerWalk->object().get()).isEmpty());
        ++layerCount;
    }
    std::size_t recordCount = 0;
    const auto table = database->getLayerTableId().safeOpenObject<PvDbSymbolTable>();
    for (PvDbSymbolTableIterator records(*table); !records.done(); records.step())
        ++recordCount;
    EXPECT_EQ(layerCount, recordCount);
    EXPECT_GT(layerCount, 0u);
}

} // namespace
