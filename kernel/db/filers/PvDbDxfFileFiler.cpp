#include "kernel/db/filers/PvDbDxfFileFiler.h"

#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbBinaryDxfFiler.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/runtime/streams/PvStreamBuf.h"
#include "kernel/runtime/text/PvCodePage.h"
#include "platform/PvPlatformFileMapping.h"

std::unique_ptr<PvDbDxfFileFiler> PvDbDxfFileFiler::open(std::string contents)
{
    if (PvDbBinaryDxfFiler::isBinaryDxf(contents))
        return std::make_unique<PvDbBinaryDxfFiler>(std::move(contents));
    return std::make_unique<PvDbAsciiDxfFiler>(std::move(contents));
}

std::unique_ptr<PvDbDxfFileFiler> PvDbDxfFileFiler::open(PvSmartPtr<PvStreamBuf> stream)
{
    if (const auto bytes = stream->contiguousBytes(); bytes && bytes->size() == stream->length()) {
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        InPlace contents{std::move(stream), text};
        if (PvDbBinaryDxfFiler::isBinaryDxf(text))
            return std::make_unique<PvDbBinaryDxfFiler>(std::move(contents));
        return std::make_unique<PvDbAsciiDxfFiler>(std::move(contents));
    }
    std::string contents(stream->length(), '\0');
    stream->rewind();
    stream->getBytes({reinterpret_cast<std::uint8_t*>(contents.data()), contents.size()});
    return open(std::move(contents));
}

PvDbDxfFileFiler::PvDbDxfFileFiler(InPlace contents)
    : PvDbDxfFiler(kFileFiler), m_stream(std::move(contents.stream)), m_contents(contents.bytes),
      m_storedSize(pvStoredByteCount({reinterpret_cast<const std::uint8_t*>(m_contents.data()), m_contents.size()}))
{}

void PvDbDxfFileFiler::writeAngle(int code, double radians, int precision)
{
    writeReal(code, radians / kPvPi * 180, precision);
}

void PvDbDxfFileFiler::writeHandle(int code, PvDbHandle handle)
{
    writeString(code, handle.toString());
}

void PvDbDxfFileFiler::writeObjectId(int code, PvDbObjectId id)
{
    writeHandle(code, id.isErased() ? PvDbHandle() : id.getHandle());
}

void PvDbDxfFileFiler::append(std::string_view bytes)
{
    dropRecord();
    if (m_stream) {
        m_ownContents.assign(m_contents);
        m_stream.reset();
    }
    m_ownContents += bytes;
    m_contents = m_ownContents;
    m_storedSize = m_contents.size();
}

std::string PvDbDxfFileFiler::encode(PvStringView text) const
{
    return hasUtf8Text() ? pvWideToUtf8(text) : pvWideToNarrow(codePage(), text);
}
