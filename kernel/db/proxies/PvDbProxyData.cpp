#include "kernel/db/proxies/PvDbProxyData.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbClasses.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dwg/PvDwgFileSplitStream.h"
#include "kernel/db/objects/colors/PvDbColor.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyGraphics.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvProxyDxfFiler.h"
#include "kernel/runtime/PvMessage.h"

#include <array>

namespace {

constexpr PvStringView kEntityMarker = u"AcDbProxyEntity";
constexpr PvStringView kObjectMarker = u"AcDbProxyObject";
/// What files before R14 call them.
constexpr PvStringView kOldEntityMarker = u"AcDbZombieEntity";
constexpr PvStringView kOldObjectMarker = u"AcDbZombieObject";
constexpr int kSubclassMarker = 100;
constexpr int kMaintenanceShift = 16;

constexpr std::uint64_t kBitsPerByte = 8;

std::size_t bytesFor(std::uint64_t bits)
{
    return static_cast<std::size_t>((bits + kBitsPerByte - 1) / kBitsPerByte);
}

/// Where the binary chunks that follow a size group go.
enum class ChunkTarget { None, Graphics, Data, Text };

/// References are filed under 330 + 10 × their kind.
constexpr std::array kReferenceCodes = {330, 340, 350, 360};

} // namespace

void PvDbProxyData::readRemainder(PvDbDwgFiler& filer)
{
    auto* record = dynamic_cast<PvDwgFileSplitStream*>(&filer);
    if (!record)
        return;
    PvDwgFileSplitStream::Remainder remainder = record->readRemainder();
    data = std::move(remainder.data.bytes);
    dataBits = remainder.data.bitLength;
    text = std::move(remainder.text.bytes);
    textBits = remainder.text.bitLength;
    references = std::move(remainder.references);
    // Records from R2000 to R2004 keep the texts of newer data among their bits.
    if (isOldRecordOfNewerData(filer.version()))
        splitTextsOfRecord(filer);
}

/// Data that do not end in texts, their size and a flag are kept as they are: the record is read, the data are not.
void PvDbProxyData::splitTextsOfRecord(const PvDbFiler& filer)
{
    try {
        splitTexts();
    } catch (const PvError&) {
        filer.reportRepair(pvMessageText(PvMessage::UnexpectedProxyDataFormat), pvMessageText(PvMessage::Invalid),
                           pvMessageText(PvMessage::Skip));
    }
}

bool PvDbProxyData::isOldRecordOfNewerData(DwgVersion fileVersion) const
{
    return !dataIsDxf && textBits == 0 && dataVersion() >= DwgVersion::R2007 && fileVersion >= DwgVersion::R2000Beta &&
           fileVersion <= DwgVersion::R2004;
}

void PvDbProxyData::splitTexts()
{
    PvDwgBitBuffer fields{data, dataBits};
    PvDwgBitBuffer texts = pvDwgSplitStringStream(fields);
    data = std::move(fields.bytes);
    dataBits = fields.bitLength;
    text = std::move(texts.bytes);
    textBits = texts.bitLength;
}

void PvDbProxyData::setFormatOf(const PvDbDwgFiler& filer)
{
    dataFormat = static_cast<std::int32_t>(filer.version()) | (filer.maintenanceRelease() << kMaintenanceShift);
    dataIsDxf = false;
}

/// Up to R14 the header names the type and the class, and the data are always the class's DXF groups; later ones
/// name the class, its name from R2004 on, and the data's format and form.
void PvDbProxyData::readClassHeader(PvDbDwgFiler& filer)
{
    const DwgVersion version = filer.version();
    std::int32_t classNumber = 0;
    if (version <= DwgVersion::R14) {
        filer.readInt32(); // the proxy type, 498 or 499
        classNumber = filer.readInt32();
        setFormatOf(filer);
        dataIsDxf = true;
    } else {
        classNumber = filer.readInt32();
        if (version >= DwgVersion::R2004Beta)
            filer.readString(); // "cn:" and the class's name, which the number names too
        dataFormat = filer.readInt32();
        dataIsDxf = filer.readBool();
        if (dataIsDxf) {
            filer.readInt32(); // the proxy type and the class number again
            filer.readInt32();
        }
    }
    const PvRxClass* named =
        filer.database() ? filer.database()->feature<PvDbClassList>().classByNumber(classNumber) : nullptr;
    // Colours had a number of their own before they had a type.
    constexpr std::int32_t kOldColorNumber = 83;
    if (!named && classNumber == kOldColorNumber && (dataFormat & 0xFFFF) == static_cast<int>(DwgVersion::R2004))
        named = PvDbColor::classDescriptor();
    if (!named)
        throw PvError(PvResult::NoClassId);
    originalClass = named;
    fileClassNumber = classNumber;
}

void PvDbProxyData::readForCopy(PvDbDwgFiler& filer)
{
    dataIsDxf = filer.readBool();
    dataFormat = filer.readInt32();
    fileClassNumber = filer.readInt32();
    dataBits = static_cast<std::uint64_t>(filer.readInt64());
    data = filer.readBinary(static_cast<std::int64_t>(bytesFor(dataBits)));
    textBits = static_cast<std::uint64_t>(filer.readInt64());
    text = filer.readBinary(static_cast<std::int64_t>(bytesFor(textBits)));
    references.resize(filer.readCount(PvMinBits::Id));
    for (PvDbObjectId& id : references)
        id = filer.readSoftPointerId();
}

void PvDbProxyData::writeForCopy(PvDbDwgFiler& filer) const
{
    filer.writeBool(dataIsDxf);
    filer.writeInt32(dataFormat);
    filer.writeInt32(fileClassNumber);
    filer.writeInt64(static_cast<std::int64_t>(dataBits));
    filer.writeBytes(std::span(data).first(std::min(data.size(), bytesFor(dataBits))));
    filer.writeInt64(static_cast<std::int64_t>(textBits));
    filer.writeBytes(std::span(text).first(std::min(text.size(), bytesFor(textBits))));
    filer.writeCount(references.size());
    for (const PvDbObjectId id : references)
        filer.writeSoftPointerId(id);
}

/// Each size group says where the binary chunks after it belong; chunks before any of them are dropped.
void PvDbProxyData::readDxf(PvDbDxfFiler& filer, PvBinaryData* graphics)
{
    const bool isAtMarker = filer.atSubclassData(graphics ? kEntityMarker : kObjectMarker) ||
                            filer.atSubclassData(graphics ? kOldEntityMarker : kOldObjectMarker);
    // The proxy of a class that the file declares and this system lacks: its groups are its class's own.
    const PvRxClass* proxyClass = graphics ? PvDbProxyEntity::classDescriptor() : PvDbProxyObject::classDescriptor();
    if (!isAtMarker && originalClass && originalClass != proxyClass) {
        readClassDxf(filer);
        return;
    }
    data.clear();
    text.clear();
    references.clear();
    dataBits = textBits = 0;
    ChunkTarget target = ChunkTarget::None;
    bool hasFormat = false;
    for (const int code : filer.groups()) {
        switch (code) {
        case 1:
            if (const PvRxClass* named = pvDbClassByName(filer.readString()))
                originalClass = named;
            break;
        case 70: dataIsDxf = filer.readBool(); break;
        case 91: fileClassNumber = filer.readInt32(); break;
        case 95:
            dataFormat = filer.readInt32();
            hasFormat = true;
            break;
        case 92:
        case 160:
            filer.readCount();
            if (graphics)
                graphics->clear();
            target = ChunkTarget::Graphics;
            break;
        case 93:
        case 161:
            dataBits = filer.readUInt64();
            target = ChunkTarget::Data;
            break;
        case 96:
        case 162:
            textBits = filer.readUInt64();
            target = ChunkTarget::Text;
            break;
        case 310:
        case 311: {
            const PvBinaryData chunk = filer.readBinaryChunk();
            PvBinaryData* into = target == ChunkTarget::Graphics ? graphics
                                 : target == ChunkTarget::Data   ? &data
                                 : target == ChunkTarget::Text   ? &text
                                                                 : nullptr;
            if (into)
                into->insert(into->end(), chunk.begin(), chunk.end());
            break;
        }
        case 330:
        case 340:
        case 350:
        case 360: references.push_back(filer.readObjectId()); break;
        default: break;
        }
    }
    // A count that promises more bits than the chunks hold is damage: the data ends where the chunks end.
    dataBits = std::min(dataBits, data.size() * kBitsPerByte);
    textBits = std::min(textBits, text.size() * kBitsPerByte);
    data.resize(bytesFor(dataBits));
    text.resize(bytesFor(textBits));
    // The number is that of the file's class list, which the database's follows.
    if (!originalClass && fileClassNumber >= PvDbClassList::kFirstNumber && filer.database())
        originalClass = filer.database()->feature<PvDbClassList>().classByNumber(fileClassNumber);
    // A proxy of no class stands for its own; an audit hears of a number that the list lacks.
    if (!originalClass && fileClassNumber != 0 && filer.auditInfo())
        filer.reportRepair(pvFormatMessage(PvMessage::NamedInteger, PvString(u"Proxy Class Id"), fileClassNumber),
                           pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Skip));
    // Files before R2000 give no format: their proxies keep data of the file's own version.
    if (!hasFormat)
        dataFormat = static_cast<std::int32_t>(filer.version());
    // Data in DXF form may follow as the groups of the class themselves.
    if (dataIsDxf && filer.peekItem() == kSubclassMarker)
        readClassDxf(filer);
    else if (!pvDbIsProxyWrapperClass(originalClass) && isOldRecordOfNewerData(filer.version()))
        splitTextsOfRecord(filer);
}

void PvDbProxyData::readClassDxf(PvDbDxfFiler& filer)
{
    dataIsDxf = true;
    dataFormat = static_cast<std::int32_t>(filer.version()) | (filer.maintenanceRelease() << kMaintenanceShift);
    PvProxy2OrigDxfFiler kept(filer.database());
    kept.startWriting(*this);
    while (!filer.atEndOfObject() && !filer.atExtendedData())
        kept.copyItem(filer);
    kept.finish();
}

void PvDbProxyData::writeDxf(PvDbDxfFiler& filer, std::span<const std::uint8_t>* graphics) const
{
    const DwgVersion version = filer.version();
    const bool isOld = version < DwgVersion::R14;
    filer.writeSubclassName(graphics ? (isOld ? kOldEntityMarker : kEntityMarker)
                                     : (isOld ? kOldObjectMarker : kObjectMarker));
    filer.writeInt32(90, graphics ? kEntityType : kObjectType);
    if (originalClass)
        filer.writeString(1, originalClass->name());
    else
        filer.writeInt32(91, fileClassNumber);
    if (version > DwgVersion::R14) {
        filer.writeInt32(95, dataFormat);
        filer.writeInt16(70, dataIsDxf);
    }
    const bool hasLongSizes = version >= DwgVersion::R2010Beta;
    if (graphics) {
        static constexpr std::uint8_t kEmpty[] = {PvDbProxyGraphics::kEmptySize, 0, 0, 0, 0, 0, 0, 0};
        const std::span<const std::uint8_t> bytes =
            graphics->empty() ? std::span<const std::uint8_t>(kEmpty) : *graphics;
        if (hasLongSizes)
            filer.writeInt64(160, static_cast<std::int64_t>(bytes.size()));
        else
            filer.writeInt32(92, static_cast<std::int32_t>(bytes.size()));
        filer.writeBinaryChunk(310, bytes);
    }
    if (dataIsDxf) {
        // The groups of the class, as they came.
        PvProxy2OrigDxfFiler kept(filer.database());
        kept.startReading(*this);
        pvCopyDxfObjectItems(kept, filer);
        return;
    }
    if (version >= DwgVersion::R2007Beta && textBits > 0) {
        if (hasLongSizes)
            filer.writeInt64(162, static_cast<std::int64_t>(textBits));
        else
            filer.writeInt32(96, static_cast<std::int32_t>(textBits));
        filer.writeBinaryChunk(311, text);
    }
    if (hasLongSizes)
        filer.writeInt64(161, static_cast<std::int64_t>(dataBits));
    else
        filer.writeInt32(93, static_cast<std::int32_t>(dataBits));
    if (!data.empty())
        filer.writeBinaryChunk(310, data);
    for (const PvDbObjectId id : references)
        filer.writeObjectId(kReferenceCodes[0], id);
    if (!references.empty())
        filer.writeInt32(94, 0);
}

bool PvDbProxyData::canWriteOriginalData(const PvDbFiler& filer)
{
    constexpr std::int32_t kVersionBits = 0xFFFF;
    const auto target = static_cast<std::int32_t>(filer.version());
    const std::int32_t stored = dataFormat & kVersionBits;
    const bool isDxfFiler = dynamic_cast<const PvDbDxfFiler*>(&filer) != nullptr;
    passesThrough = filer.isFileFiler() && isDxfFiler == dataIsDxf &&
                    (stored == target || (stored < target && target <= static_cast<std::int32_t>(DwgVersion::R14)));
    return passesThrough;
}

std::int32_t PvDbProxyData::dwgProxyType() const
{
    return originalClass && originalClass->isDerivedFrom(PvDbEntity::classDescriptor()) ? kEntityType : kObjectType;
}

void pvCopyDxfObjectItems(PvDbDxfFiler& reader, PvDbDxfFiler& writer)
{
    while (!reader.atEndOfObject())
        writer.copyItem(reader);
}
