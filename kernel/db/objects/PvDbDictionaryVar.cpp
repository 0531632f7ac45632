#include "kernel/db/objects/PvDbDictionaryVar.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/runtime/PvNumbers.h"

#include <cmath>

PV_DEFINE_CLASS(PvDbDictionaryVar, .name = u"AcDbDictionaryVar", .dxfName = u"DICTIONARYVAR", .appName = kCoreAppName,
                .version = DwgVersion::R14Beta, .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kSubclass = u"DictionaryVariables";

/// A dictionary's entry, which must be a T. One that is missing is created if it is asked for write.
template <class T>
PvSmartPtr<T> openEntry(PvDbDictionary& dictionary, PvStringView name, PvDbOpenMode mode)
{
    PvSmartPtr<T> entry = pvStrictCast<T>(dictionary.getAt(name, mode));
    if (!entry && mode == PvDbOpenMode::Write) {
        entry = pvCreate<T>();
        dictionary.setAt(name, entry);
    }
    return entry;
}

} // namespace

void PvDbDictionaryVar::setSchema(std::uint8_t schema)
{
    checkWriteAccess();
    m_schema = schema;
}

std::optional<std::int32_t> PvDbDictionaryVar::valueAsInt() const
{
    return value().isEmpty() ? std::nullopt : std::optional(pvStrToInt(m_value.view()));
}

std::optional<bool> PvDbDictionaryVar::valueAsBool() const
{
    return value().isEmpty() ? std::nullopt : std::optional(valueAsInt() != 0);
}

std::optional<double> PvDbDictionaryVar::valueAsDouble() const
{
    return value().isEmpty() ? std::nullopt : std::optional(pvStrToD(m_value.view()));
}

std::optional<PvGePoint2d> PvDbDictionaryVar::valueAsPoint2d() const
{
    const auto x = pvParseDouble(value().view());
    if (!x || x->length >= m_value.size())
        return std::nullopt;
    const auto y = pvParseDouble(m_value.view().substr(x->length + 1));
    return y ? std::optional(PvGePoint2d(x->value, y->value)) : std::nullopt;
}

void PvDbDictionaryVar::setValue(PvStringView text)
{
    checkWriteAccess();
    m_value = text;
}

void PvDbDictionaryVar::setValue(std::int32_t number)
{
    setValue(pvFormat(u"%d", number));
}

void PvDbDictionaryVar::setValue(double number)
{
    setValue(textOf(number));
}

void PvDbDictionaryVar::setValue(const PvGePoint2d& point)
{
    setValue(textOf(point.x) + u';' + textOf(point.y));
}

PvString PvDbDictionaryVar::textOf(double number) const
{
    constexpr double kTooLarge = 1e100;
    if (std::abs(number) < kTooLarge)
        return pvFormat(u"%.6f", number);

    const auto variables = ownerId().openObject<PvDbDictionary>();
    if (!variables)
        throw PvError(PvResult::InvalidInput);
    throw PvError_InvalidSysvarValue(variables->nameAt(objectId()));
}

void PvDbDictionaryVar::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_schema = filer.readUInt8();
    m_value = filer.readString();
}

void PvDbDictionaryVar::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeUInt8(m_schema);
    filer.writeString(m_value);
}

void PvDbDictionaryVar::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 1: m_value = filer.readString(); break;
        case 280: m_schema = filer.readUInt8(); break;
        }
    }
}

void PvDbDictionaryVar::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeUInt8(280, m_schema);
    filer.writeString(1, m_value);
}

PvSmartPtr<PvDbDictionaryVar> pvDbGetDictionaryVar(PvDbDatabase& database, PvStringView name, PvDbOpenMode mode)
{
    const auto root = database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(mode);
    const auto variables = openEntry<PvDbDictionary>(*root, kVariableDictionaryKey, mode);
    return variables ? openEntry<PvDbDictionaryVar>(*variables, name, mode) : nullptr;
}
