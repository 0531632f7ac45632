#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTable.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>

PV_DEFINE_CLASS(PvDbMlineStyle, .name = u"AcDbMlineStyle", .dxfName = u"MLINESTYLE", .appName = kCoreAppName,
                .dwgType = 73, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kSharedGraphics);

namespace {

using Flag = PvDbMlineStyle::Flag;

/// The pairs of flags that DWG files store exchanged; 0x10 and 0x100 stay where they are.
constexpr std::pair<std::uint16_t, std::uint16_t> kDwgFlagPairs[] = {
    {0x1, 0x2}, {0x2, 0x1}, {0x10, 0x10}, {0x20, 0x40}, {0x40, 0x20}, {0x100, 0x100}, {0x200, 0x400}, {0x400, 0x200},
};

std::uint16_t exchangeFlags(std::uint16_t bits, bool toDwg)
{
    std::uint16_t converted = 0;
    for (const auto& [inMemory, inDwg] : kDwgFlagPairs) {
        if (bits & (toDwg ? inMemory : inDwg))
            converted |= toDwg ? inDwg : inMemory;
    }
    return converted;
}

constexpr std::size_t kMaxNameLength = 31;
constexpr double kMinAngleDegrees = 10;
constexpr double kMaxAngleDegrees = 170;
constexpr double kRightAngleDegrees = 90;

double degreesOf(double radians)
{
    return radians / std::numbers::pi * 180;
}

/// The name cut to what the rules allow, with its blanks made underscores.
PvString repairedName(PvStringView name)
{
    PvString repaired(name.substr(0, std::min(name.size(), kMaxNameLength)));
    repaired.replace(u' ', u'_');
    return repaired;
}

PvSmartPtr<PvDbLinetypeTable> linetypesOf(const PvDbDatabase* database)
{
    return database ? database->getLinetypeTableId().openObject<PvDbLinetypeTable>() : nullptr;
}

/// The index in the linetype table that a file keeps for an element's linetype. A linetype that the table does not
/// hold, such as one erased or of another drawing, is filed as the continuous line, which a reader takes for an index
/// that it cannot resolve too; only a table without that line leaves nothing to file.
int filedLinetypeIndex(const PvDbLinetypeTable* linetypes, PvDbObjectId linetypeId)
{
    if (!linetypes)
        throw PvError(PvResult::InvalidKey);
    int index = linetypes->indexOf(linetypeId);
    if (index < 0)
        index = linetypes->indexOf(PvDbSymbolName::kContinuous);
    if (index < 0)
        throw PvError(PvResult::InvalidKey);
    return index;
}

} // namespace

bool pvDbIsValidMlineStyleName(PvStringView name)
{
    return name.size() <= kMaxNameLength && name.find(u' ') == PvStringView::npos;
}

// Properties

void PvDbMlineStyle::setName(const PvString& name)
{
    if (!pvDbIsValidMlineStyleName(name))
        throw PvError(PvResult::InvalidInput);
    checkWriteAccess();
    m_name = name;
}

void PvDbMlineStyle::setDescription(const PvString& text)
{
    checkWriteAccess();
    m_description = text;
}

void PvDbMlineStyle::setFillColor(const PvCmColor& color)
{
    checkWriteAccess();
    m_fillColor = color;
}

void PvDbMlineStyle::setStartAngle(double radians)
{
    checkWriteAccess();
    m_startAngle = radians;
}

void PvDbMlineStyle::setEndAngle(double radians)
{
    checkWriteAccess();
    m_endAngle = radians;
}

void PvDbMlineStyle::setFlags(PvFlags<Flag> flags)
{
    checkWriteAccess();
    m_flags = flags;
}

std::size_t PvDbMlineStyle::addElement(double offset, const PvCmColor& color, PvDbObjectId linetypeId)
{
    checkWriteAccess();
    const auto place = std::find_if(m_elements.begin(), m_elements.end(),
                                    [&](const Element& element) { return element.offset <= offset; });
    const auto added = m_elements.insert(place, Element{offset, color, linetypeId});
    return static_cast<std::size_t>(added - m_elements.begin());
}

void PvDbMlineStyle::removeElementAt(std::size_t index)
{
    if (index >= m_elements.size())
        throw PvError(PvResult::InvalidIndex);
    checkWriteAccess();
    m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(index));
}

void PvDbMlineStyle::setStandardElements(PvDbObjectId byLayerLinetypeId)
{
    constexpr double kHalfWidth = 0.5;
    checkWriteAccess();
    m_elements.clear();
    const PvCmColor byLayer(PvCmEntityColor::Method::ByLayer);
    addElement(kHalfWidth, byLayer, byLayerLinetypeId);
    addElement(-kHalfWidth, byLayer, byLayerLinetypeId);
}

// DWG

void PvDbMlineStyle::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_name = filer.readString();
    m_description = filer.readString();
    m_flags = PvFlags<Flag>::fromBits(exchangeFlags(filer.readUInt16(), false));
    m_fillColor.dwgIn(filer);
    m_startAngle = filer.readDouble();
    m_endAngle = filer.readDouble();
    const std::uint8_t count = filer.readUInt8();
    m_elements.clear();

    PvSmartPtr<PvDbLinetypeTable> linetypes;
    PvDbObjectId continuous;
    if (filer.isFileFiler()) {
        linetypes = linetypesOf(database());
        continuous = linetypes ? linetypes->getAt(PvDbSymbolName::kContinuous) : PvDbObjectId();
    }
    for (std::uint8_t i = 0; i < count; ++i) {
        Element element;
        element.offset = filer.readDouble();
        element.color.dwgIn(filer);
        if (filer.isFileFiler()) {
            const std::int16_t index = filer.readInt16();
            element.linetypeId = continuous;
            if (linetypes) {
                try {
                    element.linetypeId = linetypes->idAt(index);
                } catch (const PvError&) {
                    // An index that the table lacks stands for the line that every drawing has.
                }
            }
        } else {
            element.linetypeId = filer.readHardPointerId();
        }
        m_elements.push_back(element);
    }
}

void PvDbMlineStyle::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeString(m_name);
    filer.writeString(m_description);
    filer.writeUInt16(exchangeFlags(m_flags.bits(), true));
    m_fillColor.dwgOut(filer);
    filer.writeDouble(m_startAngle);
    filer.writeDouble(m_endAngle);
    filer.writeUInt8(static_cast<std::uint8_t>(std::min(m_elements.size(), kMaxElements)));
    const auto linetypes = filer.isFileFiler() ? linetypesOf(database()) : nullptr;
    for (std::size_t i = 0; i < std::min(m_elements.size(), kMaxElements); ++i) {
        const Element& element = m_elements[i];
        filer.writeDouble(element.offset);
        element.color.dwgOut(filer);
        if (!filer.isFileFiler()) {
            filer.writeHardPointerId(element.linetypeId);
            continue;
        }
        filer.writeInt16(static_cast<std::int16_t>(filedLinetypeIndex(linetypes.get(), element.linetypeId)));
    }
}

// DXF

void PvDbMlineStyle::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    for (const int code : filer.groups(s_class.name())) {
        switch (pvDbDxfColorIndexGroup(code)) {
        case 2: m_name = filer.readString().trimLeft(); break;
        case 3: m_description = filer.readString(); break;
        case 51: m_startAngle = filer.readAngle(); break;
        case 52: m_endAngle = filer.readAngle(); break;
        case 70: m_flags = PvFlags<Flag>::fromBits(filer.readUInt16()); break;
        case 62:
            filer.pushBackItem();
            m_fillColor.dxfIn(filer);
            break;
        case 71: {
            const int count = filer.readInt16();
            const auto linetypes = linetypesOf(database());
            m_elements.clear();
            // The groups of an element come in their order; their codes say nothing more.
            for (int i = 0; i < count && !filer.atEndOfSubclass(); ++i) {
                Element element;
                filer.nextItem();
                element.offset = filer.readDouble();
                element.color.dxfIn(filer);
                filer.nextItem();
                const PvString linetype = filer.readString();
                if (linetypes) {
                    element.linetypeId = linetypes->getAt(linetype);
                    if (!element.linetypeId)
                        element.linetypeId = linetypes->getAt(u"CONTINUOUS");
                }
                m_elements.push_back(element);
            }
            break;
        }
        default: break;
        }
    }
    repairName(filer.auditInfo());
}

void PvDbMlineStyle::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeString(2, m_name);
    filer.writeUInt16(70, m_flags.bits());
    filer.writeString(3, m_description);
    m_fillColor.dxfOut(filer);
    filer.writeAngle(51, m_startAngle);
    filer.writeAngle(52, m_endAngle);
    filer.writeInt16(71, static_cast<std::int16_t>(m_elements.size()));
    const PvDbDatabase* db = database();
    for (const Element& element : m_elements) {
        filer.writeDouble(49, element.offset);
        element.color.dxfOut(filer);
        if (db && element.linetypeId == db->getLinetypeByLayerId())
            filer.writeString(6, u"BYLAYER");
        else if (db && element.linetypeId == db->getLinetypeByBlockId())
            filer.writeString(6, u"BYBLOCK");
        else
            filer.writeString(6, pvDbGetSymbolName(element.linetypeId));
    }
}

// Cloning

void PvDbMlineStyle::appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping)
{
    PvDbObject::appendToOwner(pair, owner, mapping);
    if (mapping.auxiliaryId().isNull() || mapping.cloneContext() != PvDbCloneContext::XrefBind)
        return;
    const auto* styles = pvCast<PvDbDictionary>(&owner);
    if (!styles || !styles->has(objectId()))
        return;
    const PvString key = styles->nameAt(objectId());
    if (key == m_name)
        return;
    checkWriteAccess();
    m_name = repairedName(key);
}

// Audit

void PvDbMlineStyle::auditAngle(PvDbAuditInfo& info, double& angle, PvMessage what, int& errors)
{
    // The bounds themselves pass, whatever the conversion from radians adds.
    constexpr double kTolerance = 1e-9;
    const double degrees = degreesOf(angle);
    if (degrees >= kMinAngleDegrees - kTolerance && degrees <= kMaxAngleDegrees + kTolerance)
        return;
    ++errors;
    info.printError(pvDbObjectName(this), pvFormatMessage(what, degrees),
                    pvFormatMessage(PvMessage::NotInDegreeRange, kMinAngleDegrees, kMaxAngleDegrees),
                    pvFormatMessage(PvMessage::SetToDegrees, kRightAngleDegrees));
    if (info.fixErrors()) {
        checkWriteAccess();
        angle = std::numbers::pi / 2;
    }
}

/// The colour check of entities reports and counts what it finds and repairs; the style adds which of its colours it
/// was, uncounted.
void PvDbMlineStyle::auditColor(PvDbAuditInfo& info, PvCmColor& color, PvStringView which)
{
    PvCmColor checked = color;
    if (pvDbAuditEntityColor(checked, info))
        return;
    info.printError(pvDbObjectName(this), which, {}, {});
    if (info.fixErrors()) {
        checkWriteAccess();
        color = checked;
    }
}

void PvDbMlineStyle::doAudit(PvDbAuditInfo& info)
{
    PvDbObject::doAudit(info);
    int errors = 0;
    if (m_flags.has(Flag::Fill))
        auditColor(info, m_fillColor, pvMessageText(PvMessage::FillColor));
    auditAngle(info, m_startAngle, PvMessage::StartAngle, errors);
    auditAngle(info, m_endAngle, PvMessage::EndAngle, errors);
    const PvDbObjectId byLayer = database() ? database()->getLinetypeByLayerId() : PvDbObjectId();
    if (m_elements.empty()) {
        ++errors;
        info.printError(pvDbObjectName(this), pvFormatMessage(PvMessage::SegmentsAmount, 0),
                        pvFormatMessage(PvMessage::NotInIntegerRange, 1, static_cast<int>(kMaxElements)),
                        pvFormatMessage(PvMessage::SetToInteger, 1));
        if (info.fixErrors()) {
            checkWriteAccess();
            m_elements.push_back({0, PvCmColor(PvCmEntityColor::Method::ByLayer), byLayer});
        }
    }
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        if (!m_elements[i].linetypeId.isErased())
            continue;
        ++errors;
        info.printError(pvDbObjectName(this),
                        pvFormatMessage(PvMessage::ElementLineTypeId, static_cast<int>(i),
                                        pvDbObjectIdName(m_elements[i].linetypeId)),
                        pvFormatMessage(PvMessage::Invalid), u"ByLayer");
        if (info.fixErrors()) {
            checkWriteAccess();
            m_elements[i].linetypeId = byLayer;
        }
    }
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        auditColor(info, m_elements[i].color, pvFormatMessage(PvMessage::ElementHasInvalidColor, static_cast<int>(i)));
    repairName(&info);
    if (errors) {
        info.errorsFound(errors);
        if (info.fixErrors())
            info.errorsFixed(errors);
    }
}

/// Makes the name valid, and unique among the keys of the style's dictionary, which follows it.
void PvDbMlineStyle::repairName(PvDbAuditInfo* info)
{
    if (pvDbIsValidMlineStyleName(m_name))
        return;
    if (info && !info->report(this, pvFormatMessage(PvMessage::MLineStyleName, m_name),
                              pvFormatMessage(PvMessage::Invalid), pvFormatMessage(PvMessage::Repaired)))
        return;

    const PvString base = repairedName(m_name);
    PvString candidate = base;
    if (const auto styles = pvCast<PvDbDictionary>(ownerId().openObject(PvDbOpenMode::Write))) {
        for (int suffix = 0; styles->has(candidate) && styles->getAt(candidate) != objectId(); ++suffix) {
            const PvString number = pvFormat(u"%d", suffix);
            candidate = PvString(PvStringView(base).substr(0, kMaxNameLength - number.size())) + number;
        }
        if (styles->has(m_name) && styles->getAt(m_name) == objectId())
            styles->setName(m_name, candidate);
    }
    checkWriteAccess();
    m_name = candidate;
}
