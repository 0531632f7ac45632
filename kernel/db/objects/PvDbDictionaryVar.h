/// A setting of a drawing that its header has no place for, kept as text under its name.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/geometry/PvGePoint2d.h"

/// The entry of the named objects dictionary that holds the variables.
inline constexpr PvStringView kVariableDictionaryKey = u"AcDbVariableDictionary";

class PvDbDictionaryVar : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbDictionaryVar, PvDbObject);

public:
    std::uint8_t schema() const { return checked(m_schema); }
    void setSchema(std::uint8_t schema);

    const PvString& value() const { return checked(m_value); }
    /// These give nothing for an empty text. Any other that does not start with a number counts as 0.
    std::optional<std::int32_t> valueAsInt() const;
    std::optional<bool> valueAsBool() const;
    std::optional<double> valueAsDouble() const;
    /// Nothing unless the text has both numbers.
    std::optional<PvGePoint2d> valueAsPoint2d() const;

    void setValue(PvStringView text);
    /// A bool is stored as 0 or 1.
    void setValue(std::int32_t number);
    /// These refuse a magnitude of 1e100 or more.
    void setValue(double number);
    void setValue(const PvGePoint2d& point);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvString textOf(double number) const;

    PvString m_value;
    std::uint8_t m_schema = 0;
};

/// The variable of that name, or null. Opening it for write creates it, and the dictionary, if they are missing.
PvSmartPtr<PvDbDictionaryVar> pvDbGetDictionaryVar(PvDbDatabase& database, PvStringView name,
                                                   PvDbOpenMode mode = PvDbOpenMode::Read);
