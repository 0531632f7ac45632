#include "kernel/db/proxies/PvProxyDxfFiler.h"

#include "kernel/db/proxies/PvDbProxyData.h"
#include "kernel/runtime/PvError.h"

namespace {

using PvDxfCode::Type;

constexpr int kEndCode = 0;
constexpr std::int32_t kVersionBits = 0xFFFF;
constexpr int kMaintenanceShift = 16;

bool isShortInteger(Type type)
{
    return type == Type::Bool || type == Type::Integer8 || type == Type::Integer16;
}

} // namespace

// Writing

void PvProxyDxfFiler::setWriteStreams(PvDwgStream& data, PvDwgStream& text)
{
    dropRecord();
    m_data = &data;
    m_text = &text;
}

void PvProxyDxfFiler::writeCode(int code)
{
    if (!m_data)
        throw PvError(PvResult::NotOpenedForWrite);
    m_data->writeInt16(static_cast<std::int16_t>(code));
}

void PvProxyDxfFiler::writeEndCode()
{
    writeCode(kEndCode);
}

void PvProxyDxfFiler::writeString(int code, PvStringView text)
{
    writeCode(code);
    m_text->writeString(text);
}

void PvProxyDxfFiler::writeAngle(int code, double radians, int precision)
{
    writeReal(code, radians, precision);
}

void PvProxyDxfFiler::writeHandle(int code, PvDbHandle handle)
{
    writeString(code, handle.toString());
}

void PvProxyDxfFiler::writeObjectId(int code, PvDbObjectId id)
{
    writeCode(code);
    keepId(code, id);
}

void PvProxyDxfFiler::writeBinaryChunk(int code, std::span<const std::uint8_t> bytes)
{
    writeCode(code);
    if (bytes.size() > kMaxChunkSize)
        throw PvError(PvResult::InvalidInput);
    m_data->writeInt16(static_cast<std::int16_t>(bytes.size()));
    m_data->writeBytes(bytes);
}

void PvProxyDxfFiler::writeInteger(int code, std::int64_t value)
{
    writeCode(code);
    const Type type = PvDxfCode::getType(code);
    if (isShortInteger(type))
        m_data->writeInt16(static_cast<std::int16_t>(value));
    else if (type == Type::Integer64)
        m_data->writeInt64(value);
    else
        m_data->writeInt32(static_cast<std::int32_t>(value));
}

void PvProxyDxfFiler::writeReal(int code, double value, int)
{
    writeCode(code);
    m_data->writeDouble(value);
}

void PvProxyDxfFiler::writeCoordinates(int code, std::span<const double> values, Coordinates, int)
{
    writeCode(code);
    m_data->writePoint3d({values[0], values[1], values.size() > 2 ? values[2] : 0.0});
}

// The proxy's data

void PvProxy2OrigDxfFiler::setVersionOf(const PvDbProxyData& data)
{
    setVersion(static_cast<DwgVersion>(data.dataFormat & kVersionBits), data.dataFormat >> kMaintenanceShift);
    for (PvDwgStream* stream : {static_cast<PvDwgStream*>(&m_dataStream), static_cast<PvDwgStream*>(&m_textStream)}) {
        stream->setVersion(version(), maintenanceRelease());
        stream->setDatabase(database());
    }
}

void PvProxy2OrigDxfFiler::startWriting(PvDbProxyData& data)
{
    m_written = &data;
    m_items.clear();
    setVersionOf(data);
    m_dataStream.attachForWriting(data.data);
    data.references.clear();
    m_hasTextStream = version() >= DwgVersion::R2007Beta;
    if (m_hasTextStream)
        m_textStream.attachForWriting(data.text);
    else
        data.text.clear();
    setWriteStreams(m_dataStream, m_hasTextStream ? m_textStream : m_dataStream);
}

void PvProxy2OrigDxfFiler::finish()
{
    if (!m_written)
        return;
    writeEndCode();
    m_written->dataBits = m_dataStream.tell();
    m_written->textBits = m_hasTextStream ? m_textStream.tell() : 0;
    m_written = nullptr;
}

void PvProxy2OrigDxfFiler::keepId(int, PvDbObjectId id)
{
    if (m_written)
        m_written->references.push_back(id);
}

void PvProxy2OrigDxfFiler::startReading(const PvDbProxyData& data)
{
    m_written = nullptr;
    dropRecord();
    m_items.clear();
    setVersionOf(data);
    PvDwgStream dataStream;
    PvDwgR21Stream textStream;
    for (PvDwgStream* stream : {&dataStream, static_cast<PvDwgStream*>(&textStream)}) {
        stream->setVersion(version(), maintenanceRelease());
        stream->setDatabase(database());
    }
    // Bits beyond the bytes are refused here.
    dataStream.attachBytes(data.data);
    dataStream.setEndBit(data.dataBits);
    const bool hasTextStream = data.textBits > 0;
    if (hasTextStream) {
        textStream.attachBytes(data.text);
        textStream.setEndBit(data.textBits);
    }
    PvDwgStream& text = hasTextStream ? textStream : dataStream;
    std::size_t nextId = 0;
    while (!dataStream.atEnd()) {
        PvResBufPtr item = readGroup(dataStream, text, data.references, nextId);
        if (!item)
            break;
        m_items.push_back(std::move(item));
    }
}

PvResBufPtr PvProxy2OrigDxfFiler::readGroup(PvDwgStream& data, PvDwgStream& text, std::span<const PvDbObjectId> ids,
                                            std::size_t& nextId) const
{
    const int code = data.readInt16();
    if (code == kEndCode)
        return nullptr;
    PvResBufPtr item = PvResBuf::create(code);
    const Type type = item->type();
    if (PvDxfCode::isText(type)) {
        item->setString(text.readString());
    } else if (isShortInteger(type)) {
        item->setInteger(data.readInt16());
    } else if (type == Type::Integer32) {
        item->setInteger(data.readInt32());
    } else if (type == Type::Integer64) {
        item->setInteger(data.readInt64());
    } else if (PvDxfCode::isReal(type)) {
        item->setDouble(data.readDouble());
    } else if (type == Type::Point) {
        item->setPoint3d(data.readPoint3d());
    } else if (type == Type::BinaryChunk) {
        item->setBinaryChunk(data.readBinary(data.readUInt16()));
    } else if (PvDxfCode::isId(type)) {
        if (nextId >= ids.size())
            throw PvError(PvResult::InvalidIndex);
        item->setObjectId(ids[nextId++]);
    }
    return item;
}

void PvProxy2OrigDxfFiler::loadGroups(std::uint64_t position, PvDxfGroupList& groups)
{
    for (; position < m_items.size(); ++position) {
        const PvResBuf* item = m_items[position].get();
        groups.push_back({.item = item, .end = position + 1, .code = item->restype(), .form = Group::Form::Item});
    }
    groups.push_back({.end = position + 1, .code = kEndOfItems, .form = Group::Form::End});
}

// Another proxy record

void PvProxy2ProxyDxfFiler::startWriting(PvDwgStream& output)
{
    setVersion(output.version(), output.maintenanceRelease());
    setDatabase(output.database());
    setWriteStreams(output, output);
}

void PvProxy2ProxyDxfFiler::loadGroups(std::uint64_t position, PvDxfGroupList& groups)
{
    groups.push_back({.end = position + 1, .code = kEndOfItems, .form = Group::Form::End});
}
