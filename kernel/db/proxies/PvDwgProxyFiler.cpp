#include "kernel/db/proxies/PvDwgProxyFiler.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <utility>

PvDwgProxyFiler::PvDwgProxyFiler(PvDbDatabase* database, DwgVersion version, int maintenanceRelease)
{
    setDatabase(database);
    setVersion(version, maintenanceRelease);
}

void PvDwgProxyFiler::startWriting(PvBinaryData& bytes, PvBinaryData* texts)
{
    m_written = &bytes;
    attachForWriting(bytes);
    m_textOut = nullptr;
    if (texts && hasUnicodeText()) {
        m_textOut = std::make_unique<PvDwgR21Stream>();
        m_textOut->setVersion(version(), maintenanceRelease());
        m_textOut->attachForWriting(*texts);
    }
    m_ids.clear();
    m_nextId = 0;
}

void PvDwgProxyFiler::startReading(const PvDwgBitBuffer& data, const PvDwgBitBuffer& text,
                                   std::span<const PvDbObjectId> references)
{
    // The written bits first, then the kept ones, without a gap.
    const std::uint64_t writtenBits = tell();
    PvBinaryData joined;
    PvDwgStream joiner;
    joiner.attachForWriting(joined);
    joiner.writeBitBuffer({m_written ? *m_written : PvBinaryData(), writtenBits});
    joiner.writeBitBuffer(data);
    m_joined = std::move(joined);
    attachBytes(m_joined);
    setEndBit(std::min<std::uint64_t>(writtenBits + data.bitLength, m_joined.size() * 8));

    if (hasUnicodeText()) {
        m_textBytes = text.bytes;
        m_text = std::make_unique<PvDwgR21Stream>(m_textBytes);
        m_text->setEndBit(std::min<std::uint64_t>(text.bitLength, m_textBytes.size() * 8));
    }
    m_ids.insert(m_ids.end(), references.begin(), references.end());
    m_nextId = 0;
}

PvString PvDwgProxyFiler::readString()
{
    return m_text ? m_text->readString() : PvDwgStream::readString();
}

void PvDwgProxyFiler::writeString(PvStringView text)
{
    // The fields that a proxy writes itself hold no texts; the kept ones come with their own stream.
    if (!hasUnicodeText())
        PvDwgStream::writeString(text);
    else if (m_textOut)
        m_textOut->writeString(text);
    else
        throw PvError(PvResult::NotApplicable);
}

PvDbObjectId PvDwgProxyFiler::readId(PvDbReferenceType)
{
    if (m_nextId >= m_ids.size())
        throw PvError(PvResult::InvalidIndex);
    return m_ids[m_nextId++];
}

void PvDwgProxyFiler::writeId(PvDbReferenceType, PvDbObjectId id)
{
    m_ids.push_back(id);
}

std::uint64_t PvDwgProxyFiler::remainingBits() const
{
    const std::uint64_t textBits = m_text ? m_text->remainingBits() : 0;
    return PvDwgStream::remainingBits() + textBits + (m_ids.size() - m_nextId) * PvMinBits::Id;
}

void PvDwgProxyFiler::reportRepair(PvStringView value, PvStringView validation, PvStringView repair) const
{
    m_heldRepairs.push_back({PvString(value), PvString(validation), PvString(repair)});
}

void PvDwgProxyFiler::reportHeldRepairs()
{
    for (const Repair& held : std::exchange(m_heldRepairs, {}))
        PvDbFiler::reportRepair(held.value, held.validation, held.repair);
}
