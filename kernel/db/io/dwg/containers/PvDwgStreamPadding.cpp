#include "kernel/db/io/dwg/containers/PvDwgStreamPadding.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

std::uint64_t pvPadStreamToAlignment(PvStreamBuf& stream, std::uint64_t alignment, PvBytes fill)
{
    if (alignment == 0)
        throw PvError(PvResult::InvalidInput);
    const std::uint64_t position = stream.tell();
    const std::uint64_t missing = pvRoundUp(position, alignment) - position;
    if (missing > fill.size())
        throw PvError(PvResult::InvalidInput);
    stream.putBytes(fill.first(missing));
    return stream.tell();
}
