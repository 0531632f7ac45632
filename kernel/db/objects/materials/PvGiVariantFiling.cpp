#include "kernel/db/objects/materials/PvGiVariantFiling.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRecursionGuard.h"

namespace {

using Type = PvGiVariant::Type;

/// A table element in DWG takes at least its name's length and its type.
constexpr int kMinBitsPerElement = 2 + 2;

/// A table's elements are variants, which a file may nest without end.
void guardNesting(const PvRecursionGuard& guard)
{
    if (!guard)
        throw PvError(PvResult::ObjectImproperlyRead);
}

} // namespace

PvGiVariant pvReadVariantDwg(PvDbDwgFiler& filer)
{
    const PvRecursionGuard guard("read variant");
    guardNesting(guard);
    PvGiVariant value;
    switch (static_cast<Type>(filer.readInt16())) {
    case Type::Bool: value.setBoolValue(filer.readBool()); break;
    case Type::Int: value.setIntValue(filer.readInt16()); break;
    case Type::Double: value.setDoubleValue(filer.readDouble()); break;
    case Type::Color: {
        PvCmColor color;
        color.dwgIn(filer);
        value.setColorValue(color.entityColor());
        break;
    }
    case Type::String: value.setStringValue(filer.readString()); break;
    case Type::Table: {
        const std::size_t count = filer.checkCount(filer.readInt16(), kMinBitsPerElement);
        for (std::size_t i = 0; i < count; ++i) {
            PvString name = filer.readString();
            value.setTableEntry(std::move(name), pvReadVariantDwg(filer));
        }
        break;
    }
    default: break;
    }
    return value;
}

void pvWriteVariantDwg(PvDbDwgFiler& filer, const PvGiVariant& value)
{
    filer.writeInt16(static_cast<std::int16_t>(value.type()));
    switch (value.type()) {
    case Type::Bool: filer.writeBool(value.boolValue()); break;
    case Type::Int: filer.writeInt16(static_cast<std::int16_t>(value.intValue())); break;
    case Type::Double: filer.writeDouble(value.doubleValue()); break;
    case Type::Color: PvCmColor(value.colorValue()).dwgOut(filer); break;
    case Type::String: filer.writeString(value.stringValue()); break;
    case Type::Table: {
        std::int16_t count = 0;
        for (const PvGiVariant::Entry& entry : value.tableEntries())
            count += entry.value.type() != Type::Undefined;
        filer.writeInt16(count);
        for (const PvGiVariant::Entry& entry : value.tableEntries()) {
            if (entry.value.type() == Type::Undefined)
                continue;
            filer.writeString(entry.name);
            pvWriteVariantDwg(filer, entry.value);
        }
        break;
    }
    case Type::Undefined: break;
    }
}

PvGiVariant pvReadVariantDxf(PvDbDxfFiler& filer)
{
    const PvRecursionGuard guard("read variant");
    guardNesting(guard);
    PvGiVariant value;
    while (!filer.atEndOfSubclass()) {
        switch (filer.nextItem()) {
        case 62:
        case 420:
        case 430: {
            filer.pushBackItem();
            PvCmColor color;
            color.dxfIn(filer);
            value.setColorValue(color.entityColor());
            // The writer closes a colour with a 291.
            if (!filer.atEndOfSubclass())
                filer.nextItem();
            return value;
        }
        case 271: value.setIntValue(filer.readInt16()); return value;
        case 291: value.setBoolValue(filer.readBool()); return value;
        case 301: value.setStringValue(filer.readString()); return value;
        case 469: value.setDoubleValue(filer.readDouble()); return value;
        case 292: return value;
        case 300: {
            PvString name = filer.readString();
            value.setTableEntry(std::move(name), pvReadVariantDxf(filer));
            break;
        }
        default: break;
        }
    }
    return value;
}

void pvWriteVariantDxf(PvDbDxfFiler& filer, const PvGiVariant& value)
{
    switch (value.type()) {
    case Type::Bool: filer.writeBool(291, value.boolValue()); break;
    case Type::Int: filer.writeInt16(271, static_cast<std::int16_t>(value.intValue())); break;
    case Type::Double: filer.writeDouble(469, value.doubleValue()); break;
    case Type::String: filer.writeString(301, value.stringValue()); break;
    case Type::Color:
        PvCmColor(value.colorValue()).dxfOut(filer);
        filer.writeBool(291, false);
        break;
    case Type::Table:
        for (const PvGiVariant::Entry& entry : value.tableEntries()) {
            if (entry.value.type() == Type::Undefined)
                continue;
            filer.writeString(300, entry.name);
            pvWriteVariantDxf(filer, entry.value);
        }
        filer.writeBool(292, false);
        break;
    case Type::Undefined: break;
    }
}
