#include "kernel/db/cloning/PvDbGraph.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/cloning/PvDbXrefGraph.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

/// A graph of nodes named by letters, with the edges given as pairs of letters.
struct LetterGraph {
    explicit LetterGraph(std::string_view edges, std::string_view letters = "ABCD")
    {
        for (std::size_t index = 0; index < letters.size(); ++index)
            graph.appendNode(pvCreate<PvDbGraphNode>());
        for (std::size_t at = 0; at + 1 < edges.size(); at += 3)
            node(edges[at]).linkTo(node(edges[at + 1]));
    }

    PvDbGraphNode& node(char letter) const { return graph.nodeAt(static_cast<std::size_t>(letter - 'A')); }
    bool onCycle(char letter) const
    {
        return !node(letter).cycleTargets().empty() && !node(letter).cycleSources().empty();
    }

    mutable PvDbGraph graph;
};

TEST(PvDbGraphTest, TheSearchFindsTheNodesOnCyclesAndNoOthers)
{
    struct Case {
        const char* edges;
        bool hasCycle;
        const char* onCycle;
    };
    const Case cases[] = {
        {"", false, ""},   {"AB BC CD", false, ""},  {"AB BC CA DA", true, "ABC"}, {"AB BA CD DC", true, "ABCD"},
        {"AA", true, "A"}, {"AB BC CB", true, "BC"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.edges);
        LetterGraph letters(test.edges);
        EXPECT_EQ(letters.graph.computeCycles(&letters.node('D')), test.hasCycle);
        for (const char letter : std::string_view("ABCD"))
            EXPECT_EQ(letters.onCycle(letter), (std::string_view(test.onCycle).find(letter) != std::string_view::npos))
                << letter;
    }
}

TEST(PvDbGraphTest, EdgesAreKeptOnceAndChangesMakeTheSearchRunAgain)
{
    LetterGraph letters("AB BC CA AB");
    EXPECT_EQ(letters.node('A').targets().size(), 1U);
    EXPECT_TRUE(letters.node('B').has(PvDbGraphNode::Flag::RootTarget));
    EXPECT_TRUE(letters.graph.computeCycles());

    letters.graph.removeNode(&letters.node('C'));
    EXPECT_FALSE(letters.graph.computeCycles());
    letters.node('B').linkTo(letters.node('A'));
    EXPECT_TRUE(letters.graph.computeCycles());
}

TEST(PvDbGraphTest, NodesOfAnotherGraphOrNoneAreRefused)
{
    LetterGraph one(""), other("");
    EXPECT_EQ(errorOf([&] { one.graph.connect(&one.node('A'), &other.node('A')); }), PvResult::InvalidOwnerObject);
    EXPECT_EQ(errorOf([&] { one.graph.connect(nullptr, &one.node('A')); }), PvResult::NullObjectPointer);
    EXPECT_EQ(errorOf([&] { one.graph.removeNode(&other.node('B')); }), PvResult::InvalidOwnerObject);
}

/// A host whose external-reference blocks are made by name, inserted or not.
class XrefGraphTest : public testing::Test, public TestDrawing
{
protected:
    static constexpr std::uint8_t kXref = 0x04;
    static constexpr std::uint8_t kReferenced = 0x40;

    PvDbBlockTableRecordPtr xref(const PvString& name, std::uint8_t flags = kXref)
    {
        const auto block = addBlock(name);
        block->setFlags(flags);
        return block;
    }
    void insertErased(const PvDbBlockTableRecord& block)
    {
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->setBlockTableRecord(block.objectId());
        modelSpace()->appendEntity(reference);
        ASSERT_EQ(reference->erase(), PvResult::Ok);
    }
    void insert(const PvDbBlockTableRecord& block)
    {
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->setBlockTableRecord(block.objectId());
        modelSpace()->appendEntity(reference);
    }
    bool rootLinks(const PvDbXrefGraph& graph, const PvDbBlockTableRecord& block) const
    {
        const auto targets = graph.root()->targets();
        return std::ranges::find(targets, graph.nodeForBlockRecord(block.objectId())) != targets.end();
    }
    static bool isReferenced(PvDbObjectId id) { return id.safeOpenObject<PvDbBlockTableRecord>()->isReferenced(); }

    PvDbXrefGraph graph;
};

// Both node classes are known by name while the kernel runs; a graph of references makes its nodes through them.
TEST_F(XrefGraphTest, NodesAreMadeThroughTheirRegisteredClass)
{
    const PvRxClass* node = pvClassDictionary().getAt(u"PvDbGraphNode");
    const PvRxClass* xrefNode = pvClassDictionary().getAt(u"PvDbXrefGraphNode");
    ASSERT_EQ(node, PvDbGraphNode::classDescriptor());
    ASSERT_EQ(xrefNode, PvDbXrefGraphNode::classDescriptor());
    EXPECT_EQ(node->parent(), PvRxObject::classDescriptor());
    EXPECT_EQ(xrefNode->parent(), node);
    EXPECT_TRUE(pvCast<PvDbXrefGraphNode>(pvCreateObjectByName(u"PvDbXrefGraphNode")));
    EXPECT_TRUE(PvDbXrefGraphNode::createObject());

    pvClassDictionary().remove(xrefNode);
    EXPECT_EQ(errorOf([] { PvDbXrefGraphNode::createObject(); }), PvResult::NotInitializedYet);
    EXPECT_EQ(errorOf([&] { PvDbXrefGraph::buildFromDatabase(*database, graph); }), PvResult::NotInitializedYet);
    pvClassDictionary().add(xrefNode);
}

TEST_F(XrefGraphTest, ADrawingWithoutReferencesIsTheRootAlone)
{
    addBlock(u"Door");
    PvDbXrefGraph::buildFromDatabase(*database, graph);
    ASSERT_EQ(graph.nodeCount(), 1u);
    EXPECT_EQ(graph.root()->database, database.get());
    EXPECT_FALSE(graph.root()->recordId);
    EXPECT_FALSE(graph.computeCycles());
}

// Erased insertions leave a reference listed: one that is not resolved stays part of the drawing, a resolved one
// does not, and neither is referenced any more.
TEST_F(XrefGraphTest, TheRootLinksAReferenceWithOnlyErasedInsertionsUnlessItIsResolved)
{
    TestDrawing other;
    const auto lost = xref(u"LOST");
    const auto loaded = xref(u"LOADED");
    loaded->setXrefDatabase(other.database.get());
    const auto inserted = xref(u"INSERTED");
    const auto never = xref(u"NEVER", kXref | kReferenced);
    insertErased(*lost);
    insertErased(*loaded);
    insert(*inserted);

    PvDbXrefGraph::buildFromDatabase(*database, graph);
    EXPECT_EQ(graph.nodeCount(), 5u);
    EXPECT_TRUE(rootLinks(graph, *lost));
    EXPECT_FALSE(rootLinks(graph, *loaded));
    EXPECT_TRUE(rootLinks(graph, *inserted));
    EXPECT_FALSE(rootLinks(graph, *never)) << "a reference without insertions gets no edge";
    EXPECT_FALSE(isReferenced(lost->objectId()));
    EXPECT_TRUE(isReferenced(inserted->objectId()));
    EXPECT_FALSE(isReferenced(never->objectId())) << "the flag that the file gave is brought up to date";
    EXPECT_EQ(graph.nodeForBlockRecord(never->objectId())->status, PvDbXrefStatus::Unreferenced);
    EXPECT_EQ(graph.nodeForBlockRecord(inserted->objectId())->status, PvDbXrefStatus::Unresolved);
    loaded->setXrefDatabase(nullptr);
}

// PLAN is inserted and nests GRID, which nests PLAN again: GRID is referenced through PLAN, and the two make a cycle.
TEST_F(XrefGraphTest, NestedReferencesAreReferencedThroughTheirParentAndMayMakeACycle)
{
    const auto plan = xref(u"PLAN");
    const auto grid = xref(u"GRID");
    insert(*plan);
    plan->addNestedXref(grid->objectId());
    grid->addNestedXref(plan->objectId());

    PvDbXrefGraph::buildFromDatabase(*database, graph);
    EXPECT_TRUE(isReferenced(grid->objectId()));
    EXPECT_EQ(graph.nodeForBlockRecord(grid->objectId())->status, PvDbXrefStatus::Unresolved);
    EXPECT_FALSE(rootLinks(graph, *grid));
    EXPECT_TRUE(graph.computeCycles());
    EXPECT_FALSE(graph.root()->cycleSources().size() + graph.root()->cycleTargets().size() > 0)
        << "the root leads into the cycle and lies on none";
}

TEST_F(XrefGraphTest, ANestedIdOfAnotherClassIsRefused)
{
    const auto plan = xref(u"PLAN");
    plan->addNestedXref(database->getLayerZeroId());
    EXPECT_EQ(errorOf([&] { PvDbXrefGraph::buildFromDatabase(*database, graph); }), PvResult::NotThatKindOfClass);
}

} // namespace
