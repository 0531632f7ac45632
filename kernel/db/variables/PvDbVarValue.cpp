#include "kernel/db/variables/PvDbVarValue.h"

#include "kernel/db/filers/PvDbDwgFiler.h"

#include <cmath>

namespace {

struct Reader {
    PvDbDwgFiler& filer;

    void operator()(std::int64_t& number) const { number = filer.readInt64(); }
    void operator()(double& number) const { number = filer.readDouble(); }
    void operator()(PvGePoint2d& point) const { point = filer.readPoint2d(); }
    void operator()(PvGePoint3d& point) const { point = filer.readPoint3d(); }
    void operator()(PvGeVector3d& vector) const { vector = filer.readVector3d(); }
    void operator()(PvString& text) const { text = filer.readString(); }
    void operator()(PvCmColor& color) const { color.dwgInAsTrueColor(filer); }
    void operator()(PvCmTransparency& value) const { value = PvCmTransparency::fromWord(filer.readUInt32()); }
    void operator()(PvTimeStamp& time) const { time = filer.readTimeStamp(); }
    void operator()(PvDbObjectId& id) const { id = filer.readHardPointerId(); }
};

struct Writer {
    PvDbDwgFiler& filer;

    void operator()(std::int64_t number) const { filer.writeInt64(number); }
    void operator()(double number) const { filer.writeDouble(number); }
    void operator()(const PvGePoint2d& point) const { filer.writePoint2d(point); }
    void operator()(const PvGePoint3d& point) const { filer.writePoint3d(point); }
    void operator()(const PvGeVector3d& vector) const { filer.writeVector3d(vector); }
    void operator()(const PvString& text) const { filer.writeString(text); }
    void operator()(const PvCmColor& color) const { color.dwgOutAsTrueColor(filer); }
    void operator()(PvCmTransparency value) const { filer.writeUInt32(value.word()); }
    void operator()(PvDbObjectId id) const { filer.writeHardPointerId(id); }
    void operator()(PvTimeStamp time) const { filer.writeTimeStamp(time); }
};

} // namespace

bool PvDbVarValue::operator==(const PvDbVarValue& other) const
{
    return m_value == other.m_value;
}

bool PvDbVarValue::isFinite() const
{
    return std::visit(
        []<class T>(const T& value) {
            if constexpr (std::is_same_v<T, double>)
                return std::isfinite(value);
            else if constexpr (requires { value.isFinite(); })
                return value.isFinite();
            else
                return true;
        },
        m_value);
}

PvDbVarValue PvDbVarValue::convertedTo(PvDbVarKind kind) const
{
    switch (kind) {
    case PvDbVarKind::Flag: return as<PvDbVarType::Flag>();
    case PvDbVarKind::Int8: return as<PvDbVarType::Int8>();
    case PvDbVarKind::UInt8: return as<PvDbVarType::UInt8>();
    case PvDbVarKind::Int16: return as<PvDbVarType::Int16>();
    case PvDbVarKind::Int32: return as<PvDbVarType::Int32>();
    case PvDbVarKind::UInt64: return as<PvDbVarType::UInt64>();
    case PvDbVarKind::LineWeight: return as<PvDbVarType::LineWeight>();
    case PvDbVarKind::Units: return as<PvDbVarType::Units>();
    case PvDbVarKind::CodePage: return as<PvDbVarType::CodePage>();
    case PvDbVarKind::Real: return as<PvDbVarType::Real>();
    case PvDbVarKind::Point2d: return as<PvDbVarType::Point2d>();
    case PvDbVarKind::Point3d: return as<PvDbVarType::Point3d>();
    case PvDbVarKind::Vector3d: return as<PvDbVarType::Vector3d>();
    case PvDbVarKind::Text: return as<PvDbVarType::Text>();
    case PvDbVarKind::Color: return as<PvDbVarType::Color>();
    case PvDbVarKind::Transparency: return as<PvDbVarType::Transparency>();
    case PvDbVarKind::Date: return as<PvDbVarType::Date>();
    case PvDbVarKind::Id: return as<PvDbVarType::Id>();
    }
    throw PvError(PvResult::InvalidInput);
}

void PvDbVarValue::dwgIn(PvDbDwgFiler& filer)
{
    std::visit(Reader{filer}, m_value);
}

void PvDbVarValue::dwgOut(PvDbDwgFiler& filer) const
{
    std::visit(Writer{filer}, m_value);
}
