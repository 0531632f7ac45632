#include "kernel/db/entities/text/PvDbAttribute.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiWorldDraw.h"

// Attributes are not the text's subclass in DXF: their records hold "AcDbText" and then their own.
PV_DEFINE_CLASS(PvDbAttribute, .name = u"AcDbAttribute", .dxfName = u"ATTRIB", .appName = kCoreAppName, .dwgType = 2,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbAttributeDefinition, .name = u"AcDbAttributeDefinition", .dxfName = u"ATTDEF",
                .appName = kCoreAppName, .dwgType = 3, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kAttributeSubclass = u"AcDbAttribute";
constexpr PvStringView kDefinitionSubclass = u"AcDbAttributeDefinition";
constexpr PvStringView kTextSubclass = u"AcDbText";
/// DXF group 70 holds these; the lock has a group of its own.
constexpr std::uint8_t kFiledFlags = 0xF;

enum class AttributeMode : std::int16_t { None = 0, Normal = 1, All = 2 };

} // namespace

void PvDbAttribute::setTag(PvString tag)
{
    checkWriteAccess();
    m_tag = std::move(tag);
}

void PvDbAttribute::setFieldLength(std::int16_t length)
{
    checkWriteAccess();
    m_fieldLength = length;
}

void PvDbAttribute::setFlag(Flag flag, bool on)
{
    checkWriteAccess();
    m_flags.set(flag, on);
}

bool PvDbAttribute::isShownByMode(const PvDbDatabase* drawing) const
{
    const auto mode = drawing ? static_cast<AttributeMode>(drawing->header().getATTMODE()) : AttributeMode::Normal;
    return mode == AttributeMode::All || (mode == AttributeMode::Normal && !isInvisible());
}

std::int16_t PvDbAttribute::filedFlags() const
{
    return static_cast<std::int16_t>(m_flags.bits() & kFiledFlags);
}

bool PvDbAttribute::doWorldDraw(PvGiWorldDraw& draw) const
{
    if (isShownByMode(database()))
        PvDbText::doWorldDraw(draw);
    return true;
}

void PvDbAttribute::readAttributeDwg(PvDbDwgFiler& filer)
{
    if (filer.version() >= DwgVersion::R2010Beta)
        m_recordVersion = filer.readUInt8();
    m_tag = filer.readString();
    m_fieldLength = filer.readInt16();
    m_flags = PvFlags<Flag>::fromBits(filer.readUInt8() & kFiledFlags);
    if (filer.version() >= DwgVersion::R2007Beta)
        m_flags.set(Flag::LockedInBlock, filer.readBool());
    // Copies in memory say whether a multiline text follows; this kernel makes none, so there is none to read.
    if (!filer.isFileFiler() && filer.version() >= DwgVersion::R2007Beta && filer.readBool())
        pvThrowError(PvResult::ObjectImproperlyRead);
}

void PvDbAttribute::writeAttributeDwg(PvDbDwgFiler& filer) const
{
    if (filer.version() >= DwgVersion::R2010Beta)
        filer.writeUInt8(m_recordVersion);
    filer.writeString(m_tag);
    filer.writeInt16(m_fieldLength);
    filer.writeUInt8(static_cast<std::uint8_t>(m_flags.bits() & kFiledFlags));
    if (filer.version() >= DwgVersion::R2007Beta)
        filer.writeBool(m_flags.has(Flag::LockedInBlock));
    if (!filer.isFileFiler() && filer.version() >= DwgVersion::R2007Beta)
        filer.writeBool(false);
}

void PvDbAttribute::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbText::readDwgFields(filer);
    readAttributeDwg(filer);
}

void PvDbAttribute::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbText::writeDwgFields(filer);
    writeAttributeDwg(filer);
}

PvStringView PvDbAttribute::attributeSubclass() const
{
    return kAttributeSubclass;
}

/// Groups of the attribute's own; in R12 files, which have no markers, they come among the text's.
bool PvDbAttribute::readTextGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 2: m_tag = filer.readString(); return true;
    case 70:
        m_flags = PvFlags<Flag>::fromBits(static_cast<std::uint8_t>(filer.readInt16() & kFiledFlags)) |
                  (m_flags & Flag::LockedInBlock);
        return true;
    case 73: m_fieldLength = filer.readInt16(); return true;
    case 74: readVerticalMode(filer); return true;
    case 280: m_flags.set(Flag::LockedInBlock, filer.readInt16() != 0); return true;
    default: return PvDbText::readTextGroup(filer, code);
    }
}

void PvDbAttribute::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbText::readDxfFields(filer);
    if (!filer.hasSubclass(attributeSubclass()))
        return;
    for (const int code : filer.groups(attributeSubclass())) {
        // Newer files embed the multiline form after group 101; its groups are not the attribute's.
        if (code == 101) {
            filer.skipFields();
            break;
        }
        if (code == 11 || code == 210)
            continue;
        if (!readTextGroup(filer, code))
            readCommonDxfGroup(filer, code);
    }
}

void PvDbAttribute::writeAttributeGroups(PvDbDxfFiler& filer) const
{
    filer.writeString(2, m_tag);
    filer.writeInt16(70, filedFlags());
    filer.writeInt16Opt(74, static_cast<std::int16_t>(verticalMode()));
    if (filer.version() >= DwgVersion::R2007Beta)
        filer.writeInt16(280, m_flags.has(Flag::LockedInBlock) ? 1 : 0);
}

void PvDbAttribute::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kTextSubclass);
    writeDxfGroups(filer, false);
    filer.writeSubclassName(kAttributeSubclass);
    writeAttributeGroups(filer);
}

void PvDbAttribute::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeDxfGroups(filer, true);
    filer.writeString(2, m_tag);
    filer.writeInt16(70, filedFlags());
    filer.writeInt16Opt(74, static_cast<std::int16_t>(verticalMode()));
}

void PvDbAttributeDefinition::setPrompt(PvString prompt)
{
    checkWriteAccess();
    m_prompt = std::move(prompt);
}

PvStringView PvDbAttributeDefinition::attributeSubclass() const
{
    return kDefinitionSubclass;
}

bool PvDbAttributeDefinition::readTextGroup(PvDbDxfFiler& filer, int code)
{
    if (code != 3)
        return PvDbAttribute::readTextGroup(filer, code);
    m_prompt = filer.readString();
    return true;
}

void PvDbAttributeDefinition::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbAttribute::readDwgFields(filer);
    if (filer.version() >= DwgVersion::R2010Beta)
        m_definitionVersion = filer.readUInt8();
    m_prompt = filer.readString();
}

void PvDbAttributeDefinition::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbAttribute::writeDwgFields(filer);
    if (filer.version() >= DwgVersion::R2010Beta)
        filer.writeUInt8(m_definitionVersion);
    filer.writeString(m_prompt);
}

void PvDbAttributeDefinition::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kTextSubclass);
    writeDxfGroups(filer, false);
    filer.writeSubclassName(kDefinitionSubclass);
    filer.writeString(3, m_prompt);
    writeAttributeGroups(filer);
}

void PvDbAttributeDefinition::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeDxfGroups(filer, true);
    filer.writeString(3, m_prompt);
    filer.writeString(2, tag());
    filer.writeInt16(70, filedFlags());
    filer.writeInt16Opt(74, static_cast<std::int16_t>(verticalMode()));
}

/// Definitions in a layout show their tag; inside a block, a constant one shows its value and the others nothing.
bool PvDbAttributeDefinition::doWorldDraw(PvGiWorldDraw& draw) const
{
    const auto owner = ownerId().openObject<PvDbBlockTableRecord>();
    if (!owner || owner->isLayout()) {
        drawString(draw, tag());
        return true;
    }
    if (isConstant() && isShownByMode(database()))
        PvDbText::doWorldDraw(draw);
    return true;
}
