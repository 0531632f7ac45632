#include "kernel/modeler/acis/AcisLaw.h"

#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ACIS {
namespace {

/// A placement the formula refers to.
class TransformLawData : public LawData, private TransformValue
{
public:
    static constexpr std::string_view kName = "TRANS";
    std::string_view typeName() const override { return kName; }
    void transfer(AUXStream& stream) override { TransformValue::transfer(stream); }
};

/// A curve with two values.
class CurveLawData : public LawData
{
public:
    static constexpr std::string_view kName = "EDGE";
    std::string_view typeName() const override { return kName; }
    void transfer(AUXStream& stream) override
    {
        transferCurveDefinition(stream, m_curve);
        for (double& value : m_values)
            stream.real(value);
    }

private:
    std::unique_ptr<Curve> m_curve;
    double m_values[2] = {0.0, 0.0};
};

/// A surface with two ranges.
class SurfaceLawData : public LawData
{
public:
    static constexpr std::string_view kName = "SURF";
    std::string_view typeName() const override { return kName; }
    void transfer(AUXStream& stream) override
    {
        transferSurfaceDefinition(stream, m_surface);
        for (PvGeInterval& range : m_ranges)
            stream.interval(range);
    }

private:
    std::unique_ptr<Surface> m_surface;
    PvGeInterval m_ranges[2] = {PvGeInterval(kRangeTolerance), PvGeInterval(kRangeTolerance)};
    static constexpr double kRangeTolerance = 1e-12;
};

template <class Data>
std::unique_ptr<LawData> makeData()
{
    return std::make_unique<Data>();
}

struct LawDataName {
    std::string_view name;
    std::unique_ptr<LawData> (*make)();
};

/// Compared as they stand: "trans" names nothing.
constexpr LawDataName kLawDataNames[] = {
    {TransformLawData::kName, makeData<TransformLawData>},
    {CurveLawData::kName, makeData<CurveLawData>},
    {SurfaceLawData::kName, makeData<SurfaceLawData>},
};

/// The least bytes of a datum: its name and a field.
constexpr std::size_t kMinDataBytes = 4;

/// A number as six significant digits, whatever the locale's decimal separator.
std::string lawNumber(double value)
{
    constexpr int kSignificantDigits = 6;
    char text[32];
    const std::to_chars_result end =
        std::to_chars(std::begin(text), std::end(text), value, std::chars_format::general, kSignificantDigits);
    return std::string(text, end.ptr);
}

bool isNullLaw(std::string_view expression)
{
    return equalsNoCase(expression, LawDef::kNullLaw);
}

void transferLawData(AUXStream& stream, std::unique_ptr<LawData>& data)
{
    std::string name{data ? data->typeName() : std::string_view{}};
    stream.string(name);
    if (stream.isReading()) {
        const auto known = std::ranges::find(kLawDataNames, name, &LawDataName::name);
        if (known == std::end(kLawDataNames))
            fail(ErrorCode::Invalid);
        data = known->make();
    }
    data->transfer(stream);
}

} // namespace

LawData::~LawData() = default;

LawDef::LawDef() = default;
LawDef::~LawDef() = default;
LawDef::LawDef(LawDef&&) noexcept = default;
LawDef& LawDef::operator=(LawDef&&) noexcept = default;

void LawDef::setExpression(std::string expression)
{
    m_expression = std::move(expression);
    m_data.clear();
}

void LawDef::setConstant(double value)
{
    setExpression(lawNumber(value));
}

void LawDef::setVector(double x, double y, double z)
{
    setExpression("VEC(" + lawNumber(x) + "," + lawNumber(y) + "," + lawNumber(z) + ")");
}

void LawDef::transfer(AUXStream& stream)
{
    if (stream.isReading())
        m_data.clear();
    stream.string(m_expression);
    stream.newLine();
    if (isNullLaw(m_expression))
        return;
    auto count = static_cast<std::int32_t>(m_data.size());
    stream.integer(count);
    stream.newLine();
    if (stream.isReading()) {
        if (count <= 0)
            return;
        static_cast<AUXStreamIn&>(stream).requireBytes(count, kMinDataBytes);
        m_data.resize(static_cast<std::size_t>(count));
    }
    for (std::unique_ptr<LawData>& data : m_data) {
        transferLawData(stream, data);
        stream.newLine();
    }
}

} // namespace ACIS
