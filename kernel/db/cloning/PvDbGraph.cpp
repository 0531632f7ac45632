#include "kernel/db/cloning/PvDbGraph.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>

PV_DEFINE_CLASS(PvDbGraphNode);

namespace {

void removeFirst(PvArray<PvDbGraphNode*>& nodes, const PvDbGraphNode* node)
{
    if (const auto found = std::ranges::find(nodes, node); found != nodes.end())
        nodes.erase(found);
}

} // namespace

void PvDbGraphNode::linkTo(PvDbGraphNode& to)
{
    if (!m_graph)
        throw PvError(PvResult::InvalidOwnerObject);
    m_graph->connect(this, &to);
    m_graph->m_cyclesStale = true;
}

void PvDbGraphNode::unlinkAll()
{
    if (!m_graph)
        throw PvError(PvResult::InvalidOwnerObject);
    if (liesOnCycle())
        m_graph->m_cyclesStale = true;
    for (PvDbGraphNode* source : std::exchange(m_sources, {}))
        removeFirst(source->m_targets, this);
    for (PvDbGraphNode* target : std::exchange(m_targets, {}))
        removeFirst(target->m_sources, this);
}

void PvDbGraph::checkOwnNode(const PvDbGraphNode* node) const
{
    if (!node)
        throw PvError(PvResult::NullObjectPointer);
    if (node->m_graph != this)
        throw PvError(PvResult::InvalidOwnerObject);
}

PvDbGraphNode& PvDbGraph::appendNode(PvSmartPtr<PvDbGraphNode> node)
{
    if (!node)
        throw PvError(PvResult::NullObjectPointer);
    if (node->m_graph)
        throw PvError(PvResult::InvalidOwnerObject);
    node->m_graph = this;
    // A node without edges lies on no cycle.
    ++m_outsideCycleCount;
    m_nodes.push_back(std::move(node));
    return *m_nodes.back();
}

void PvDbGraph::connect(PvDbGraphNode* from, PvDbGraphNode* to)
{
    checkOwnNode(from);
    checkOwnNode(to);
    if (std::ranges::find(from->m_targets, to) != from->m_targets.end())
        return;
    from->m_targets.push_back(to);
    if (from == firstNode())
        to->set(PvDbGraphNode::Flag::RootTarget);
    to->m_sources.push_back(from);
    m_cyclesStale = true;
}

void PvDbGraph::removeNode(PvDbGraphNode* node)
{
    checkOwnNode(node);
    const auto found = std::ranges::find_if(m_nodes, [node](const auto& owned) { return owned.get() == node; });
    node->unlinkAll();
    if (!m_cyclesStale)
        --m_outsideCycleCount;
    m_nodes.erase(found);
}

/// Takes away, again and again, each node that has no source or no target left among the nodes that remain: such a
/// node cannot lie on a cycle, and taking it away can only make that true of its neighbours. What remains lies on
/// cycles, or on paths between them.
bool PvDbGraph::computeCycles(PvDbGraphNode* start)
{
    using enum PvDbGraphNode::Flag;
    if (!m_cyclesStale)
        return m_outsideCycleCount < m_nodes.size();
    if (start)
        checkOwnNode(start);

    PvArray<PvDbGraphNode*> work;
    work.reserve(m_nodes.size());
    m_outsideCycleCount = 0;
    const auto queueIfOutside = [&work](PvDbGraphNode& node) {
        if (!node.has(Queued) && (node.m_cycleSources.empty() || node.m_cycleTargets.empty())) {
            work.push_back(&node);
            node.set(Queued);
        }
    };
    const auto prepare = [&](PvDbGraphNode& node) {
        node.m_cycleSources = node.m_sources;
        node.m_cycleTargets = node.m_targets;
        queueIfOutside(node);
    };
    for (const auto& node : m_nodes) {
        node->m_cycleSources.clear();
        node->m_cycleTargets.clear();
    }
    if (start)
        prepare(*start);
    for (const auto& node : m_nodes) {
        if (node.get() != start)
            prepare(*node);
    }

    while (!work.empty()) {
        PvDbGraphNode& node = *work.back();
        work.pop_back();
        ++m_outsideCycleCount;
        node.set(Queued, false);
        for (PvDbGraphNode* source : std::exchange(node.m_cycleSources, {})) {
            removeFirst(source->m_cycleTargets, &node);
            queueIfOutside(*source);
        }
        for (PvDbGraphNode* target : std::exchange(node.m_cycleTargets, {})) {
            removeFirst(target->m_cycleSources, &node);
            queueIfOutside(*target);
        }
    }
    m_cyclesStale = false;
    return m_outsideCycleCount < m_nodes.size();
}
