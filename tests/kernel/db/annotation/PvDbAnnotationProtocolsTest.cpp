#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbAnnotativeObjectPE.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbHatchScaleContextData.h"
#include "kernel/db/annotation/PvDbMLeaderObjectContextData.h"
#include "kernel/db/annotation/PvDbObjectContextPE.h"
#include "kernel/db/annotation/PvDbTextObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/mleaders/PvDbMLeader.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

using Groups = std::vector<std::string>;

const Groups kAnnotativeRecord = {"1001=AcadAnnotative", "1000=AnnotativeData", "1002={", "1070=1", "1070=1", "1002=}"};

struct AnnotationProtocols : testing::Test, TestDatabase {
    AnnotationProtocols()
    {
        database->initialize();
        pvDbLoadAnnotationScaleCollections(database->getScaleListDictionaryId(true));
    }

    PvDbAnnotationScalePtr scale(PvStringView name) const
    {
        return pvCast<PvDbAnnotationScale>(pvDbAnnotationScales(*database).getContext(name));
    }

    template <class T>
    PvSmartPtr<T> resident() const
    {
        auto object = pvCreate<T>();
        database->addPvDbObject(object.get());
        return object;
    }

    static const PvDbContextDataSubManager* scalesOf(const PvDbEntity& entity)
    {
        return entity.contextDataManager() ? entity.contextDataManager()->getSubManager(kAnnotationScalesCollection)
                                           : nullptr;
    }

    static Groups recordOf(const PvDbObject& object) { return groupsIn(object.xData(u"AcadAnnotative")); }
};

/// A context of a collection that no entity keeps data for.
class ForeignContext : public PvDbObjectContext
{
public:
    PvString name() const override { return u"other"; }
    void setName(PvStringView) override {}
    PvDbObjectId uniqueIdentifier() const override { return {}; }
    PvStringView collectionName() const override { return u"OTHER_COLLECTION"; }
};

} // namespace

// Setting a text's place

TEST_F(AnnotationProtocols, ATextKeepsItsPointInItsPlaneAndAScalesPointApartFromItsOwn)
{
    const auto text = resident<PvDbText>();
    text->setPosition({1, 2, 3}, nullptr);
    EXPECT_EQ(text->positionInPlane(), PvGePoint2d(1, 2));
    EXPECT_EQ(text->position().z, 3);

    const auto standard = pvCreate<PvDbTextObjectContextData>();
    standard->setIsDefaultContextData(true);
    const auto other = pvCreate<PvDbTextObjectContextData>();
    text->setPosition({4, 5, 6}, other.get());
    EXPECT_EQ(text->positionInPlane(), PvGePoint2d(1, 2)) << "a scale of its own";
    EXPECT_EQ(other->position(), PvGePoint2d(4, 5));
    EXPECT_EQ(text->position().z, 6) << "the elevation is shared";
    text->setPosition({7, 8, 0}, standard.get());
    EXPECT_EQ(text->positionInPlane(), PvGePoint2d(7, 8)) << "the default scale's values are the text's";
    EXPECT_EQ(standard->position(), PvGePoint2d(7, 8));

    other->setAlignmentPoint({9, 9});
    text->setAlignmentPoint({1, 1, 0});
    EXPECT_EQ(text->alignmentPoint(other.get()), PvGePoint3d(9, 9, 0));
    EXPECT_EQ(text->alignmentPoint(standard.get()), PvGePoint3d(1, 1, 0));
}

TEST_F(AnnotationProtocols, AnAttributeCarriesItsMultilineTextAlong)
{
    const auto mtext = pvCreate<PvDbMText>();
    const auto attribute = resident<PvDbAttribute>();
    attribute->setHeight(2.5);
    attribute->setVerticalMode(PvDbText::VerticalMode::Top);
    attribute->setAlignmentPoint({3, 4, 0});
    attribute->setPosition({10, 20, 0}, nullptr);
    EXPECT_EQ(attribute->positionInPlane(), PvGePoint2d(10, 20)) << "a single line: nothing more";

    attribute->setMultilineText(mtext);
    attribute->setPosition({10, 20, 0}, nullptr);
    EXPECT_EQ(mtext->location(), PvGePoint3d(3, 4, 0)) << "its own text goes to the alignment point";

    const auto data = pvCreate<PvDbMTextAttributeObjectContextData>();
    const auto embedded = pvCreate<PvDbMTextObjectContextData>();
    data->setMTextContextData(embedded);
    attribute->setPosition({10, 20, 0}, data.get());
    EXPECT_EQ(embedded->location(), PvGePoint3d(10, 22.5, 0)) << "a line's height above the insertion point";
    EXPECT_TRUE(embedded->isPlacedByAttribute());

    const auto single = pvCreate<PvDbTextObjectContextData>();
    EXPECT_PV_ERROR(attribute->setPosition({1, 1, 0}, single.get()), PvResult::NotThatKindOfClass);
    EXPECT_EQ(single->position(), PvGePoint2d(1, 1)) << "the single line is set first";
}

// Context protocol

TEST_F(AnnotationProtocols, TheFirstContextAttachedIsTheDefaultUntilItIsDetached)
{
    const auto text = resident<PvDbMText>();
    text->setWidth(10);
    const PvDbObjectContextPE& contexts = PvDbObjectContextPE::of(*text);
    EXPECT_FALSE(contexts.hasCollectionData(*text, kAnnotationScalesCollection));

    ASSERT_EQ(contexts.attachContext(*text, *scale(u"1:2")), PvResult::Ok);
    ASSERT_EQ(contexts.attachContext(*text, *scale(u"1:4")), PvResult::Ok);
    EXPECT_TRUE(contexts.holdsContext(*text, *scale(u"1:4")));
    EXPECT_FALSE(contexts.holdsContext(*text, *scale(u"1:8")));
    const PvDbObjectContextDataPtr first = contexts.defaultContextData(*text, kAnnotationScalesCollection);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->matchesContext(*scale(u"1:2")));
    const auto quarter = pvCast<PvDbMTextObjectContextData>(contexts.contextDataFor(*text, *scale(u"1:4")));
    ASSERT_TRUE(quarter);
    EXPECT_DOUBLE_EQ(quarter->width(), 40) << "the frame's sizes over the scale's factor";
    EXPECT_FALSE(quarter->isDefaultContextData());

    EXPECT_EQ(contexts.makeDefaultContext(*text, *scale(u"1:8")), PvResult::Ok);
    EXPECT_TRUE(contexts.defaultContextData(*text, kAnnotationScalesCollection)->matchesContext(*scale(u"1:2")));

    EXPECT_EQ(contexts.detachContext(*text, *scale(u"1:8")), PvResult::KeyNotFound);
    EXPECT_EQ(contexts.detachContext(*text, *scale(u"1:2")), PvResult::Ok);
    EXPECT_TRUE(contexts.defaultContextData(*text, kAnnotationScalesCollection)->matchesContext(*scale(u"1:4")));
    EXPECT_EQ(contexts.detachContext(*text, *scale(u"1:4")), PvResult::Ok);
    EXPECT_TRUE(contexts.hasCollectionData(*text, kAnnotationScalesCollection)) << "an empty collection counts";
    EXPECT_FALSE(contexts.defaultContextData(*text, kAnnotationScalesCollection));
}

TEST_F(AnnotationProtocols, EachFamilyMakesItsOwnKindOfData)
{
    const auto attribute = resident<PvDbAttribute>();
    attribute->setMultilineText(pvCreate<PvDbMText>());
    const PvDbObjectContextDataPtr made =
        PvDbObjectContextPE::of(*attribute).newContextData(*attribute, *scale(u"1:2"));
    const auto* data = pvCast<PvDbMTextAttributeObjectContextData>(made.get());
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->mtextContextData());
    EXPECT_TRUE(data->mtextContextData()->matchesContext(*scale(u"1:2")));

    const auto text = resident<PvDbText>();
    EXPECT_EQ(PvDbObjectContextPE::of(*text).newContextData(*text, *scale(u"1:2"))->rxClass(),
              PvDbTextObjectContextData::classDescriptor());

    const auto hatch = resident<PvDbHatch>();
    const PvDbObjectContextPE& hatches = PvDbObjectContextPE::of(*hatch);
    ForeignContext foreign;
    EXPECT_FALSE(hatches.newContextData(*hatch, foreign));
    EXPECT_EQ(hatches.attachContext(*hatch, foreign), PvResult::NotApplicable);
    EXPECT_FALSE(hatches.hasCollectionData(*hatch, foreign.collectionName())) << "no collection is made for it";
    EXPECT_TRUE(pvCast<PvDbHatchScaleContextData>(hatches.newContextData(*hatch, *scale(u"1:2"))));

    const auto line = resident<PvDbLine>();
    PvDbObjectContextInterface* lines = PvDbObjectContextInterface::castFrom(line.get());
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->attachContext(*line, *scale(u"1:2")), PvResult::NotApplicable);
    EXPECT_FALSE(lines->hasCollectionData(*line, kAnnotationScalesCollection));
    EXPECT_PV_ERROR(PvDbObjectContextPE::of(*line), PvResult::NotThatKindOfClass);
}

TEST_F(AnnotationProtocols, ABlockReferenceTakesItsAttributesAlong)
{
    const auto reference = resident<PvDbBlockReference>();
    const auto attribute = pvCreate<PvDbAttribute>();
    const PvDbObjectId attributeId = reference->appendAttribute(attribute.get());
    const PvDbObjectContextPE& contexts = PvDbObjectContextPE::of(*reference);
    ASSERT_EQ(contexts.attachContext(*reference, *scale(u"1:2")), PvResult::Ok);
    ASSERT_EQ(contexts.attachContext(*reference, *scale(u"1:4")), PvResult::Ok);
    const auto heldBy = [&] { return scalesOf(*attributeId.safeOpenObject<PvDbAttribute>()); };
    ASSERT_TRUE(heldBy());
    EXPECT_EQ(heldBy()->size(), 2u);

    EXPECT_EQ(contexts.makeDefaultContext(*reference, *scale(u"1:4")), PvResult::Ok);
    EXPECT_TRUE(heldBy()->getDefaultContextData()->matchesContext(*scale(u"1:4")));
    EXPECT_EQ(contexts.detachContext(*reference, *scale(u"1:2")), PvResult::Ok);
    EXPECT_EQ(heldBy()->size(), 1u);
}

// Annotative protocol

TEST_F(AnnotationProtocols, MakingAnEntityAnnotativeWritesTheFlagAndAttachesTheModelSpaceScale)
{
    const auto text = resident<PvDbMText>();
    const PvDbAnnotativeObjectPE* annotative = PvDbAnnotativeObjectPE::castFrom(text.get());
    ASSERT_EQ(annotative->makeAnnotative(*text, true), PvResult::Ok);
    EXPECT_EQ(recordOf(*text), kAnnotativeRecord);
    EXPECT_TRUE(pvDbFindSymbol(database->getRegAppTableId(), u"AcadAnnotative"));
    ASSERT_TRUE(scalesOf(*text));
    ASSERT_EQ(scalesOf(*text)->size(), 1u);
    EXPECT_TRUE(scalesOf(*text)->getDefaultContextData()->matchesContext(*pvDbModelCannoscale(*database)));
    EXPECT_TRUE(annotative->isAnnotative(*text));
    EXPECT_FALSE(annotative->annoAllVisible(*text)) << "the sixth item is the closing brace";

    ASSERT_EQ(annotative->setAnnoAllVisible(*text, true), PvResult::Ok);
    ASSERT_EQ(annotative->makeAnnotative(*text, true), PvResult::Ok);
    EXPECT_EQ(scalesOf(*text)->size(), 1u) << "a text with scales keeps them";
    ASSERT_EQ(annotative->makeAnnotative(*text, false), PvResult::Ok);
    EXPECT_EQ(recordOf(*text),
              (Groups{"1001=AcadAnnotative", "1000=AnnotativeData", "1002={", "1070=1", "1070=0", "1070=1", "1002=}"}))
        << "the flag to show at every scale stays";
    EXPECT_TRUE(scalesOf(*text)->isEmpty());
    EXPECT_FALSE(annotative->isAnnotative(*text));

    const auto lone = pvCreate<PvDbMText>();
    EXPECT_PV_ERROR(annotative->makeAnnotative(*lone, true), PvResult::NoDatabase);
    EXPECT_EQ(recordOf(*lone), kAnnotativeRecord) << "written before the scale is sought";
}

// A multileader keeps its flag in a field of its own, and its data per scale is its whole annotation context.
TEST_F(AnnotationProtocols, AMultileaderIsMadeAnnotativeThroughItsOwnFlag)
{
    const auto leader = resident<PvDbMLeader>();
    leader->annotContextForWrite().leaderRoots.emplace_back().leaderIndex = 4;
    const PvDbAnnotativeObjectPE* annotative = PvDbAnnotativeObjectPE::castFrom(leader.get());
    ASSERT_TRUE(pvCast<PvDbAnnotativeMLeaderPEImpl>(annotative));
    EXPECT_FALSE(annotative->isAnnotative(*leader));
    ASSERT_EQ(annotative->makeAnnotative(*leader, true), PvResult::Ok);
    EXPECT_TRUE(annotative->isAnnotative(*leader));
    EXPECT_TRUE(leader->properties().enableAnnotationScale);
    EXPECT_FALSE(leader->xData(u"AcadAnnotative"));
    ASSERT_TRUE(scalesOf(*leader));
    ASSERT_EQ(scalesOf(*leader)->size(), 1u);
    const auto data = pvCast<PvDbMLeaderObjectContextData>(scalesOf(*leader)->getDefaultContextData());
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->matchesContext(*pvDbModelCannoscale(*database)));
    ASSERT_EQ(data->context().leaderRoots.size(), 1u);
    EXPECT_EQ(data->context().leaderRoots[0].leaderIndex, 4);
    EXPECT_FALSE(data->isDBRO()) << "kept by the multileader, not yet saved";

    EXPECT_EQ(annotative->setAnnoAllVisible(*leader, true), PvResult::NotImplementedYet);
    EXPECT_FALSE(annotative->annoAllVisible(*leader));
    EXPECT_FALSE(pvCast<PvDbAnnotativeMLeaderPEImpl>(annotative)->reservedQuery(*leader));
    bool updated = true;
    EXPECT_EQ(annotative->reservedUpdate(*leader, updated), PvResult::NotImplementedYet);
    EXPECT_FALSE(updated);
    EXPECT_EQ(annotative->reservedReset(*leader), PvResult::NotImplementedYet);
    EXPECT_FALSE(leader->xData(u"AcadAnnotative"));

    ASSERT_EQ(annotative->makeAnnotative(*leader, false), PvResult::Ok);
    EXPECT_TRUE(scalesOf(*leader)->isEmpty());
    EXPECT_FALSE(annotative->isAnnotative(*leader));

    const auto lone = pvCreate<PvDbMLeader>();
    EXPECT_PV_ERROR(annotative->makeAnnotative(*lone, true), PvResult::NoDatabase);
}

TEST_F(AnnotationProtocols, AMultileadersDataCopiesItsContextAndFilesItInBothForms)
{
    const auto leader = resident<PvDbMLeader>();
    static_cast<MLContent_Text*>(leader->annotContextForWrite().setContentKind(CMLContent::Text))->contents = u"Exit";
    const PvDbObjectContextDataPtr made = PvDbObjectContextPE::of(*leader).newContextData(*leader, *scale(u"1:2"));
    const auto data = pvCast<PvDbMLeaderObjectContextData>(made);
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->context().textContent());
    EXPECT_EQ(data->context().textContent()->contents, u"Exit");
    database->addPvDbObject(data.get());

    struct Case {
        DwgVersion version;
        std::int16_t saveFidelity;
        bool hasBraces;
    };
    for (const Case test :
         {Case{DwgVersion::R2007, 1, true}, Case{DwgVersion::R2007, 0, false}, Case{DwgVersion::R2010, 1, false}}) {
        SCOPED_TRACE(static_cast<int>(test.version));
        host.setSAVEFIDELITY(test.saveFidelity);
        PvBagFiler bag(database.get());
        bag.setVersion(test.version);
        data->writeDxfFields(bag);
        const Groups groups = groupsIn(bag.head());
        const auto scaleGroup = std::find_if(groups.begin(), groups.end(),
                                             [](const std::string& group) { return group.starts_with("340="); });
        ASSERT_NE(scaleGroup, groups.end());
        EXPECT_EQ(*(scaleGroup + 1) == "300=CONTEXT_DATA{", test.hasBraces);
        EXPECT_EQ(groups.back() == "301=}", test.hasBraces);

        const auto read = pvCreate<PvDbMLeaderObjectContextData>();
        database->addPvDbObject(read.get());
        PvBagFiler back(database.get(), bag.head());
        back.setVersion(test.version);
        if (test.version <= DwgVersion::R2007 && !test.hasBraces)
            continue; // Older files always bring the braces.
        read->readDxfFields(back);
        ASSERT_TRUE(read->context().textContent());
        EXPECT_EQ(read->context().textContent()->contents, u"Exit");
    }
}

TEST_F(AnnotationProtocols, TheRecordIsRebuiltFromTheFirstItemThatDoesNotFit)
{
    pvDbNewRegApp(*database, u"AcadAnnotative");
    const auto text = resident<PvDbText>();
    const PvDbAnnotativeObjectPE* annotative = PvDbAnnotativeObjectPE::castFrom(text.get());
    ASSERT_EQ(annotative->setAnnoAllVisible(*text, true), PvResult::Ok);
    EXPECT_EQ(recordOf(*text),
              (Groups{"1001=AcadAnnotative", "1000=AnnotativeData", "1002={", "1070=1", "1070=1", "1070=1", "1002=}"}));
    EXPECT_TRUE(annotative->annoAllVisible(*text));

    PvResBufChain broken;
    broken.append(1001, u"AcadAnnotative").append(1000, u"Other").append(1070, 1).append(1070, 1).append(1070, 1);
    text->setXData(broken.head());
    EXPECT_FALSE(annotative->annoAllVisible(*text)) << "five items: no sixth";
    pvDbWriteAnnotativeXData(*text, true);
    EXPECT_EQ(recordOf(*text), kAnnotativeRecord);
}

TEST_F(AnnotationProtocols, StylesKeepTheFlagAloneAndBlockReferencesFollowTheirBlock)
{
    const auto style = pvCreate<PvDbTextStyleTableRecord>();
    style->setName(u"Notes");
    database->getTextStyleTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(style.get());
    const PvDbAnnotativeObjectPE* styles = PvDbAnnotativeObjectPE::castFrom(style.get());
    ASSERT_EQ(styles->makeAnnotative(*style, true), PvResult::Ok);
    EXPECT_EQ(recordOf(*style), kAnnotativeRecord);
    EXPECT_TRUE(styles->isAnnotative(*style));

    const auto reference = resident<PvDbBlockReference>();
    const PvDbAnnotativeObjectPE* references = PvDbAnnotativeObjectPE::castFrom(reference.get());
    EXPECT_EQ(references->makeAnnotative(*reference, true), PvResult::Ok);
    EXPECT_FALSE(reference->xData(u"AcadAnnotative"));
    EXPECT_FALSE(references->isAnnotative(*reference)) << "its block is not";

    bool updated = true;
    EXPECT_EQ(references->reservedUpdate(*reference, updated), PvResult::NotImplementedYet);
    EXPECT_FALSE(updated);
    const auto line = resident<PvDbLine>();
    EXPECT_PV_ERROR(PvDbAnnotativeObjectPE::castFrom(line.get()), PvResult::NotThatKindOfClass);
    const auto leaderStyle = resident<PvDbMLeaderStyle>();
    EXPECT_PV_ERROR(PvDbAnnotativeObjectPE::castFrom(leaderStyle.get()), PvResult::NotThatKindOfClass);
    EXPECT_FALSE(PvDbAnnotativeObjectPE::castFrom(nullptr));
}

TEST_F(AnnotationProtocols, AMultilineTextGivesAndTakesTheValuesOfTheCurrentScale)
{
    const auto text = resident<PvDbMText>();
    text->setContents(u"Note");
    text->setTextHeight(2);
    text->setLocation({1, 1, 0});
    text->setWidth(10);
    pvDbSetCannoscale(*database, *scale(u"1:1"));
    ASSERT_EQ(PvDbAnnotativeObjectPE::castFrom(text.get())->makeAnnotative(*text, true), PvResult::Ok);
    ASSERT_EQ(PvDbObjectContextPE::of(*text).attachContext(*text, *scale(u"1:2")), PvResult::Ok);
    const double ownHeight = text->actualHeight();

    pvDbSetCannoscale(*database, *scale(u"1:2"));
    EXPECT_EQ(text->textHeight(), 4) << "twice as high at half the scale";
    EXPECT_EQ(text->width(), 20);
    EXPECT_NEAR(text->actualHeight(), 2 * ownHeight, 1e-9);
    text->setLocation({5, 5, 0});
    text->setTextHeight(6);
    EXPECT_EQ(text->location(), PvGePoint3d(5, 5, 0));
    EXPECT_EQ(text->textHeight(), 6);

    pvDbSetCannoscale(*database, *scale(u"1:1"));
    EXPECT_EQ(text->location(), PvGePoint3d(1, 1, 0)) << "the default scale keeps the text's own";
    EXPECT_EQ(text->textHeight(), 3) << "one height, shown at each scale's size";
    text->setWidth(12);
    EXPECT_EQ(text->width(), 12);
    pvDbSetCannoscale(*database, *scale(u"1:2"));
    EXPECT_EQ(text->width(), 20);
}
