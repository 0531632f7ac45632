#include "kernel/db/cloning/PvDbScaleMerge.h"

#include "kernel/db/cloning/PvDbCloneObjects.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using Mode = PvDbOpenMode;

struct Scale {
    const char* name;
    double drawingUnits;
};

class PvDbScaleMergeTest : public testing::Test
{
protected:
    PvDbScaleMergeTest()
    {
        for (PvDbDatabase* drawing : {source.get(), destination.get()}) {
            drawing->initialize();
            drawing->getScaleListDictionaryId().safeOpenObject<PvDbDictionary>(Mode::Write)->clear();
        }
    }

    static PvDbObjectId addScale(PvDbDatabase& drawing, const Scale& scale)
    {
        const auto object = pvCreate<PvDbScale>();
        object->setScaleName(PvString::fromUtf8(scale.name));
        object->setPaperUnits(1);
        object->setDrawingUnits(scale.drawingUnits);
        return drawing.getScaleListDictionaryId()
            .safeOpenObject<PvDbDictionary>(Mode::Write)
            ->setAt(u"*A", object.get());
    }

    /// Clones the scale of the source into the destination's list; answers the scale that stands for it.
    PvDbObjectId merge(PvDbObjectId scale, bool xrefNaming, PvDbMergeStyle policy = PvDbMergeStyle::Ignore)
    {
        PvDbIdMapping mapping({.destination = destination.get(),
                               .auxiliaryId = xrefNaming ? destination->getModelSpaceId() : PvDbObjectId()});
        const PvDbObjectId ids[] = {scale};
        pvDbWriteBlockCloneObjects(*source, ids, destination->getScaleListDictionaryId(), mapping, policy);
        return mapping.valueOf(scale);
    }

    std::vector<std::string> scaleNames() const
    {
        std::vector<std::string> names;
        const auto list = destination->getScaleListDictionaryId().safeOpenObject<PvDbDictionary>();
        for (const auto& entry : list->entries(PvDbDictionary::Order::ByInsertion))
            names.push_back(entry.id.safeOpenObject<PvDbScale>()->scaleName().toUtf8());
        return names;
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr source = pvCreate<PvDbDatabase>(&host);
    PvDbDatabasePtr destination = pvCreate<PvDbDatabase>(&host);
};

TEST_F(PvDbScaleMergeTest, AClonedScaleTakesTheFirstFreeNumberedNameOrAnEqualScaleOfTheList)
{
    struct Case {
        const char* what;
        std::vector<Scale> existing;
        Scale cloned;
        bool xrefNaming;
        const char* joinsAs; ///< Null when an existing scale stands for the clone.
        int standsIn = -1;   ///< The index of that scale.
    };
    const Case cases[] = {
        {"equal units", {{"1:2", 2}}, {"1:2", 2}, false, nullptr, 0},
        {"a free name", {{"1:2", 2}}, {"1:5", 5}, false, "1:5"},
        {"counted", {{"1:2", 2}, {"1:2_1", 3}}, {"1:2", 4}, false, "1:2_2"},
        {"counted to an equal scale", {{"1:2", 2}, {"1:2_1", 4}}, {"1:2", 4}, false, nullptr, 1},
        {"a reference's", {{"1:2", 2}}, {"1:2", 4}, true, "1:2_XREF"},
        {"a reference's, counted", {{"1:2", 2}, {"1:2_XREF", 3}}, {"1:2", 4}, true, "1:2_XREF(2)"},
        {"named as a reference's", {{"1:2_XREF", 3}}, {"1:2_XREF", 4}, true, "1:2_XREF(2)"},
        {"numbered already", {{"1:2_XREF(2)", 3}}, {"1:2_XREF(2)", 4}, true, "1:2_XREF(3)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        destination->getScaleListDictionaryId().safeOpenObject<PvDbDictionary>(Mode::Write)->clear();
        std::vector<PvDbObjectId> existing;
        std::vector<std::string> expected;
        for (const Scale& scale : test.existing) {
            existing.push_back(addScale(*destination, scale));
            expected.push_back(scale.name);
        }
        const PvDbObjectId clone = merge(addScale(*source, test.cloned), test.xrefNaming);
        if (test.joinsAs) {
            expected.push_back(test.joinsAs);
            EXPECT_EQ(clone.safeOpenObject<PvDbScale>()->scaleName().toUtf8(), test.joinsAs);
        } else {
            EXPECT_EQ(clone, existing.at(test.standsIn));
        }
        EXPECT_EQ(scaleNames(), expected);
    }
}

TEST_F(PvDbScaleMergeTest, UnderPolicyReplaceTheCloneTakesTheIdOfTheEqualScale)
{
    const PvDbObjectId existing = addScale(*destination, {"1:2", 2});
    const PvDbObjectId sourceScale = addScale(*source, {"1:2", 2});
    const auto original = existing.safeOpenObject<PvDbScale>();

    EXPECT_EQ(merge(sourceScale, false, PvDbMergeStyle::Replace), existing);
    EXPECT_NE(existing.safeOpenObject<PvDbScale>().get(), original.get());
    EXPECT_EQ(scaleNames(), std::vector<std::string>{"1:2"});
}

} // namespace
