#include "kernel/db/io/dwg/PvDwgFileSplitStream.h"

#include "kernel/db/PvDbStub.h"
#include "kernel/runtime/PvError.h"

namespace {

constexpr int kBitsPerByte = 8;
constexpr int kTextSizeBits = 16;
/// A text part this large or larger stores its size in two RS.
constexpr std::uint16_t kLongTextSize = 0x8000;

/// The two-bit forms of the object type from R2010 on.
enum ObjectTypeForm : std::uint8_t { kTypeByte, kTypeByteAbove0x1F0, kTypeRawShort };
constexpr int kTypeOffsetOfSecondForm = 0x1F0;

[[noreturn]] void fail()
{
    throw PvError(PvResult::ObjectImproperlyRead);
}

} // namespace

void PvDwgFileSplitStream::attachRecord(std::span<const std::uint8_t> bytes)
{
    m_record = bytes;
    attachBytes(bytes);
    m_text.attachBytes({});
    m_handles.attachBytes({});
    prepareSubStream(m_text);
    prepareSubStream(m_handles);
}

void PvDwgFileSplitStream::prepareSubStream(PvDwgStream& stream) const
{
    stream.setVersion(version(), maintenanceRelease());
    stream.setDatabase(database());
    stream.setController(controller());
    stream.setAuditInfo(auditInfo());
}

int PvDwgFileSplitStream::readObjectType()
{
    if (version() < DwgVersion::R2010Beta)
        return readUInt16();
    switch (readBB()) {
    case kTypeByte: return readUInt8();
    case kTypeByteAbove0x1F0: return readUInt8() + kTypeOffsetOfSecondForm;
    default: return static_cast<std::uint16_t>(readRawInt16());
    }
}

void PvDwgFileSplitStream::setUpSubStreams(std::optional<std::uint64_t> dataBitSize)
{
    if (!m_separateHandles && !hasTextStream())
        return;
    m_dataBitSize = dataBitSize ? *dataBitSize : static_cast<std::uint32_t>(readRawInt32());
    const std::uint64_t recordBits = m_record.size() * kBitsPerByte;
    if (m_dataBitSize > recordBits || m_dataBitSize < tell())
        fail();

    if (m_separateHandles) {
        m_handles.attachBytes(m_record);
        m_handles.seek(m_dataBitSize);
    }
    if (hasTextStream())
        locateTextPart();
    else
        setEndBit(m_dataBitSize);
}

/// The texts end where their size begins, and the data ends where the texts begin.
void PvDwgFileSplitStream::locateTextPart()
{
    m_text.attachBytes(m_record);
    m_text.setEndBit(m_dataBitSize);
    const PvDwgTextPart part = pvDwgFindTextPart(m_text, m_dataBitSize, tell());
    m_text.setEndBit(part.end);
    m_text.seek(part.begin);
    setEndBit(part.begin);
}

PvDwgFileSplitStream::State PvDwgFileSplitStream::saveState() const
{
    return {tell(), m_text.tell(), m_handles.tell()};
}

void PvDwgFileSplitStream::restoreState(const State& state)
{
    seek(state.data);
    m_text.seek(state.text);
    m_handles.seek(state.handles);
}

PvString PvDwgFileSplitStream::readString()
{
    return hasTextStream() ? m_text.readString() : PvDwgStream::readString();
}

PvDbHandle PvDwgFileSplitStream::resolve(const PvDwgHandleRef& reference) const
{
    const std::uint64_t base = currentObject().getHandle().value();
    switch (reference.code) {
    case PvDwgHandleRef::kNext: return PvDbHandle(base + 1);
    case PvDwgHandleRef::kPrevious: return PvDbHandle(base - 1);
    case PvDwgHandleRef::kForward: return PvDbHandle(base + reference.value);
    case PvDwgHandleRef::kBackward: return PvDbHandle(base - reference.value);
    // Writers put codes 0 and 1 before absolute handles too, mostly null ones.
    case PvDwgHandleRef::kPlain:
    case 1:
    case PvDwgHandleRef::kSoftOwnership:
    case PvDwgHandleRef::kHardOwnership:
    case PvDwgHandleRef::kSoftPointer:
    case PvDwgHandleRef::kHardPointer: return PvDbHandle(reference.value);
    default: throw PvError(PvResult::DwgFileNeedsRecovery);
    }
}

PvDbObjectId PvDwgFileSplitStream::readId(PvDbReferenceType type)
{
    const PvDwgHandleRef reference = handleStream().readHandleRef();
    const PvDbObjectId id = handleToId(resolve(reference));
    if (!id)
        return id;
    const bool isOwned = type == PvDbReferenceType::SoftOwnership || type == PvDbReferenceType::HardOwnership;
    if (isOwned && !id.stub()->owner() && currentObject() && id != currentObject())
        id.stub()->setOwner(currentObject().stub());
    addReference(id, type);
    return id;
}

std::uint64_t PvDwgFileSplitStream::remainingBits() const
{
    std::uint64_t bits = PvDwgStream::remainingBits();
    if (hasTextStream())
        bits += m_text.remainingBits();
    if (m_separateHandles)
        bits += m_handles.remainingBits();
    return bits;
}

PvDwgFileSplitStream::Remainder PvDwgFileSplitStream::readRemainder()
{
    Remainder remainder{.data = readBitBuffer()};
    if (hasTextStream())
        remainder.text = m_text.readBitBuffer();
    if (m_separateHandles) {
        const std::uint64_t padding = m_handles.remainingBits() % kBitsPerByte;
        m_handles.setEndBit(m_handles.endBit() - padding);
        // A class that this system cannot read may end its references in ways that no other record does.
        try {
            while (!m_handles.atEnd())
                remainder.references.push_back(handleToId(resolve(m_handles.readHandleRef())));
        } catch (const PvError&) {
        }
    }
    return remainder;
}

std::size_t PvDwgFileSplitStream::skipUnreadReferences()
{
    if (!m_separateHandles)
        return 0;
    const std::uint64_t padding = m_handles.remainingBits() % kBitsPerByte;
    m_handles.setEndBit(m_handles.endBit() - padding);
    // Some writers end a record with null references that no field takes; they carry nothing.
    std::size_t count = 0;
    while (!m_handles.atEnd())
        count += m_handles.readHandleRef().value != 0;
    return count;
}

PvDwgTextPart pvDwgFindTextPart(PvDwgStream& data, std::uint64_t dataEnd, std::uint64_t fieldsEnd)
{
    if (dataEnd == 0)
        fail();
    std::uint64_t position = dataEnd - 1;
    data.seek(position);
    if (!data.readBool())
        return {position, position};

    const auto readSizeBefore = [&](std::uint64_t& at) {
        if (at < kTextSizeBits)
            fail();
        at -= kTextSizeBits;
        data.seek(at);
        return static_cast<std::uint16_t>(data.readRawInt16());
    };
    std::uint64_t size = readSizeBefore(position);
    if (size & kLongTextSize) {
        const std::uint64_t high = readSizeBefore(position);
        size = (size & (kLongTextSize - 1)) | high << 15;
    }
    if (size > position || position - size < fieldsEnd)
        fail();
    return {position - size, position};
}

PvDwgBitBuffer pvDwgSplitStringStream(PvDwgBitBuffer& data)
{
    PvDwgStream bits;
    bits.attachBytes(data.bytes);
    bits.setEndBit(data.bitLength);
    const PvDwgTextPart part = pvDwgFindTextPart(bits, data.bitLength, 0);
    bits.setEndBit(part.end);
    bits.seek(part.begin);
    PvDwgBitBuffer text = bits.readBitBuffer();
    bits.setEndBit(part.begin);
    bits.seek(0);
    PvDwgBitBuffer fields = bits.readBitBuffer();
    data = std::move(fields);
    return text;
}
