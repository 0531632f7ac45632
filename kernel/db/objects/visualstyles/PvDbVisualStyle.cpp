#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/proxies/PvDbProxyReplacement.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/gi/traits/PvGiVisualStyleTraits.h"
#include "kernel/runtime/PvError.h"

#include <charconv>

PV_DEFINE_CLASS(PvDbVisualStyle, .name = u"AcDbVisualStyle", .dxfName = u"VISUALSTYLE", .appName = kCoreAppName,
                .version = DwgVersion::R2007Beta, .proxyFlags = 0xFFF, .customFlags = PvRxClassFlag::kStandard);

namespace {

using Type = PvGiVariant::Type;
using Property = PvGiVisualStyle::Property;

constexpr int kPropertyCount = PvGiVisualStyle::kPropertyCount;
/// The 2010 forms carry the first 28 properties, the 2013 forms all of them.
constexpr int kLast2010Property = 27;
constexpr std::int16_t kPropertySetVersion2010 = 2;
constexpr std::int16_t kPropertySetVersion2013 = 3;
/// The colour index that the DXF forms before 2010 write, unused, before the mono colour.
constexpr std::int16_t kFixedColorIndex = 5;

/// The type of "2dWireframe", whose set-up the load fixes.
constexpr std::int32_t k2dWireframeType = 4;

constexpr PvStringView kRoundTripRecord = u"ACAD_XREC_ROUNDTRIP";

/// How the forms before 2010 keep a value, or the fields they hold besides the properties.
enum class Field { Int16, Int32, UInt8, Double, Bool, Color, Brightness, StyleApply, FixedColor };

bool has2010Form(const PvDbFiler& filer)
{
    return filer.version() > DwgVersion::R2007;
}

bool has2013Form(const PvDbFiler& filer)
{
    return filer.version() > DwgVersion::R2010;
}

/// The value of a property as the type that the property holds.
PvGiVariant valueFor(int index, double number)
{
    switch (PvGiVisualStyle::propertyType(index)) {
    case Type::Bool: return PvGiVariant(number != 0);
    case Type::Int: return PvGiVariant(static_cast<std::int32_t>(number));
    default: return PvGiVariant(number);
    }
}

/// Stores a filed value under the property's current operation: the forms before 2010 carry no operations.
void store(PvGiVisualStyle& style, int index, const PvGiVariant& value)
{
    style.setProperty(index, value, style.propertyOperation(index));
}

/// A colour property with the names that it was given, as the files keep it.
PvCmColor colorOf(const PvGiVisualStyle& style, int index)
{
    PvCmColor color(style.property(index).colorValue());
    const PvGiVisualStyle::ColorNames names = style.propertyColorNames(index);
    color.setNames(names.colorName, names.bookName);
    return color;
}

double numberOf(const PvGiVariant& value)
{
    switch (value.type()) {
    case Type::Bool: return value.boolValue() ? 1 : 0;
    case Type::Int: return value.intValue();
    case Type::Double: return value.doubleValue();
    default: return 0;
    }
}

// DWG

struct DwgField {
    Field field;
    int property; ///< -1 for a field that is no property.
};

/// The form before 2010, in file order.
constexpr DwgField kPre2010Dwg[] = {
    {Field::Int32, 0},   {Field::Int32, 1},  {Field::Int32, 2},       {Field::Double, 4}, {Field::Double, 5},
    {Field::Color, 6},   {Field::Int32, 3},  {Field::Int32, 7},       {Field::Int32, 8},  {Field::Color, 9},
    {Field::Color, 10},  {Field::Int32, 11}, {Field::Double, 13},     {Field::Int32, 14}, {Field::Color, 15},
    {Field::Double, 16}, {Field::Int16, 17}, {Field::Int16, 18},      {Field::Int32, 19}, {Field::Color, 20},
    {Field::Int16, 21},  {Field::UInt8, 22}, {Field::Int16, 23},      {Field::Bool, 24},  {Field::StyleApply, -1},
    {Field::Int16, 12},  {Field::Int32, 25}, {Field::Brightness, 26}, {Field::Int32, 27},
};

/// A property's value and then its operation, a colour with its names.
void readPropertyDwg(PvDbDwgFiler& filer, PvGiVisualStyle& style, int index)
{
    PvGiVariant value;
    switch (PvGiVisualStyle::propertyType(index)) {
    case Type::Bool: value = PvGiVariant(filer.readBool()); break;
    case Type::Int: value = PvGiVariant(filer.readInt32()); break;
    case Type::Double: value = PvGiVariant(filer.readDouble()); break;
    case Type::Color: {
        PvCmColor color;
        color.dwgIn(filer);
        style.setPropertyColor(index, color, filer.readInt16());
        return;
    }
    case Type::String: value = PvGiVariant(filer.readString()); break;
    default: break;
    }
    style.setProperty(index, value, filer.readInt16());
}

void writeValueDwg(PvDbDwgFiler& filer, const PvGiVisualStyle& style, int index)
{
    const PvGiVariant& value = style.property(index);
    switch (PvGiVisualStyle::propertyType(index)) {
    case Type::Bool: filer.writeBool(value.boolValue()); break;
    case Type::Int: filer.writeInt32(value.intValue()); break;
    case Type::Double: filer.writeDouble(value.doubleValue()); break;
    case Type::Color: colorOf(style, index).dwgOut(filer); break;
    case Type::String: filer.writeString(value.stringValue()); break;
    default: break;
    }
}

// DXF

struct DxfField {
    int code;
    Field field;
    int property;
    int colorOffset = 0;
};

/// The groups of the forms before 2013, in file order.
constexpr DxfField kDxfFields[] = {
    {71, Field::Int16, 0},     {72, Field::Int16, 1},     {73, Field::Int16, 2},        {90, Field::Int32, 3},
    {40, Field::Double, 4},    {41, Field::Double, 5},    {62, Field::FixedColor, -1},  {63, Field::Color, 6, 1},
    {74, Field::Int16, 7},     {91, Field::Int32, 8},     {64, Field::Color, 9, 2},     {65, Field::Color, 10, 3},
    {75, Field::Int16, 11},    {175, Field::Int16, 12},   {42, Field::Double, 13},      {92, Field::Int32, 14},
    {66, Field::Color, 15, 4}, {43, Field::Double, 16},   {76, Field::Int16, 17},       {77, Field::Int16, 18},
    {78, Field::Int16, 19},    {67, Field::Color, 20, 5}, {79, Field::Int16, 21},       {170, Field::Int16, 22},
    {171, Field::Int16, 23},   {290, Field::Bool, 24},    {174, Field::StyleApply, -1}, {93, Field::Int32, 25},
    {44, Field::Double, 26},   {173, Field::Int16, 27},
};

/// Of the colours of groups 62 to 67.
constexpr int kLastColorOffset = 5;

/// A colour's field also for its true colour or name group, which may come before its index.
const DxfField* dxfFieldOf(int code)
{
    const auto found = std::ranges::find(kDxfFields, pvDbDxfColorIndexGroup(code, kLastColorOffset), &DxfField::code);
    return found == std::end(kDxfFields) ? nullptr : found;
}

void writeFieldDxf(PvDbDxfFiler& filer, const DxfField& field, const PvGiVisualStyle& style)
{
    const PvGiVariant& value = style.property(field.property);
    switch (field.field) {
    case Field::Int16: filer.writeInt16(field.code, static_cast<std::int16_t>(numberOf(value))); break;
    case Field::Int32: filer.writeInt32(field.code, static_cast<std::int32_t>(numberOf(value))); break;
    case Field::Double: filer.writeDouble(field.code, numberOf(value)); break;
    case Field::Bool: filer.writeBool(field.code, numberOf(value) != 0); break;
    case Field::Color: colorOf(style, field.property).dxfOut(filer, field.colorOffset); break;
    default: break;
    }
}

void writeValueDxf(PvDbDxfFiler& filer, const PvGiVisualStyle& style, int index)
{
    const PvGiVariant& value = style.property(index);
    switch (value.type()) {
    case Type::Bool: filer.writeBool(290, value.boolValue()); break;
    case Type::Int: filer.writeInt32(90, value.intValue()); break;
    case Type::Double: filer.writeDouble(40, value.doubleValue()); break;
    case Type::Color: colorOf(style, index).dxfOut(filer); break;
    case Type::String: filer.writeString(1, value.stringValue()); break;
    default: break;
    }
}

/// The operation group that files from 2010 on put after a property's value.
void readOperationDxf(PvDbDxfFiler& filer, PvGiVisualStyle& style, int index)
{
    if (!has2010Form(filer) || filer.atEndOfSubclass())
        return;
    if (filer.nextItem() == 176)
        style.setPropertyOperation(index, filer.readInt16());
    else
        filer.pushBackItem();
}

// The round-trip record

/// An entry's text: a prefix, a property index and what follows it.
struct RoundTripKey {
    PvStringView prefix;
    int index = -1;
    PvStringView rest;
};

std::optional<RoundTripKey> parseKey(PvStringView text, PvStringView prefix)
{
    if (!text.starts_with(prefix))
        return std::nullopt;
    const PvStringView digits = text.substr(prefix.size());
    int index = 0;
    std::size_t used = 0;
    while (used < digits.size() && digits[used] >= u'0' && digits[used] <= u'9' && index < 1000)
        index = index * 10 + (digits[used++] - u'0');
    if (used == 0)
        return std::nullopt;
    return RoundTripKey{prefix, index, digits.substr(used)};
}

} // namespace

// Properties

void PvDbVisualStyle::setDescription(const PvString& text)
{
    checkWriteAccess();
    m_description = text;
}

void PvDbVisualStyle::setType(std::int32_t type)
{
    checkWriteAccess();
    m_style.setType(type);
}

void PvDbVisualStyle::setInternalUseOnly(bool internal)
{
    checkWriteAccess();
    m_isInternalUseOnly = internal;
}

void PvDbVisualStyle::setFaceStyle(const PvGiVisualStyle::FaceStyle& face)
{
    checkWriteAccess();
    m_style.setFaceStyle(face);
}

void PvDbVisualStyle::setEdgeStyle(const PvGiVisualStyle::EdgeStyle& edge)
{
    checkWriteAccess();
    m_style.setEdgeStyle(edge);
}

void PvDbVisualStyle::setDisplayStyle(const PvGiVisualStyle::DisplayStyle& display)
{
    checkWriteAccess();
    m_style.setDisplayStyle(display);
}

bool PvDbVisualStyle::setProperty(int index, const PvGiVariant& value, std::int32_t operation)
{
    checkWriteAccess();
    return m_style.setProperty(index, value, operation);
}

bool PvDbVisualStyle::setPropertyColor(int index, const PvCmColorBase& color, std::int32_t operation)
{
    checkWriteAccess();
    return m_style.setPropertyColor(index, color, operation);
}

PvGiAttributes PvDbVisualStyle::doSetAttributes(PvGiDrawableTraits* traits) const
{
    checkReadAccess();
    if (auto* styleTraits = pvGiTraitsCast<PvGiVisualStyleTraits>(traits))
        styleTraits->visualStyleData = &m_style;
    return {};
}

// DWG

void PvDbVisualStyle::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbObject::readDwgFields(filer);
    m_description = filer.readString();
    m_style.storeType(filer.readInt32());
    if (!has2010Form(filer)) {
        readPre2010Dwg(filer);
        return;
    }
    m_propertySetVersion = filer.readInt16();
    m_isInternalUseOnly = filer.readBool();
    readPropertiesDwg(filer, 0, kLast2010Property);
    if (has2013Form(filer))
        readPropertiesDwg(filer, kLast2010Property + 1, kPropertyCount - 1);
}

void PvDbVisualStyle::readPropertiesDwg(PvDbDwgFiler& filer, int first, int last)
{
    for (int index = first; index <= last; ++index)
        readPropertyDwg(filer, m_style, index);
}

void PvDbVisualStyle::readPre2010Dwg(PvDbDwgFiler& filer)
{
    for (const DwgField& field : kPre2010Dwg) {
        const int index = field.property;
        switch (field.field) {
        case Field::Int16: store(m_style, index, valueFor(index, filer.readInt16())); break;
        case Field::Int32: store(m_style, index, valueFor(index, filer.readInt32())); break;
        case Field::UInt8: store(m_style, index, valueFor(index, filer.readUInt8())); break;
        case Field::Double: store(m_style, index, valueFor(index, filer.readDouble())); break;
        case Field::Bool: store(m_style, index, valueFor(index, filer.readBool())); break;
        case Field::Brightness: store(m_style, index, valueFor(index, filer.readInt32())); break;
        case Field::Color: {
            PvCmColor color;
            color.dwgIn(filer);
            m_style.setPropertyColor(index, color, m_style.propertyOperation(index));
            break;
        }
        case Field::StyleApply: m_style.edgeStyle().setEdgeStyleApply(filer.readInt16()); break;
        case Field::FixedColor: break;
        }
    }
    m_real2007 = filer.version() > DwgVersion::R2007Beta ? filer.readDouble() : 0.0;
    m_isInternalUseOnly = filer.readBool();
}

void PvDbVisualStyle::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbObject::writeDwgFields(filer);
    filer.writeString(m_description);
    filer.writeInt32(m_style.type());
    if (!has2010Form(filer)) {
        writePre2010Dwg(filer);
        return;
    }
    filer.writeInt16(kPropertySetVersion2010);
    filer.writeBool(m_isInternalUseOnly);
    writePropertiesDwg(filer, 0, kLast2010Property);
    if (has2013Form(filer))
        writePropertiesDwg(filer, kLast2010Property + 1, kPropertyCount - 1);
}

void PvDbVisualStyle::writePropertiesDwg(PvDbDwgFiler& filer, int first, int last) const
{
    for (int index = first; index <= last; ++index) {
        writeValueDwg(filer, m_style, index);
        filer.writeInt16(static_cast<std::int16_t>(m_style.propertyOperation(index)));
    }
}

void PvDbVisualStyle::writePre2010Dwg(PvDbDwgFiler& filer) const
{
    for (const DwgField& field : kPre2010Dwg) {
        const PvGiVariant& value = field.property >= 0 ? m_style.property(field.property) : PvGiVariant();
        switch (field.field) {
        case Field::Int16: filer.writeInt16(static_cast<std::int16_t>(numberOf(value))); break;
        case Field::Int32: filer.writeInt32(static_cast<std::int32_t>(numberOf(value))); break;
        case Field::UInt8: filer.writeUInt8(static_cast<std::uint8_t>(numberOf(value))); break;
        case Field::Double: filer.writeDouble(numberOf(value)); break;
        case Field::Bool: filer.writeBool(numberOf(value) != 0); break;
        // Truncated toward zero, as the form keeps it whole.
        case Field::Brightness: filer.writeInt32(static_cast<std::int32_t>(numberOf(value))); break;
        case Field::Color: colorOf(m_style, field.property).dwgOut(filer); break;
        case Field::StyleApply:
            filer.writeInt16(static_cast<std::int16_t>(m_style.edgeStyle().edgeStyleApply()));
            break;
        case Field::FixedColor: break;
        }
    }
    if (filer.version() > DwgVersion::R2007Beta)
        filer.writeDouble(m_real2007);
    filer.writeBool(m_isInternalUseOnly);
}

// DXF

void PvDbVisualStyle::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    for (const int code : filer.groups(s_class.name())) {
        if (const DxfField* field = dxfFieldOf(code)) {
            const int index = field->property;
            switch (field->field) {
            case Field::Int16:
            case Field::Int32:
            case Field::Bool: store(m_style, index, valueFor(index, static_cast<double>(filer.readInt64()))); break;
            case Field::Double: store(m_style, index, valueFor(index, filer.readDouble())); break;
            case Field::Color: {
                filer.pushBackItem();
                PvCmColor color;
                color.dxfIn(filer, field->colorOffset);
                m_style.setPropertyColor(index, color, m_style.propertyOperation(index));
                break;
            }
            case Field::FixedColor: {
                filer.pushBackItem();
                PvCmColor unused;
                unused.dxfIn(filer);
                break;
            }
            case Field::StyleApply: m_style.edgeStyle().setEdgeStyleApply(filer.readInt16()); break;
            default: break;
            }
            if (index >= 0)
                readOperationDxf(filer, m_style, index);
            continue;
        }
        switch (code) {
        case 2: m_description = filer.readString(); break;
        case 70: m_style.storeType(filer.readInt16()); break;
        case 291: m_isInternalUseOnly = filer.readBool(); break;
        case 45: m_real2007 = filer.readDouble(); break;
        case 177:
            m_propertySetVersion = filer.readInt16();
            if (m_propertySetVersion == kPropertySetVersion2013)
                readPropertyList(filer);
            break;
        default: break;
        }
    }
}

/// The list of the 2013 form: a count, then each property's value in index order, each followed by its operation.
void PvDbVisualStyle::readPropertyList(PvDbDxfFiler& filer)
{
    std::size_t count = std::numeric_limits<std::size_t>::max();
    int index = 0;
    while (static_cast<std::size_t>(index) < count && index < kPropertyCount && !filer.atEndOfSubclass()) {
        const int code = filer.nextItem();
        PvGiVariant value;
        switch (code) {
        case 70: count = filer.readCount(); continue;
        case 291: m_isInternalUseOnly = filer.readBool(); continue;
        case 1: value = PvGiVariant(filer.readString()); break;
        case 40: value = PvGiVariant(filer.readDouble()); break;
        case 90: value = PvGiVariant(filer.readInt32()); break;
        case 290: value = PvGiVariant(filer.readBool()); break;
        case 62:
        case 420:
        case 430: {
            filer.pushBackItem();
            PvCmColor color;
            color.dxfIn(filer);
            // Refused, as any other value, by a property that holds no colour.
            m_style.setPropertyColor(index, color, PvGiVisualStyle::kSet);
            readOperationDxf(filer, m_style, index);
            ++index;
            continue;
        }
        default: continue;
        }
        // A value of another type than the property's is refused, and the next value is the next property's.
        m_style.setProperty(index, value, PvGiVisualStyle::kSet);
        readOperationDxf(filer, m_style, index);
        ++index;
    }
}

void PvDbVisualStyle::writeDxfFields(PvDbDxfFiler& filer) const
{
    checkReadAccess();
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeString(2, m_description);
    filer.writeInt16(70, static_cast<std::int16_t>(m_style.type()));
    const bool withOperations = has2010Form(filer);
    if (withOperations) {
        filer.writeInt16(177, has2013Form(filer) ? kPropertySetVersion2013 : kPropertySetVersion2010);
        filer.writeBool(291, m_isInternalUseOnly);
    }
    if (has2013Form(filer)) {
        filer.writeInt16(70, static_cast<std::int16_t>(kPropertyCount));
        for (int index = 0; index < kPropertyCount; ++index) {
            writeValueDxf(filer, m_style, index);
            filer.writeInt16(176, static_cast<std::int16_t>(m_style.propertyOperation(index)));
        }
        return;
    }
    for (const DxfField& field : kDxfFields) {
        switch (field.field) {
        case Field::FixedColor: PvCmColor::fromIndex(kFixedColorIndex).dxfOut(filer); break;
        case Field::StyleApply:
            if (!withOperations)
                filer.writeInt16(field.code, static_cast<std::int16_t>(m_style.edgeStyle().edgeStyleApply()));
            break;
        default:
            writeFieldDxf(filer, field, m_style);
            if (withOperations)
                filer.writeInt16(176, static_cast<std::int16_t>(m_style.propertyOperation(field.property)));
            break;
        }
    }
    if (!withOperations) {
        filer.writeBool(291, m_isInternalUseOnly);
        filer.writeDouble(45, m_real2007);
    }
}

// After a load

void PvDbVisualStyle::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    pvDbRemoveSavedByOlderVersionStamp(*this);
    if (m_style.type() == k2dWireframeType) {
        m_style.setProperty(Property::ExtendedSetUp, PvGiVariant(true));
        m_style.setProperty(Property::NotExtendedSetUp, PvGiVariant(false));
    }
    takeRoundTripRecord();
}

/// Files before the 2013 format keep the properties that they have no field for in entries of a 102 text that
/// names the property, followed by its value. A record that does not fit stays as it is.
void PvDbVisualStyle::takeRoundTripRecord()
{
    const auto record = findXrecord(kRoundTripRecord, PvDbOpenMode::Write);
    if (!record)
        return;
    const PvResBufPtr chain = record->resBufChain();
    const PvResBuf* item = chain.get();
    while (item) {
        if (item->restype() != 102)
            return;
        const PvString& text = item->getString();
        const PvResBuf* value = item->next().get();
        if (!value)
            return;
        std::optional<RoundTripKey> key = parseKey(text, u"RTVSPost2010PropOp");
        if (!key)
            key = parseKey(text, u"RTVSPropertyOp");
        if (key && key->rest.empty()) {
            if (key->index < kPropertyCount) {
                if (value->restype() != 70)
                    return;
                m_style.setPropertyOperation(key->index, static_cast<std::int16_t>(value->getInteger()));
            } else if (key->prefix != u"RTVSPropertyOp") {
                return;
            }
        } else if (const auto property = parseKey(text, u"RTVSPost2010Prop");
                   property && property->index < kPropertyCount) {
            if (!takeRoundTripValue(property->index, property->rest, *value))
                return;
        } else {
            return;
        }
        item = value->next().get();
    }
    record->erase();
    if (const auto dictionary = extensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write))
        dictionary->remove(kRoundTripRecord);
    releaseExtensionDictionary();
}

bool PvDbVisualStyle::takeRoundTripValue(int index, PvStringView rest, const PvResBuf& value)
{
    constexpr std::int32_t kHighestRgb = 0xFFFFFF;
    if (PvGiVisualStyle::propertyType(index) == Type::Color) {
        if (value.restype() != 90)
            return false;
        const auto word = static_cast<std::uint32_t>(value.getInteger());
        if (rest == u"ColorIndex") {
            PvCmEntityColor color;
            color.setColorIndex(static_cast<int>(word));
            m_style.setProperty(index, PvGiVariant(color));
        } else if (rest == u"ColorRGB") {
            if (word <= static_cast<std::uint32_t>(kHighestRgb))
                m_style.setProperty(index, PvGiVariant(PvCmEntityColor::fromRgb(word)));
        } else {
            return false;
        }
        return true;
    }
    if (!rest.empty())
        return false;
    switch (value.restype()) {
    case 1: m_style.setProperty(index, PvGiVariant(value.getString())); return true;
    case 140: m_style.setProperty(index, PvGiVariant(value.getDouble())); return true;
    case 280: m_style.setProperty(index, PvGiVariant(value.getInteger() != 0)); return true;
    case 90: m_style.setProperty(index, PvGiVariant(static_cast<std::int32_t>(value.getInteger()))); return true;
    default: return false;
    }
}

// Before a save

void PvDbVisualStyle::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObject::doDecomposeForSave(to);
    if (to.version <= DwgVersion::R2004)
        pvDbStampSavedByOlderVersion(*this);
    if (to.version >= DwgVersion::R2000Beta && to.version <= DwgVersion::R2010 && database()->savesRoundTrip())
        writeRoundTripRecord(to.version);
    if (to.version <= DwgVersion::R14 && !database()->savesRoundTrip())
        erase();
}

PvDbObject::Replacement PvDbVisualStyle::replacementForSave(const PvDbConversion& to)
{
    if (to.version > DwgVersion::R14)
        return {};
    return {.object = pvCreateProxyReplacement(*this, to.version)};
}

/// The properties that the target version has no field for, each under a 102 text that names it.
void PvDbVisualStyle::writeRoundTripRecord(DwgVersion version)
{
    PvResBufChain chain;
    const auto text = [](std::string_view prefix, int index, std::string_view rest = {}) {
        return PvString::fromUtf8(std::string(prefix) + std::to_string(index) + std::string(rest));
    };
    const auto appendOperation = [&](std::string_view prefix, int index) {
        chain.append(102, text(prefix, index)).append(70, static_cast<std::int16_t>(m_style.propertyOperation(index)));
    };
    if (version <= DwgVersion::R2007) {
        for (int index = 0; index < kPropertyCount; ++index)
            appendOperation("RTVSPropertyOp", index);
    }
    for (int index = kLast2010Property + 1; index < kPropertyCount; ++index) {
        const PvGiVariant& value = m_style.property(index);
        if (value.type() == Type::Color) {
            const PvCmEntityColor color = value.colorValue();
            constexpr std::uint32_t kNotRgb = 0xFF000000;
            chain.append(102, text("RTVSPost2010Prop", index, "ColorIndex"))
                .append(90, static_cast<std::int32_t>(color.colorIndex()))
                .append(102, text("RTVSPost2010Prop", index, "ColorRGB"))
                .append(90, static_cast<std::int32_t>(color.isByColor() ? color.rgb() : kNotRgb));
        } else {
            chain.append(102, text("RTVSPost2010Prop", index));
            switch (value.type()) {
            case Type::Bool: chain.append(280, static_cast<std::int8_t>(value.boolValue() ? 1 : 0)); break;
            case Type::Int: chain.append(90, value.intValue()); break;
            case Type::Double: chain.append(140, value.doubleValue()); break;
            case Type::String: chain.append(1, value.stringValue()); break;
            default: break;
            }
        }
        appendOperation("RTVSPost2010PropOp", index);
    }
    createXrecord(kRoundTripRecord)->setFromResBufChain(chain.head());
}
