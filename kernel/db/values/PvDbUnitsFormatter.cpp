#include "kernel/db/values/PvDbUnitsFormatter.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvNumbers.h"

#include <array>

namespace {

using Settings = PvUnitsFormatter::Settings;

/// Lengths of variables are written decimal, four places, no zero suppressed.
constexpr Settings kRealValueSettings{.units = 2, .precision = 4};

[[noreturn]] void refuse()
{
    throw PvError(PvResult::InvalidInput);
}

/// Digits with a leading sign, nothing else, in the range.
int parseInteger(PvStringView text, int low, int high)
{
    if (text.empty())
        refuse();
    const std::size_t signs = text.find_first_not_of(u"+-");
    const PvStringView digits = signs == PvStringView::npos ? PvStringView() : text.substr(signs);
    if (digits.empty() || digits.find_first_not_of(u"0123456789") != PvStringView::npos)
        refuse();
    const std::int64_t value = pvStrToInt64(text);
    if (value < low || value > high)
        refuse();
    return static_cast<int>(value);
}

constexpr std::pair<PvStringView, int> kColorNames[] = {{u"RED", 1},  {u"YELLOW", 2},  {u"GREEN", 3}, {u"CYAN", 4},
                                                        {u"BLUE", 5}, {u"MAGENTA", 6}, {u"WHITE", 7}};

/// Digit groups, each with an optional sign, separated by commas.
bool isCommaGroups(PvStringView text)
{
    return !text.empty() && text.find(u',') != PvStringView::npos &&
           text.find_first_not_of(u"+-0123456789,") == PvStringView::npos;
}

PvGeMatrix3d ucsMatrix(const PvDbHeader& header)
{
    const PvGeVector3d x = header.getUCSXDIR();
    const PvGeVector3d y = header.getUCSYDIR();
    return PvGeMatrix3d().setCoordSystem(header.getUCSORG(), x, y, x.crossProduct(y));
}

} // namespace

Settings PvDbUnitsFormatter::linearSettings() const
{
    const PvDbHeader& header = m_database.header();
    return {.units = header.getLUNITS(),
            .precision = header.getLUPREC(),
            .zeros = header.getDimzin(),
            .mode = static_cast<PvUnitsFormatter::UnitMode>(header.getUNITMODE())};
}

Settings PvDbUnitsFormatter::angularSettings(unsigned zeros) const
{
    const PvDbHeader& header = m_database.header();
    return {.units = header.getAUNITS(),
            .precision = header.getAUPREC(),
            .zeros = zeros,
            .mode = static_cast<PvUnitsFormatter::UnitMode>(header.getUNITMODE())};
}

PvString PvDbUnitsFormatter::formatLinear(double value) const
{
    return PvUnitsFormatter::formatLinear(value, linearSettings());
}

PvString PvDbUnitsFormatter::formatAngle(double angle) const
{
    return PvUnitsFormatter::formatAngle(angle, angularSettings(m_database.header().getDimzin()));
}

double PvDbUnitsFormatter::toUserAngle(double angle) const
{
    const double fromBase = angle - m_database.header().getANGBASE();
    return m_database.header().getANGDIR() ? -fromBase : fromBase;
}

double PvDbUnitsFormatter::fromUserAngle(double angle) const
{
    const double base = m_database.header().getANGBASE();
    return m_database.header().getANGDIR() ? base - angle : base + angle;
}

PvString PvDbUnitsFormatter::formatPoint(const PvGePoint3d& point) const
{
    return formatLinear(point.x) + u"," + formatLinear(point.y) + u"," + formatLinear(point.z);
}

PvGePoint3d PvDbUnitsFormatter::unformatPoint(PvStringView text) const
{
    std::array<double, 3> coordinates{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
        const std::size_t comma = i + 1 < coordinates.size() ? text.find(u',', start) : PvStringView::npos;
        coordinates[i] = unformatLinear(text.substr(start, comma == PvStringView::npos ? comma : comma - start));
        if (comma == PvStringView::npos)
            break;
        start = comma + 1;
    }
    return {coordinates[0], coordinates[1], coordinates[2]};
}

PvGePoint3d PvDbUnitsFormatter::wcsToUcs(const PvGePoint3d& point) const
{
    return ucsMatrix(m_database.header()).inverse() * point;
}

PvGePoint3d PvDbUnitsFormatter::ucsToWcs(const PvGePoint3d& point) const
{
    return ucsMatrix(m_database.header()) * point;
}

PvString PvDbUnitsFormatter::formatColor(const PvCmColor& color)
{
    using Method = PvCmColor::Method;
    switch (color.colorMethod()) {
    case Method::ByLayer: return u"BYLAYER";
    case Method::ByBlock: return u"BYBLOCK";
    case Method::ByColor: return pvFormat(u"RGB:%d,%d,%d", color.red(), color.green(), color.blue());
    case Method::ByAci:
    case Method::Foreground: return pvFormat(u"%d", color.colorIndex());
    default: return {};
    }
}

PvCmColor PvDbUnitsFormatter::unformatColor(PvStringView given)
{
    PvString text(given);
    text.trimLeft(u'"').trimRight(u'"').makeUpper();
    if (text == u"BYLAYER")
        return PvCmColor(PvCmColor::Method::ByLayer);
    if (text == u"BYBLOCK")
        return PvCmColor(PvCmColor::Method::ByBlock);
    constexpr PvStringView kRgbPrefix = u"RGB:";
    if (text.startsWith(kRgbPrefix) || isCommaGroups(text)) {
        const PvStringView parts = text.startsWith(kRgbPrefix) ? text.view().substr(kRgbPrefix.size()) : text.view();
        const std::size_t first = parts.find(u',');
        const std::size_t second = first == PvStringView::npos ? first : parts.find(u',', first + 1);
        if (second == PvStringView::npos || parts.find(u',', second + 1) != PvStringView::npos)
            refuse();
        constexpr int kMaxComponent = 255;
        const int red = parseInteger(parts.substr(0, first), 0, kMaxComponent);
        const int green = parseInteger(parts.substr(first + 1, second - first - 1), 0, kMaxComponent);
        const int blue = parseInteger(parts.substr(second + 1), 0, kMaxComponent);
        return PvCmColor::fromRGB(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                  static_cast<std::uint8_t>(blue));
    }
    for (const auto& [name, index] : kColorNames) {
        if (text == name)
            return PvCmColor::fromIndex(index);
    }
    const PvStringView index = text.view().substr(0, text.view().find(u','));
    return PvCmColor::fromIndex(parseInteger(index, 0, PvCmEntityColor::kAciByLayer));
}

PvString PvDbUnitsFormatter::formatValue(const PvResBuf& value) const
{
    switch (value.restype()) {
    case 160: return pvFormat(u"%d", value.getInt64());
    case 280: return pvFormat(u"%d", value.getInteger());
    case 290: return value.getInteger() != 0 ? u"ON" : u"OFF";
    case PvResBuf::kDouble: return PvUnitsFormatter::formatLinear(value.getDouble(), kRealValueSettings);
    case PvResBuf::kPoint2d:
    case PvResBuf::kPoint3d: {
        Settings settings = linearSettings();
        settings.zeros = 0;
        const PvGePoint3d point = value.restype() == PvResBuf::kPoint3d
                                      ? value.getPoint3d()
                                      : PvGePoint3d(value.getPoint2d().x, value.getPoint2d().y, 0);
        PvString text = PvUnitsFormatter::formatLinear(point.x, settings) + u"," +
                        PvUnitsFormatter::formatLinear(point.y, settings);
        if (value.restype() == PvResBuf::kPoint3d)
            text += u"," + PvUnitsFormatter::formatLinear(point.z, settings);
        return text;
    }
    case PvResBuf::kInt16:
    case PvResBuf::kInt32: return pvFormat(u"%d", value.getInteger());
    case PvResBuf::kAngle:
        return PvUnitsFormatter::formatAngle(toUserAngle(value.getDouble()),
                                             angularSettings(PvUnitsFormatter::Zeros::kFeet));
    case PvResBuf::kOrientation:
        return PvUnitsFormatter::formatAngle(value.getDouble(), angularSettings(PvUnitsFormatter::Zeros::kFeet));
    case PvResBuf::kString: return value.getString();
    case PvResBuf::kColor: return formatColor(value.getColor());
    default: return {};
    }
}
