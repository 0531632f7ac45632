#include "kernel/db/entities/hatch/PvHatchXDataFiler.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/runtime/PvError.h"

#include <limits>

PvHatchXDataFiler::PvHatchXDataFiler(PvResBufPtr position, PvDbDatabase* database)
    : PvDbDwgFiler(kCopyFiler, database), m_position(std::move(position))
{
    // Boundaries in extended data have the fields of R14, the last version that kept hatches there.
    setVersion(DwgVersion::R14);
}

std::uint64_t PvHatchXDataFiler::remainingBits() const
{
    return std::numeric_limits<std::uint64_t>::max();
}

const PvResBuf& PvHatchXDataFiler::step(int restype)
{
    m_position = m_position ? m_position->next() : nullptr;
    if (!m_position || m_position->restype() != restype)
        throw PvError(PvResult::InvalidResBuf);
    return *m_position;
}

/// Writers give small numbers either way.
std::int16_t PvHatchXDataFiler::readInt16()
{
    m_position = m_position ? m_position->next() : nullptr;
    if (m_position && m_position->restype() == kInteger16)
        return m_position->getInt16();
    if (m_position && m_position->restype() == kInteger32)
        return static_cast<std::int16_t>(m_position->getInt32());
    throw PvError(PvResult::InvalidResBuf);
}

std::int32_t PvHatchXDataFiler::readInt32()
{
    m_position = m_position ? m_position->next() : nullptr;
    if (m_position && m_position->restype() == kInteger32)
        return m_position->getInt32();
    if (m_position && m_position->restype() == kInteger16)
        return m_position->getInt16();
    throw PvError(PvResult::InvalidResBuf);
}

std::int64_t PvHatchXDataFiler::readInt64()
{
    throw PvError(PvResult::NotApplicable);
}

void PvHatchXDataFiler::writeInt64(std::int64_t)
{
    throw PvError(PvResult::NotApplicable);
}

PvDbObjectId PvHatchXDataFiler::readId(PvDbReferenceType)
{
    return step(kHandle).getObjectId(database());
}

void PvHatchXDataFiler::writeId(PvDbReferenceType, PvDbObjectId id)
{
    append(kHandle, id.getHandle());
}

template <class T>
void PvHatchXDataFiler::append(int restype, const T& value)
{
    PvResBufPtr item = PvResBuf::create(restype, value);
    if (m_position) {
        item->setNext(m_position->next());
        m_position->setNext(item);
    }
    m_position = std::move(item);
}
