/// The drawings that a drawing refers to, and they in turn, as a graph: to find references that lead back.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbGraph.h"

/// The root stands for the drawing itself; every other node for one of its external-reference blocks.
class PvDbXrefGraphNode : public PvDbGraphNode
{
    PV_DECLARE_CLASS(PvDbXrefGraphNode, PvDbGraphNode);

    /// A node made through the class that the DWG module registers: NotInitializedYet while it is not registered.
    static PvSmartPtr<PvDbXrefGraphNode> createObject();

    /// The block's name; for the root, the drawing's file name without folder and extension.
    PvString recordName;
    /// Null for the root.
    PvDbObjectId recordId;
    PvDbXrefStatus status = PvDbXrefStatus::NotAnXref;
    /// The drawing that the node stands for, null while a reference is not resolved.
    PvDbDatabase* database = nullptr;
};

class PvDbXrefGraph : public PvDbGraph
{
public:
    /// Rebuilds the graph: an edge from the root to each reference that has block references and is inserted or not
    /// resolved, and from each reference to those nested in it. Brings each reference's referenced flag up to date
    /// first, and takes the status of its node after it. NotThatKindOfClass for a nested id of another class.
    static void buildFromDatabase(PvDbDatabase& database, PvDbXrefGraph& graph);

    PvDbXrefGraphNode* root() const { return static_cast<PvDbXrefGraphNode*>(firstNode()); }
    /// The node of a block, found from the newest; null when there is none.
    PvDbXrefGraphNode* nodeForBlockRecord(PvDbObjectId id) const;

private:
    PvDbXrefGraphNode& nodeFor(const PvDbBlockTableRecord& block);
    /// Edges from the block's node to the nodes of the references nested in it, which a referenced block marks
    /// referenced as it makes them.
    void linkNested(PvDbXrefGraphNode& node, const PvDbBlockTableRecord& block);
};
