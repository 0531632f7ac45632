#include "kernel/db/filers/PvFlatFiler.h"

#include "kernel/db/values/PvStoredDouble.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/text/PvCodePage.h"

double PvFlatFiler::readDouble()
{
    return pvCheckStoredDouble(m_stream->read<double>());
}

PvString PvFlatFiler::readString()
{
    const std::int16_t length = readInt16();
    if (length < 0)
        throw PvError(PvResult::ObjectImproperlyRead);
    const PvBinaryData bytes = m_stream->readBytes(length);
    return pvNarrowToWide(codePage(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

void PvFlatFiler::writeString(PvStringView text)
{
    const std::string bytes = pvWideToNarrow(codePage(), text);
    if (bytes.size() > INT16_MAX)
        throw PvError(PvResult::StringTooLong);
    writeShortCount(bytes.size());
    writeBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

PvDbHandle PvFlatFiler::readHandle()
{
    return PvDbHandle(__builtin_bswap64(m_stream->read<std::uint64_t>()));
}

void PvFlatFiler::writeHandle(PvDbHandle handle)
{
    m_stream->write<std::uint64_t>(__builtin_bswap64(handle.value()));
}

PvDbObjectId PvFlatFiler::readId(PvDbReferenceType)
{
    throw PvError(PvResult::NotApplicable);
}

void PvFlatFiler::writeId(PvDbReferenceType, PvDbObjectId)
{
    throw PvError(PvResult::NotApplicable);
}
