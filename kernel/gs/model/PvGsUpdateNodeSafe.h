/// The update of one node by its container, which keeps a failing child from ending the regeneration.
#pragma once

class PvGsContainerNode;
class PvGsNode;
class PvGsThreadUpdateContext;

/// Updates the node, and hands what it recorded to the context. A child of a container that fails is reported to
/// the host, and the regeneration goes on; at the top a PvError reaches the caller. False when the regeneration was
/// aborted.
bool pvGsUpdateNodeSafe(PvGsNode& node, PvGsThreadUpdateContext& context, PvGsContainerNode* parent);
