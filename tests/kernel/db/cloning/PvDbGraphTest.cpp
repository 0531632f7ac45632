#include "kernel/db/cloning/PvDbGraph.h"

#include "kernel/runtime/PvError.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

/// A graph of nodes named by letters, with the edges given as pairs of letters.
struct LetterGraph {
    explicit LetterGraph(std::string_view edges, std::string_view letters = "ABCD")
    {
        for (std::size_t index = 0; index < letters.size(); ++index)
            graph.appendNode(std::make_unique<PvDbGraphNode>());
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

} // namespace
