/// A small directed graph that finds which of its nodes lie on cycles: of references between drawings, of blocks.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvFlags.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <span>

class PvDbGraph;

/// Edges are kept on both of their nodes. The graph holds a reference on each of its nodes; edges hold none. The DWG
/// module registers the class by name.
class PvDbGraphNode : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbGraphNode, PvRxObject);

    enum class Flag : std::uint8_t {
        Queued = 0x04,     ///< Waits in the cycle search's work list; users may use it between searches.
        RootTarget = 0x10, ///< The target of an edge from the graph's first node.
    };

    PvDbGraph* graph() const { return m_graph; }
    std::span<PvDbGraphNode* const> targets() const { return m_targets; }
    std::span<PvDbGraphNode* const> sources() const { return m_sources; }
    /// After a cycle search, the targets and sources that lie on a cycle with this node.
    std::span<PvDbGraphNode* const> cycleTargets() const { return m_cycleTargets; }
    std::span<PvDbGraphNode* const> cycleSources() const { return m_cycleSources; }

    bool has(Flag flag) const { return m_flags.has(flag); }
    void set(Flag flag, bool on = true) { m_flags.set(flag, on); }

    /// Adds the edge to `to`, once; the next cycle search runs again either way.
    void linkTo(PvDbGraphNode& to);
    /// Removes every edge from and to this node.
    void unlinkAll();

private:
    friend class PvDbGraph;

    bool liesOnCycle() const { return !m_cycleTargets.empty() || !m_cycleSources.empty(); }

    PvDbGraph* m_graph = nullptr;
    PvFlags<Flag> m_flags;
    PvArray<PvDbGraphNode*> m_targets;
    PvArray<PvDbGraphNode*> m_sources;
    PvArray<PvDbGraphNode*> m_cycleTargets;
    PvArray<PvDbGraphNode*> m_cycleSources;
};

class PvDbGraph
{
public:
    PvDbGraph() = default;
    PvDbGraph(const PvDbGraph&) = delete;
    PvDbGraph& operator=(const PvDbGraph&) = delete;
    virtual ~PvDbGraph() = default;

    /// Throws InvalidOwnerObject for a node of another graph.
    PvDbGraphNode& appendNode(PvSmartPtr<PvDbGraphNode> node);
    /// Throws NullObjectPointer for a missing node and InvalidOwnerObject for one of another graph.
    void connect(PvDbGraphNode* from, PvDbGraphNode* to);
    /// The same errors; a node that lay on a cycle makes the next search run again.
    void removeNode(PvDbGraphNode* node);
    void clear() { m_nodes.clear(); }

    /// The root of a graph of references.
    PvDbGraphNode* firstNode() const { return m_nodes.empty() ? nullptr : m_nodes.front().get(); }
    std::size_t nodeCount() const { return m_nodes.size(); }
    PvDbGraphNode& nodeAt(std::size_t index) const { return *m_nodes.at(index); }

    /// Whether some node lies on a cycle; each node's cycle lists then name its neighbours on cycles. Only runs when
    /// an edge has changed since the last search. A start node only changes the order of the work.
    virtual bool computeCycles(PvDbGraphNode* start = nullptr);

private:
    friend class PvDbGraphNode;

    void checkOwnNode(const PvDbGraphNode* node) const;

    bool m_cyclesStale = false;
    std::size_t m_outsideCycleCount = 0;
    PvArray<PvSmartPtr<PvDbGraphNode>> m_nodes;
};
