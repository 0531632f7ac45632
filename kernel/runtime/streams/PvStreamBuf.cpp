#include "kernel/runtime/streams/PvStreamBuf.h"

#include "kernel/runtime/PvError.h"

#include <limits>

PV_DEFINE_CLASS(PvStreamBuf);

std::uint64_t PvStreamBuf::seek(std::int64_t offset, PvSeekFrom origin)
{
    const auto base = static_cast<std::int64_t>(origin == PvSeekFrom::Start ? 0
                                                : origin == PvSeekFrom::End ? length()
                                                                            : tell());
    if (offset > std::numeric_limits<std::int64_t>::max() - base)
        fail(PvResult::UnexpectedEndOfFile);
    moveTo(base + offset);
    return tell();
}

std::uint8_t PvStreamBuf::getByte()
{
    return read<std::uint8_t>();
}

PvBinaryData PvStreamBuf::readBytes(std::uint64_t count)
{
    if (count > remaining())
        fail(PvResult::UnexpectedEndOfFile);
    PvBinaryData bytes(count);
    getBytes(bytes);
    return bytes;
}

void PvStreamBuf::putBytes(std::span<const std::uint8_t>)
{
    fail(PvResult::FileWriteError);
}

void PvStreamBuf::truncate()
{
    fail(PvResult::FileWriteError);
}

void PvStreamBuf::copyDataTo(PvStreamBuf& destination, std::uint64_t start, std::uint64_t end)
{
    if (start == 0 && end == 0) {
        start = tell();
        end = length();
    }
    if (start >= end)
        return;
    if (end > length())
        fail(PvResult::UnexpectedEndOfFile);

    if (const auto bytes = contiguousBytes()) {
        destination.putBytes(bytes->subspan(start, end - start));
        moveTo(static_cast<std::int64_t>(end));
    } else {
        moveTo(static_cast<std::int64_t>(start));
        destination.putBytes(readBytes(end - start));
    }
}

void PvStreamBuf::fail(PvResult code) const
{
    if (PvString name = fileName(); !name.isEmpty())
        throw PvError_FileException(code, std::move(name));
    throw PvError(code);
}
