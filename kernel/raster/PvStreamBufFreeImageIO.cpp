#include "kernel/raster/PvStreamBufFreeImageIO.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cstdio>

FreeImageIO PvStreamBufFreeImageIO::s_procedures = {&PvStreamBufFreeImageIO::read, &PvStreamBufFreeImageIO::write,
                                                    &PvStreamBufFreeImageIO::seek, &PvStreamBufFreeImageIO::tell};

// FreeImage's decoders are C code that cannot take an exception: every procedure answers failure instead.

namespace {

/// The widest number that a decoder reads on its own.
constexpr std::size_t kLargestField = sizeof(std::uint64_t);

} // namespace

unsigned DLL_CALLCONV PvStreamBufFreeImageIO::read(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto& io = *static_cast<PvStreamBufFreeImageIO*>(handle);
    if (size == 0)
        return 0;
    const auto wanted = static_cast<std::size_t>(std::uint64_t{size} * count);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t read = 0;
    try {
        read = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, io.m_stream.remaining()));
        io.m_stream.getBytes({bytes, read});
    } catch (const PvError&) {
        read = 0;
    }
    // Some decoders take the field they asked for whatever the answer, and the GIF reader loops on its block
    // lengths: beyond the end such a field reads as zeros, which end a block or a run in every format. Only a field:
    // a decoder may ask for more bytes at once than its buffer holds, and count on the file to end first.
    if (wanted <= kLargestField)
        std::fill(bytes + read, bytes + wanted, std::uint8_t{0});
    return static_cast<unsigned>(read / size);
}

unsigned DLL_CALLCONV PvStreamBufFreeImageIO::write(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto& io = *static_cast<PvStreamBufFreeImageIO*>(handle);
    if (size == 0 || !io.m_writable)
        return 0;
    try {
        const std::uint64_t before = io.m_stream.tell();
        io.m_stream.putBytes({static_cast<const std::uint8_t*>(buffer), std::size_t{size} * count});
        return static_cast<unsigned>((io.m_stream.tell() - before) / size);
    } catch (const PvError&) {
        return 0;
    }
}

int DLL_CALLCONV PvStreamBufFreeImageIO::seek(fi_handle handle, long offset, int origin)
{
    auto& io = *static_cast<PvStreamBufFreeImageIO*>(handle);
    try {
        const std::int64_t base = origin == SEEK_CUR   ? std::int64_t(io.m_stream.tell())
                                  : origin == SEEK_END ? std::int64_t(io.m_stream.length())
                                                       : 0;
        const std::int64_t target = base + offset;
        // Only a stream being written reaches beyond its end: a reader that seeks there is told it failed, as its
        // format's checks expect of a file that is too short.
        if (target < 0 || (!io.m_writable && std::uint64_t(target) > io.m_stream.length()))
            return -1;
        if (io.m_writable && std::uint64_t(target) > io.m_stream.length()) {
            const std::uint64_t position = io.m_stream.tell();
            io.m_stream.seek(0, PvSeekFrom::End);
            const PvBinaryData zeros(std::uint64_t(target) - io.m_stream.length(), 0);
            io.m_stream.putBytes(zeros);
            io.m_stream.seek(std::int64_t(position));
        }
        io.m_stream.seek(target);
        return 0;
    } catch (const PvError&) {
        return -1;
    }
}

long DLL_CALLCONV PvStreamBufFreeImageIO::tell(fi_handle handle)
{
    return static_cast<long>(static_cast<PvStreamBufFreeImageIO*>(handle)->m_stream.tell());
}
