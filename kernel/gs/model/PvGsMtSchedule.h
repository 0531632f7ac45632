/// How a regeneration on several threads deals a container's top-level children to the threads' queues as it
/// starts, and what it tells when a run leaves some of them unprocessed.
#pragma once

#include "kernel/gs/model/PvGsMtQueue.h"
#include "kernel/runtime/PvString.h"

#include <span>

/// The children that depend on the viewport go, as one single-thread item, to the first thread's queue; the rest is
/// cut into a run for each thread. When the first thread got such an item and the viewport-dependent children are at
/// least half an even share, it gets no run and the others share the list. The answer is the index of the first
/// thread that has nothing to start with: those from it on wait for work.
std::size_t pvGsMtDistributeTopLevel(const PvGsMtNodeList& list, const PvSmartPtr<PvGsUpdateState>& root,
                                     std::span<PvGsMtQueue* const> queues);

/// The report of a run that left top-level children unprocessed: how many, of how many.
PvString pvGsMtIncompleteReport(std::size_t topLevel, std::size_t processed);
/// The same without the report's priority, as the host is warned once the calling thread recorded them.
PvString pvGsMtIncompleteWarning(std::size_t topLevel, std::size_t processed);
