/// Filling a stream up to a boundary, as the pages of the paged layouts are.
#pragma once

#include "kernel/db/io/dwg/containers/PvDwgPageBytes.h"

class PvStreamBuf;

/// When the stream's position is not a multiple of `alignment`, writes as many of the first bytes of `fill` as reach
/// the next one. Answers the new position. Throws InvalidInput for an alignment of 0 or a fill too short to reach it.
std::uint64_t pvPadStreamToAlignment(PvStreamBuf& stream, std::uint64_t alignment, PvBytes fill);
