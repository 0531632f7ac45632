#include "kernel/db/entities/ole/PvOleItemHandler.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

PV_DEFINE_CLASS(PvOleItemHandler, .isAbstract = true);

PvSmartPtr<PvOleItemHandler> PvOleItemHandler::create()
{
    return pvCreate<PvOleItemSimplestHandler>();
}

void PvOleItemSimplestHandler::load(PvStreamBuf& stream)
{
    m_header.first = stream.read<std::uint32_t>();
    m_header.itemNumber = stream.read<std::uint32_t>();
    m_header.third = stream.read<std::uint32_t>();
    m_header.fourth = stream.read<std::uint16_t>();
    m_header.fifth = stream.read<std::uint32_t>();
    readData(stream.read<std::uint32_t>(), stream);
}

void PvOleItemSimplestHandler::save(PvStreamBuf& stream) const
{
    stream.write(m_header.first);
    stream.write(m_header.itemNumber);
    stream.write(m_header.third);
    stream.write(m_header.fourth);
    stream.write(m_header.fifth);
    stream.write(static_cast<std::uint32_t>(dataSize()));
    writeData(stream);
}

void PvOleItemSimplestHandler::writeData(PvStreamBuf& stream) const
{
    stream.putBytes(m_data);
}

/// A size beyond what the stream holds is refused before anything is allocated for it.
void PvOleItemSimplestHandler::readData(std::size_t size, PvStreamBuf& stream)
{
    if (size > stream.length() - std::min(stream.tell(), stream.length()))
        throw PvError(PvResult::UnexpectedEndOfFile);
    m_data.resize(size);
    stream.getBytes(m_data);
}
