#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/cloning/PvDbCloneObjects.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/runtime/PvError.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

using Mode = PvDbOpenMode;

struct Scale {
    const char* name;
    double drawingUnits;
};

/// How a clone arrives: by which cloning, and whether an external reference brings it.
struct Cloning {
    PvDbCloneContext context = PvDbCloneContext::Objects;
    bool fromReference = false;
    PvDbMergeStyle policy = PvDbMergeStyle::Ignore;
};

class PvDbScaleCloningTest : public testing::Test
{
protected:
    PvDbScaleCloningTest()
    {
        for (PvDbDatabase* drawing : {source.get(), destination.get()}) {
            drawing->initialize();
            scaleList(*drawing)->clear();
        }
    }

    static PvDbDictionaryPtr scaleList(PvDbDatabase& drawing)
    {
        return drawing.getScaleListDictionaryId().safeOpenObject<PvDbDictionary>(Mode::Write);
    }

    static PvDbObjectId addScale(PvDbDatabase& drawing, const Scale& scale)
    {
        const auto object = pvCreate<PvDbScale>();
        object->setScaleName(PvString::fromUtf8(scale.name));
        object->setPaperUnits(1);
        object->setDrawingUnits(scale.drawingUnits);
        return scaleList(drawing)->setAt(u"*A", object.get());
    }

    /// Clones the scale of the source into the destination's list; answers the scale that stands for it.
    PvDbObjectId clone(PvDbObjectId scale, const Cloning& how = {})
    {
        PvDbIdMapping mapping({.destination = destination.get(),
                               .context = how.context,
                               .auxiliaryId = how.fromReference ? destination->getModelSpaceId() : PvDbObjectId()});
        const PvDbObjectId ids[] = {scale};
        pvDbWriteBlockCloneObjects(*source, ids, destination->getScaleListDictionaryId(), mapping, how.policy);
        return mapping.valueOf(scale);
    }

    std::vector<std::string> scaleNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : scaleList(*destination)->entries(PvDbDictionary::Order::ByInsertion))
            names.push_back(entry.id.safeOpenObject<PvDbScale>()->scaleName().toUtf8());
        return names;
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr source = pvCreate<PvDbDatabase>(&host);
    PvDbDatabasePtr destination = pvCreate<PvDbDatabase>(&host);
};

TEST_F(PvDbScaleCloningTest, AClonedScaleJoinsUnderAFreeNameOrAnEqualScaleStandsForIt)
{
    constexpr Cloning kExplodingReference{.context = PvDbCloneContext::Explode, .fromReference = true};
    constexpr Cloning kBindingReference{.context = PvDbCloneContext::XrefMerge, .fromReference = true};
    struct Case {
        const char* what;
        std::vector<Scale> existing;
        Scale cloned;
        Cloning how;
        const char* joinsAs; ///< Null when an existing scale stands for the clone.
        int standsIn = -1;   ///< The index of that scale.
    };
    const Case cases[] = {
        {"equal units", {{"1:2", 2}}, {"1:2", 2}, {}, nullptr, 0},
        {"a free name", {{"1:2", 2}}, {"1:4", 4}, {}, "1:4_XREF"},
        {"a free name, the reference's form equal", {{"1:4_XREF", 4}}, {"1:4", 4}, {}, nullptr, 0},
        {"a free name, the reference's form taken", {{"1:4_XREF", 3}}, {"1:4", 4}, {}, "1:4_XREF(2)"},
        {"taken", {{"1:2", 2}}, {"1:2", 4}, {}, "1:2(2)"},
        {"taken twice", {{"1:2", 2}, {"1:2(2)", 3}}, {"1:2", 4}, {}, "1:2(3)"},
        {"numbered to an equal scale", {{"1:2", 2}, {"1:2(2)", 4}}, {"1:2", 4}, {}, nullptr, 1},
        {"numbered on the given name", {{"1:2(2)", 3}}, {"1:2(2)", 4}, {}, "1:2(2)(2)"},
        {"taken, by a reference", {{"1:2", 2}}, {"1:2", 4}, kExplodingReference, "1:2_XREF"},
        {"taken, by a binding", {{"1:2", 2}}, {"1:2", 4}, kBindingReference, "1:2(2)"},
        {"taken, in the reference's form", {{"1:2_XREF", 3}}, {"1:2_XREF", 4}, kExplodingReference, "1:2_XREF(2)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        scaleList(*destination)->clear();
        std::vector<PvDbObjectId> existing;
        std::vector<std::string> expected;
        for (const Scale& scale : test.existing) {
            existing.push_back(addScale(*destination, scale));
            expected.push_back(scale.name);
        }
        const PvDbObjectId arrived = clone(addScale(*source, test.cloned), test.how);
        if (test.joinsAs) {
            expected.push_back(test.joinsAs);
            EXPECT_EQ(arrived.safeOpenObject<PvDbScale>()->scaleName().toUtf8(), test.joinsAs);
            // The drawing's annotation scales have it too.
            EXPECT_TRUE(pvDbAnnotationScales(*destination).hasContext(PvString::fromUtf8(test.joinsAs)));
        } else {
            EXPECT_EQ(arrived, existing.at(test.standsIn));
        }
        EXPECT_EQ(scaleNames(), expected);
    }
}

TEST_F(PvDbScaleCloningTest, ASecondCloneOfTheSameScaleMapsOntoTheFirst)
{
    const PvDbObjectId sourceScale = addScale(*source, {"1:2", 2});
    const PvDbObjectId first = clone(sourceScale);
    EXPECT_EQ(first.safeOpenObject<PvDbScale>()->scaleName(), u"1:2_XREF");
    EXPECT_EQ(clone(sourceScale), first);
    EXPECT_EQ(scaleNames(), std::vector<std::string>{"1:2_XREF"});
}

TEST_F(PvDbScaleCloningTest, UnderPolicyReplaceTheCloneTakesTheIdAndNameOfTheEqualScale)
{
    const PvDbObjectId taken = addScale(*destination, {"1:2", 2});
    const PvDbObjectId existing = addScale(*destination, {"1:2(2)", 4});
    const auto original = existing.safeOpenObject<PvDbScale>();

    EXPECT_EQ(clone(addScale(*source, {"1:2", 4}), {.policy = PvDbMergeStyle::Replace}), existing);
    const auto replacement = existing.safeOpenObject<PvDbScale>();
    EXPECT_NE(replacement.get(), original.get());
    EXPECT_EQ(replacement->scaleName(), u"1:2(2)");
    EXPECT_EQ(scaleNames(), (std::vector<std::string>{"1:2", "1:2(2)"}));
    EXPECT_TRUE(taken.openObject());
}

TEST_F(PvDbScaleCloningTest, TheSearchNamesTheFirstEqualScaleOnTheWayAndRefusesEntriesThatAreNoScales)
{
    addScale(*destination, {"1:2", 3});
    const PvDbObjectId equal = addScale(*destination, {"1:2(2)", 4});
    addScale(*destination, {"1:2(3)", 4});
    const auto placed = pvCreate<PvDbScale>();
    placed->setDrawingUnits(4 + 1e-11);

    const PvDbUniqueScaleName found = pvDbFindUniqueScaleName(u"1:2", *scaleList(*destination), *placed);
    EXPECT_TRUE(found.isTaken);
    EXPECT_EQ(found.name, u"1:2(4)");
    EXPECT_EQ(found.equalScale, equal);
    // Names compare case and all.
    EXPECT_FALSE(pvDbFindUniqueScaleName(u"1:2(2", *scaleList(*destination), *placed).isTaken);

    scaleList(*destination)->setAt(u"Other", pvCreate<PvDbXrecord>());
    EXPECT_PV_ERROR(pvDbFindUniqueScaleName(u"1:5", *scaleList(*destination), *placed), PvResult::NotThatKindOfClass);
}

TEST_F(PvDbScaleCloningTest, AScaleJoinsOnlyADictionary)
{
    const auto scale = pvCreate<PvDbScale>();
    const auto notADictionary = pvCreate<PvDbXrecord>();
    PvDbIdMapping mapping({.destination = destination.get()});
    PvDbIdMapPair pair;
    EXPECT_PV_ERROR(scale->appendToOwner(pair, *notADictionary, mapping), PvResult::InvalidOwnerObject);
}

} // namespace
