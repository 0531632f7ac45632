#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbStandardsExemption.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <cstring>

PV_DEFINE_CLASS(PvDbLinetypeTableRecord, .name = u"AcDbLinetypeTableRecord", .dxfName = u"LTYPE",
                .appName = kCoreAppName, .dwgType = 57, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbDgnLSPE, .name = u"PvDbDgnLSPE", .isAbstract = true);

namespace {

using DashFlag = PvGiLinetypeDash::Flag;

constexpr PvStringView kSubclass = u"AcDbLinetypeTableRecord";
constexpr PvStringView kRoundTripName = u"ACAD_XREC_ROUNDTRIP";
constexpr PvStringView kDashFlagsTag = u"ACAD_ROUNDTRIP_2011_LINETYPE";
constexpr int kMaxDashes = 127;
constexpr std::size_t kMaxDxfDashes = 12;
constexpr std::size_t kMaxDwgDashes = 255;
constexpr double kLengthTolerance = 1e-10;

std::size_t stringsAreaSize(DwgVersion version)
{
    return version <= DwgVersion::R2004 ? 256 : 512;
}

bool hasText(const PvGiLinetypeDash& dash)
{
    return dash.flags.has(DashFlag::Text);
}

/// The text that starts at `position` of a DWG strings area, if it ends inside it.
std::optional<PvString> textInArea(std::span<const std::uint8_t> area, std::size_t position, DwgVersion version,
                                   PvCodePageIndex codePage)
{
    if (version <= DwgVersion::R2004) {
        if (position >= area.size())
            return std::nullopt;
        const auto begin = area.begin() + static_cast<std::ptrdiff_t>(position);
        const auto end = std::find(begin, area.end(), std::uint8_t{0});
        if (end == area.end())
            return std::nullopt;
        return pvNarrowToWide(codePage, std::string_view(reinterpret_cast<const char*>(&*begin), end - begin));
    }
    std::u16string text;
    for (std::size_t unit = position; 2 * unit + 1 < area.size(); ++unit) {
        const auto character = static_cast<char16_t>(area[2 * unit] | area[2 * unit + 1] << 8);
        if (character == 0)
            return PvString(std::move(text));
        text.push_back(character);
    }
    return std::nullopt;
}

/// Copies the text into the area at the write position, when it fits with its terminator. Answers where it went.
std::optional<std::size_t> putInArea(std::vector<std::uint8_t>& area, std::size_t& writePosition, const PvString& text,
                                     DwgVersion version, PvCodePageIndex codePage)
{
    if (version <= DwgVersion::R2004) {
        const std::string bytes = pvWideToNarrow(codePage, text);
        if (writePosition + bytes.size() + 1 > area.size())
            return std::nullopt;
        std::memcpy(area.data() + writePosition, bytes.data(), bytes.size());
        const std::size_t at = writePosition;
        writePosition += bytes.size() + 1;
        return at;
    }
    if (2 * (writePosition + text.size() + 1) > area.size())
        return std::nullopt;
    pvWriteUtf16LeBytes(text, std::span(area).subspan(2 * writePosition));
    const std::size_t at = writePosition;
    writePosition += text.size() + 1;
    return at;
}

} // namespace

// Properties

void PvDbLinetypeTableRecord::setDescription(const PvString& text)
{
    checkWriteAccess();
    m_description = text;
}

void PvDbLinetypeTableRecord::setAlignment(std::uint8_t alignment)
{
    checkWriteAccess();
    m_alignment = alignment;
}

void PvDbLinetypeTableRecord::setPatternLength(double length)
{
    checkWriteAccess();
    m_pattern.setPatternLength(std::isfinite(length) && std::abs(length) > kLengthTolerance ? length : 0.0);
}

void PvDbLinetypeTableRecord::setNumDashes(int count)
{
    if (count < 0 || count > kMaxDashes)
        throw PvError(PvResult::InvalidInput);
    checkWriteAccess();
    m_pattern.dashes().assign(static_cast<std::size_t>(count), PvGiLinetypeDash());
}

void PvDbLinetypeTableRecord::setDashAt(int index, const PvGiLinetypeDash& dash)
{
    if (index < 0 || index >= numDashes())
        throw PvError(PvResult::InvalidIndex);
    checkWriteAccess();
    m_pattern.dashes()[static_cast<std::size_t>(index)] = dash;
    m_pattern.setPatternLength(0.0);
}

void PvDbLinetypeTableRecord::setDashLengthAt(int index, double length)
{
    if (index < 0 || index >= numDashes())
        throw PvError(PvResult::InvalidIndex);
    checkWriteAccess();
    m_pattern.dashes()[static_cast<std::size_t>(index)].length = length;
}

int PvDbLinetypeTableRecord::shapeNumberAt(int index) const
{
    const PvGiLinetypeDash& dash = dashAt(index);
    return dash.flags.has(DashFlag::Shape) ? dash.shapeNumber : 0;
}

bool PvDbLinetypeTableRecord::shapeIsUcsOrientedAt(int index) const
{
    return dashAt(index).flags.has(DashFlag::AbsoluteRotation);
}

void PvDbLinetypeTableRecord::setXrefBlockIdFromName(const PvDbSymbolTable& blockTable)
{
    PvDbSymbolTableRecord::setXrefBlockIdFromName(blockTable);
    for (const PvGiLinetypeDash& dash : m_pattern.dashes()) {
        const auto style = PvDbObjectId(dash.styleId).openObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Write);
        if (style && style->isDependent() && style->isShapeFile() && !style->xrefBlockId())
            style->setXrefBlockId(m_xrefBlockId);
    }
}

// Protection of the reserved linetypes

namespace {

/// "Continuous", "ByLayer" or "ByBlock" when the record is the database's linetype of that name.
std::optional<PvStringView> reservedNameOf(const PvDbLinetypeTableRecord& record)
{
    if (!record.isDBRO())
        return std::nullopt;
    const PvDbDatabase& database = *record.database();
    const PvDbObjectId id = record.objectId();
    if (id == database.getLinetypeContinuousId())
        return PvDbSymbolName::kContinuous;
    if (id == database.getLinetypeByLayerId())
        return PvDbSymbolName::kByLayer;
    if (id == database.getLinetypeByBlockId())
        return PvDbSymbolName::kByBlock;
    return std::nullopt;
}

} // namespace

void PvDbLinetypeTableRecord::doSetName(const PvString& name)
{
    if (const std::optional<PvStringView> reserved = reservedNameOf(*this);
        reserved && !pvEqualsNoCase(name, *reserved))
        throw PvError(PvResult::InvalidInput);
    PvDbSymbolTableRecord::doSetName(name);
}

PvResult PvDbLinetypeTableRecord::doErase(bool erasing)
{
    if (erasing && (reservedNameOf(*this) || (isDBRO() && objectId() == database()->header().getCELTYPE())))
        return PvResult::ObjectCantBeErased;
    return PvDbSymbolTableRecord::doErase(erasing);
}

// Drawing

PvGiAttributes PvDbLinetypeTableRecord::doSetAttributes(PvGiDrawableTraits* traits) const
{
    checkReadAccess();
    PvGiAttributes flags = PvDbSymbolTableRecord::doSetAttributes(traits);
    if (isDBRO()) {
        const PvDbDatabase& database = *this->database();
        flags.set(PvGiAttribute::LinetypeContinuous, objectId() == database.getLinetypeContinuousId());
        flags.set(PvGiAttribute::ByBlock, objectId() == database.getLinetypeByBlockId());
        flags.set(PvGiAttribute::ByLayer, objectId() == database.getLinetypeByLayerId());
        if (flags.has({PvGiAttribute::LinetypeContinuous, PvGiAttribute::ByBlock, PvGiAttribute::ByLayer}))
            return flags;
    }
    if (auto* extension = static_cast<const PvDbDgnLSPE*>(queryInterface(PvDbDgnLSPE::classDescriptor()));
        extension && extension->setAttributes(*this, flags, traits))
        return flags;
    auto* linetypeTraits = dynamic_cast<PvGiLinetypeTraits*>(traits);
    if (!linetypeTraits)
        return flags;
    linetypeTraits->linetype = m_pattern;
    linetypeTraits->linetype.setPatternLength(m_pattern.patternLength());
    if (isDBRO())
        linetypeTraits->scale /= pvDbAnnotationLinetypeScale(*database());
    return flags;
}

// DWG

void PvDbLinetypeTableRecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbSymbolTableRecord::readDwgFields(filer);
    m_description = filer.readString();
    const double length = filer.readDouble();
    m_pattern.setPatternLength(std::isfinite(length) && std::abs(length) > kLengthTolerance ? length : 0.0);
    m_alignment = filer.readUInt8();
    PvArray<PvGiLinetypeDash>& dashes = m_pattern.dashes();
    // A copy in memory counts every dash; a file counts them in a byte.
    dashes.assign(filer.isFileFiler() ? filer.readUInt8() : filer.readCount(PvMinBits::Double + PvMinBits::Byte),
                  PvGiLinetypeDash());

    if (!filer.isFileFiler()) {
        for (PvGiLinetypeDash& dash : dashes) {
            dash.length = filer.readDouble();
            dash.flags = PvFlags<DashFlag>::fromBits(filer.readUInt8());
            if (!dash.hasTextOrShape())
                continue;
            dash.offset = filer.readVector2d();
            dash.shapeScale = filer.readDouble();
            dash.rotation = filer.readDouble();
            dash.styleId = filer.readHardPointerId().stub();
            if (dash.flags.has(DashFlag::Shape))
                dash.shapeNumber = filer.readUInt16();
            else
                dash.text = filer.readString();
        }
        return;
    }

    bool anyText = false;
    for (PvGiLinetypeDash& dash : dashes) {
        dash.length = filer.readDouble();
        dash.shapeNumber = filer.readUInt16();
        dash.offset = filer.readVector2d();
        dash.shapeScale = filer.readDouble();
        dash.rotation = filer.readDouble();
        dash.flags = PvFlags<DashFlag>::fromBits(filer.readUInt16());
        dash.styleId = filer.readHardPointerId().stub();
        anyText = anyText || hasText(dash);
    }
    if (filer.version() > DwgVersion::R2004 && !anyText)
        return;
    std::vector<std::uint8_t> area(stringsAreaSize(filer.version()));
    filer.readBytes(area);
    for (PvGiLinetypeDash& dash : dashes) {
        if (!hasText(dash))
            continue;
        // A position that leads out of the area gives no text.
        dash.text = textInArea(area, dash.shapeNumber, filer.version(), filer.codePage()).value_or(PvString());
        dash.shapeNumber = 0;
    }
}

void PvDbLinetypeTableRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbSymbolTableRecord::writeDwgFields(filer);
    filer.writeString(m_description);
    // A file counts the dashes in a byte: those beyond what it can count are not written, and not read back, and the
    // pattern it holds is as long as the dashes that it holds.
    const std::span<const PvGiLinetypeDash> filedDashes(m_pattern.dashes().data(),
                                                        std::min(m_pattern.dashes().size(), kMaxDwgDashes));
    const bool isCut = filer.isFileFiler() && filedDashes.size() < m_pattern.dashes().size();
    filer.writeDouble(isCut ? pvGiDashesLength(filedDashes) : m_pattern.patternLength());
    filer.writeUInt8(m_alignment);
    if (!filer.isFileFiler()) {
        // A copy in memory, as a clone or an undo makes, keeps every dash.
        const PvArray<PvGiLinetypeDash>& dashes = m_pattern.dashes();
        filer.writeCount(dashes.size());
        for (const PvGiLinetypeDash& dash : dashes) {
            filer.writeDouble(dash.length);
            filer.writeUInt8(static_cast<std::uint8_t>(dash.flags.bits()));
            if (!dash.hasTextOrShape())
                continue;
            filer.writeVector2d(dash.offset);
            filer.writeDouble(dash.shapeScale);
            filer.writeDouble(dash.rotation);
            filer.writeHardPointerId(dash.styleId);
            if (dash.flags.has(DashFlag::Shape))
                filer.writeUInt16(dash.shapeNumber);
            else
                filer.writeString(dash.text);
        }
        return;
    }

    const std::span<const PvGiLinetypeDash> dashes = filedDashes;
    filer.writeUInt8(static_cast<std::uint8_t>(dashes.size()));
    std::vector<std::uint8_t> area(stringsAreaSize(filer.version()));
    std::size_t writePosition = 0;
    bool anyText = false;
    for (const PvGiLinetypeDash& dash : dashes) {
        std::uint16_t number = dash.shapeNumber;
        if (hasText(dash)) {
            anyText = true;
            const std::optional<std::size_t> at =
                putInArea(area, writePosition, dash.text, filer.version(), filer.codePage());
            number = static_cast<std::uint16_t>(at.value_or(writePosition));
        }
        filer.writeDouble(dash.length);
        filer.writeUInt16(number);
        filer.writeVector2d(dash.offset);
        filer.writeDouble(dash.shapeScale);
        filer.writeDouble(dash.rotation);
        filer.writeUInt16(dash.flags.bits());
        filer.writeHardPointerId(dash.styleId);
    }
    if (filer.version() <= DwgVersion::R2004 || anyText)
        filer.writeBytes(area);
}

// DXF

void PvDbLinetypeTableRecord::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbSymbolTableRecord::readDxfFields(filer);
    PvArray<PvGiLinetypeDash>& dashes = m_pattern.dashes();
    dashes.clear();
    bool isSized = false;
    std::size_t next = 0;
    std::size_t beyondCount = 0;
    PvGiLinetypeDash* dash = nullptr;
    const auto startDash = [&](double length) {
        // A count that the file gave sizes the array; without one the dashes come as they are. A dash beyond the
        // count has nowhere to be stored: it is left out, with what the groups after it say of it.
        if (next >= dashes.size()) {
            if (isSized) {
                ++beyondCount;
                dash = nullptr;
                return;
            }
            dashes.resize(next + 1);
        }
        dash = &dashes[next++];
        *dash = PvGiLinetypeDash();
        dash->length = length;
    };
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 2:
            m_name = filer.readString();
            nameChanged();
            break;
        case 3: m_description = filer.readString(); break;
        case 70: setFlags(filer.readUInt8()); break;
        case 72: m_alignment = filer.readUInt8(); break;
        case 73:
            dashes.resize(filer.readCount());
            isSized = true;
            break;
        case 40: {
            const double length = filer.readDouble();
            m_pattern.setPatternLength(std::abs(length) > kLengthTolerance ? length : 0.0);
            break;
        }
        case 49:
            startDash(filer.readDouble());
            // A dash of an R12 file is set as setDashAt sets one, which forgets the length given before it.
            if (filer.version() <= DwgVersion::R12)
                m_pattern.setPatternLength(0.0);
            break;
        case 74:
            if (dash)
                dash->flags = PvFlags<DashFlag>::fromBits(filer.readUInt16());
            break;
        case 75:
            if (dash)
                dash->shapeNumber = filer.readUInt16();
            break;
        case 340:
            if (dash)
                dash->styleId = filer.readObjectId().stub();
            break;
        case 46:
            if (dash)
                dash->shapeScale = filer.readDouble();
            break;
        case 50:
            if (dash)
                dash->rotation = filer.readAngle();
            break;
        case 44:
            if (dash)
                dash->offset.x = filer.readDouble();
            break;
        case 45:
            if (dash)
                dash->offset.y = filer.readDouble();
            break;
        case 9:
            if (dash)
                dash->text = filer.readString();
            break;
        }
    }
    if (next < dashes.size() && !isSized)
        dashes.resize(next);
    if (beyondCount > 0) {
        if (const PvDbDatabase* drawing = database() ? database() : filer.database())
            drawing->warning(pvFormat(u"The linetype %ls has %d dashes beyond its count of %d, which are left out",
                                      m_name, beyondCount, dashes.size()));
    }
    if (filer.isFileFiler())
        clearDependenceWithoutBar();
}

std::span<const PvGiLinetypeDash> PvDbLinetypeTableRecord::writeDxfSummary(PvDbDxfFiler& filer) const
{
    const std::span<const PvGiLinetypeDash> dashes(m_pattern.dashes().data(),
                                                   std::min(m_pattern.dashes().size(), kMaxDxfDashes));
    filer.writeString(3, m_description);
    filer.writeInt16(72, m_alignment);
    filer.writeInt16(73, static_cast<std::int16_t>(dashes.size()));
    filer.writeDouble(40, m_pattern.patternLength());
    return dashes;
}

void PvDbLinetypeTableRecord::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFields(filer);
    for (const PvGiLinetypeDash& dash : writeDxfSummary(filer)) {
        filer.writeDouble(49, dash.length);
        filer.writeInt16(74, static_cast<std::int16_t>(dash.flags.bits()));
        if (dash.flags.bits() == 0)
            continue;
        filer.writeInt16(75, hasText(dash) ? 0 : static_cast<std::int16_t>(dash.shapeNumber));
        filer.writeObjectId(340, dash.styleId);
        filer.writeDouble(46, dash.shapeScale);
        filer.writeAngle(50, dash.rotation);
        filer.writeDouble(44, dash.offset.x);
        filer.writeDouble(45, dash.offset.y);
        if (hasText(dash))
            filer.writeString(9, dash.text);
    }
}

void PvDbLinetypeTableRecord::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFieldsR12(filer);
    for (const PvGiLinetypeDash& dash : writeDxfSummary(filer))
        filer.writeDouble(49, dash.length);
}

// Audit

void PvDbLinetypeTableRecord::doAudit(PvDbAuditInfo& info)
{
    PvDbSymbolTableRecord::doAudit(info);
    auditPattern(info);
}

void PvDbLinetypeTableRecord::auditPattern(PvDbAuditInfo& info)
{
    PvArray<PvGiLinetypeDash>& dashes = m_pattern.dashes();
    const auto fix = [this] {
        upgradeToWrite();
        checkWriteAccess();
    };
    if (dashes.size() == 1) {
        if (info.report(this, u"Dash count less than 2", pvMessageText(PvMessage::Invalid),
                        PvDbSymbolName::kContinuous)) {
            fix();
            dashes.clear();
            m_pattern.setPatternLength(0.0);
        }
    } else {
        constexpr std::uint16_t kKnownFlags = 0x7;
        for (PvGiLinetypeDash& dash : dashes) {
            if ((dash.flags.bits() & ~kKnownFlags) != 0 &&
                info.report(this, u"Bad complex LineType element type", pvFormat(u"Not <= %d", 7),
                            pvFormatMessage(PvMessage::SetToInteger, 0))) {
                fix();
                dash = PvGiLinetypeDash();
            }
        }
    }
    if (dashes.empty() && m_pattern.patternLength() != 0.0 &&
        info.report(this, u"Continuous pattern length is not zero", pvFormat(u"Not %g", 0.0),
                    pvFormatMessage(PvMessage::SetToReal, 0.0))) {
        fix();
        m_pattern.setPatternLength(0.0);
    }
    if (std::ranges::any_of(m_description, [](char16_t c) { return c < 32; }) &&
        info.report(this, u"Description unprintable", m_description, {})) {
        fix();
        for (char16_t control = 0; control < 32; ++control)
            m_description.remove(control);
    }
}

// Conversion

void PvDbLinetypeTableRecord::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbSymbolTableRecord::doDecomposeForSave(to);
    pvDbDropStandardsExemptionForSave(*this, to);
    PvArray<PvGiLinetypeDash>& dashes = m_pattern.dashes();
    const auto isUpright = [](const PvGiLinetypeDash& dash) { return dash.flags.has(DashFlag::Upright); };
    if (to.format == PvDbFileType::Dwg || to.version >= DwgVersion::R2013 || std::ranges::none_of(dashes, isUpright))
        return;
    PvBinaryData chunk;
    const auto append = [&chunk](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            chunk.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    append(static_cast<std::uint32_t>(dashes.size() + 1));
    for (const PvGiLinetypeDash& dash : dashes)
        append(dash.flags.bits());
    const auto xrecord = createXrecord(kRoundTripName);
    PvResBufPtr head = PvResBuf::create(102, kDashFlagsTag);
    head->setNext(PvResBuf::create(310, std::span<const std::uint8_t>(chunk)));
    xrecord->appendResBufChain(head);
    for (PvGiLinetypeDash& dash : dashes)
        dash.flags.clear(DashFlag::Upright);
}

void PvDbLinetypeTableRecord::doComposeForLoad(const PvDbConversion& from)
{
    PvDbSymbolTableRecord::doComposeForLoad(from);
    const auto xrecord = extensionDictionary() ? findXrecord(kRoundTripName, PvDbOpenMode::Write) : nullptr;
    if (!xrecord)
        return;
    const PvResBufPtr chain = xrecord->resBufChain();
    PvResBufPtr before;
    for (PvResBufPtr item = chain; item; before = item, item = item->next()) {
        if (item->restype() != 102 || item->getString() != kDashFlagsTag)
            continue;
        const PvResBufPtr data = item->next();
        if (!data || data->restype() != 310)
            return;
        const PvBinaryData& bytes = data->getBinaryChunk();
        const auto integerAt = [&bytes](std::size_t index) {
            std::uint32_t value = 0;
            for (int i = 3; i >= 0; --i)
                value = value << 8 | bytes[4 * index + static_cast<std::size_t>(i)];
            return value;
        };
        const std::size_t integers = bytes.size() / 4;
        PvArray<PvGiLinetypeDash>& dashes = m_pattern.dashes();
        const std::size_t stated = integers > 0 ? integerAt(0) : 0;
        for (std::size_t i = 0; i + 1 < stated && i < dashes.size() && i + 1 < integers; ++i)
            dashes[i].flags = PvFlags<DashFlag>::fromBits(static_cast<std::uint16_t>(integerAt(i + 1)));

        const PvResBufPtr rest = data->next();
        if (before)
            before->setNext(rest);
        const PvResBufPtr remaining = before ? chain : rest;
        if (remaining) {
            xrecord->setFromResBufChain(remaining);
        } else {
            xrecord->erase();
            releaseExtensionDictionary();
        }
        return;
    }
}
