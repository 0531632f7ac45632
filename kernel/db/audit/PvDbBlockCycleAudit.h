/// The check that no block contains, directly or through other blocks, a reference to itself.
#pragma once

class PvDbAuditInfo;
class PvDbDatabase;

/// Walks the blocks depth first from those of the layouts, then from every other block, and reports each block
/// reference that leads back to a block on the walk's path; fixing erases it. Time and memory are linear in the
/// number of blocks and references, and the walk keeps its path on the heap, so that deep nesting cannot exhaust
/// the stack.
void pvDbAuditBlockReferenceCycles(PvDbDatabase& database, PvDbAuditInfo& info);
