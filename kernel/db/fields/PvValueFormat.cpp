// The display text of a value by the codes of its format string.

#include "kernel/db/PvDbHandle.h"
#include "kernel/db/fields/PvValue.h"
#include "kernel/db/values/PvUnitsFormatter.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvNumbers.h"
#include "kernel/runtime/PvTimeStamp.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using DataType = PvValue::DataType;
using Settings = PvUnitsFormatter::Settings;

/// The defaults of the codes that a format may leave out.
constexpr int kDefaultLinearUnits = 2;
constexpr int kDefaultAngularUnits = 2;
constexpr int kDefaultZeros = 0;
constexpr char16_t kDefaultDecimalSeparator = u'.';
constexpr int kDefaultDistancePrecision = 4;
constexpr int kDefaultAnglePrecision = 0;
constexpr int kFullPrecision = 16;
constexpr int kAllCoordinates = 7;
constexpr char16_t kDefaultListSeparator = u',';
constexpr int kEditingFeetZeros = 11;
constexpr int kEditingFeetPrecision = 15;
constexpr int kEditingAngleZeros = 8;
constexpr PvStringView kDateDefault = u"%#c";
constexpr PvStringView kSquareFeetCode = u"%qf1 SQ. FT.";
constexpr PvStringView kSquareFeetSuffix = u" SQ. FT.";
/// A code that ends a format, as "%by2": the code and its digit.
constexpr std::size_t kTrailingCodeLength = 4;

bool has(std::uint32_t options, std::uint32_t option)
{
    return (options & option) != 0;
}

bool contains(PvStringView text, PvStringView code)
{
    return text.find(code) != PvStringView::npos;
}

/// A format string with its codes, each read where it first stands.
class Codes
{
public:
    explicit Codes(PvStringView format) : m_format(format) {}

    bool has(PvStringView code) const { return contains(m_format, code); }

    /// The decimal integer after the code, as "%d" reads it: after blanks, with a sign; the default without one.
    int number(PvStringView code, int fallback) const
    {
        const std::size_t at = m_format.find(code);
        if (at == PvStringView::npos)
            return fallback;
        std::size_t i = at + code.size();
        while (i < m_format.size() && (m_format[i] == u' ' || m_format[i] == u'\t'))
            ++i;
        std::size_t digits = i;
        if (digits < m_format.size() && (m_format[digits] == u'-' || m_format[digits] == u'+'))
            ++digits;
        if (digits >= m_format.size() || m_format[digits] < u'0' || m_format[digits] > u'9')
            return fallback;
        return pvStrToInt(m_format.substr(i));
    }

    char16_t character(PvStringView code, char16_t fallback) const
    {
        return static_cast<char16_t>(number(code, fallback));
    }

    /// The two texts of a code such as "%ps[P,S]".
    std::pair<PvString, PvString> pair(PvStringView code) const
    {
        const std::size_t at = m_format.find(code);
        if (at == PvStringView::npos || at + code.size() >= m_format.size() || m_format[at + code.size()] != u'[')
            return {};
        const std::size_t open = at + code.size() + 1;
        const std::size_t close = m_format.find(u']', open);
        const PvStringView inside = m_format.substr(open, close == PvStringView::npos ? close : close - open);
        const std::size_t comma = inside.find(u',');
        if (comma == PvStringView::npos)
            return {PvString(inside), {}};
        return {PvString(inside.substr(0, comma)), PvString(inside.substr(comma + 1))};
    }

    /// "%ct": 2 feet to inches, 3 inches to feet, 4 square inches to square feet, 8 or 9 with "[x]" the factor x.
    double conversionFactor() const
    {
        switch (number(u"%ct", 0)) {
        case 2: return 12.0;
        case 3: return 1.0 / 12.0;
        case 4: return 1.0 / 144.0;
        case 8:
        case 9: {
            const std::size_t at = m_format.find(u"%ct");
            const std::size_t open = at + 4;
            if (open < m_format.size() && m_format[open] == u'[') {
                const std::size_t close = m_format.find(u']', open);
                const PvStringView inside =
                    m_format.substr(open + 1, close == PvStringView::npos ? close : close - open - 1);
                return pvStrToD(inside);
            }
            return 1.0;
        }
        default: return 1.0;
        }
    }

    PvStringView text() const { return m_format; }
    /// The format without the code and its digit that end it.
    PvStringView withoutTrailingCode() const
    {
        return m_format.substr(0, m_format.size() - std::min(m_format.size(), kTrailingCodeLength));
    }

private:
    PvStringView m_format;
};

/// "%tc": 1 upper case, 2 lower case, 3 a capital first, 4 a capital at the start of each word.
PvString withCase(PvStringView text, int textCase)
{
    std::u16string result(text);
    switch (textCase) {
    case 1: std::ranges::transform(result, result.begin(), pvToUpper); break;
    case 2: std::ranges::transform(result, result.begin(), pvToLower); break;
    case 3:
        if (!result.empty())
            result[0] = pvToUpper(result[0]);
        break;
    case 4:
        for (std::size_t i = 0; i < result.size(); ++i)
            if (i == 0 || result[i - 1] == u' ')
                result[i] = pvToUpper(result[i]);
        break;
    default: break;
    }
    return PvString(std::move(result));
}

/// All the digits that a double has, as an edit box shows it: fixed below a million and above a hundred thousandth,
/// else with an exponent.
PvString editingDecimal(double value)
{
    if (value == 0.0)
        return u"0.000000000000000";
    const bool negative = value < 0;
    const double m = std::abs(value);
    constexpr double kLargestFixed = 999998.0;
    constexpr double kSmallestFixed = 0.00001;
    constexpr int kExponentDigits = 15;
    constexpr int kFixedDigits = 19;
    PvString text;
    if (m > kLargestFixed || m <= kSmallestFixed) {
        text = pvDoubleToString(m, 'E', kExponentDigits, PvTrailingZeros::Keep);
    } else {
        // Seventeen characters without the sign, and as many more as a small number has zeros after its point.
        std::size_t limit = 17;
        if (m < 1)
            limit += static_cast<std::size_t>(-std::ceil(std::log10(m)));
        std::u16string fixed(pvDoubleToString(m, 'f', kFixedDigits, PvTrailingZeros::Keep).view());
        if (fixed.size() > limit)
            fixed.resize(limit);
        text = PvString(std::move(fixed));
    }
    return negative ? u"-" + text : text;
}

/// Lengths for editing keep feet and inches without zeros, to fifteen places; all others are decimal with all
/// their digits and a point.
void forEditing(Settings& settings)
{
    using Units = PvUnitsFormatter::LinearUnits;
    const auto units = static_cast<Units>(settings.units);
    if (units == Units::Engineering || units == Units::Architectural) {
        settings.zeros = kEditingFeetZeros;
        settings.precision = kEditingFeetPrecision;
    } else {
        if (units == Units::Fractional)
            settings.units = static_cast<std::int16_t>(Units::Decimal);
        settings.zeros = 0;
        settings.precision = kFullPrecision;
    }
    settings.separator = kDefaultDecimalSeparator;
    settings.thousands = 0;
}

/// A number that "%lu" shows as a distance: with "%ps" or "%qf1" around it, unless it is for editing.
PvString distanceText(double value, const Codes& codes, std::uint32_t options)
{
    const bool editing = has(options, PvValue::kForEditing);
    Settings settings{.units = static_cast<std::int16_t>(codes.number(u"%lu", kDefaultLinearUnits)),
                      .precision = codes.number(u"%pr", kDefaultDistancePrecision),
                      .zeros = static_cast<unsigned>(codes.number(u"%zs", kDefaultZeros)),
                      .separator = codes.character(u"%ds", kDefaultDecimalSeparator),
                      .thousands = codes.character(u"%th", 0)};
    if (has(options, PvValue::kFullPrecision))
        settings.precision = kFullPrecision;
    if (!editing)
        value *= codes.conversionFactor();
    PvString prefix;
    PvString suffix;
    if (codes.has(kSquareFeetCode))
        suffix = kSquareFeetSuffix;
    else if (!editing)
        std::tie(prefix, suffix) = codes.pair(u"%ps");
    if (editing)
        forEditing(settings);
    PvString number;
    if (editing && settings.units == static_cast<std::int16_t>(PvUnitsFormatter::LinearUnits::Decimal)) {
        number = editingDecimal(value);
    } else {
        try {
            number = PvUnitsFormatter::formatLinear(value, settings);
        } catch (const PvError&) {
            // A number that the units cannot show leaves its place empty.
        }
    }
    return editing ? prefix + number : prefix + number + suffix;
}

/// A number that "%au" shows as an angle, in radians.
PvString angleText(double radians, const Codes& codes, std::uint32_t options)
{
    const bool editing = has(options, PvValue::kForEditing);
    Settings settings{.units = static_cast<std::int16_t>(codes.number(u"%au", kDefaultAngularUnits)),
                      .precision = codes.number(u"%pr", kDefaultAnglePrecision),
                      .zeros = static_cast<unsigned>(codes.number(u"%zs", kDefaultZeros)),
                      .separator = codes.character(u"%ds", kDefaultDecimalSeparator)};
    PvString prefix;
    PvString suffix;
    if (editing) {
        settings = {.units = 0,
                    .precision = kFullPrecision,
                    .zeros = kEditingAngleZeros,
                    .separator = kDefaultDecimalSeparator};
    } else {
        std::tie(prefix, suffix) = codes.pair(u"%ps");
        if (has(options, PvValue::kFullPrecision))
            settings.precision = kFullPrecision;
    }
    const PvString number = PvUnitsFormatter::formatAngle(radians, settings);
    return editing ? prefix + number : prefix + number + suffix;
}

/// "%pt" chooses the coordinates by bits (1 x, 2 y, 4 z), "%ls" the character between them.
PvString pointText(const PvGePoint3d& point, const Codes& codes, std::uint32_t options)
{
    const bool editing = has(options, PvValue::kForEditing);
    Settings settings{.units = static_cast<std::int16_t>(codes.number(u"%lu", kDefaultLinearUnits)),
                      .precision = has(options, PvValue::kFullPrecision)
                                       ? kFullPrecision
                                       : codes.number(u"%pr", kDefaultDistancePrecision),
                      .zeros = static_cast<unsigned>(codes.number(u"%zs", kDefaultZeros)),
                      .separator = codes.character(u"%ds", kDefaultDecimalSeparator)};
    int shown = codes.number(u"%pt", kAllCoordinates);
    char16_t listSeparator = codes.character(u"%ls", kDefaultListSeparator);
    using Units = PvUnitsFormatter::LinearUnits;
    if (editing) {
        forEditing(settings);
        listSeparator = kDefaultListSeparator;
        shown = kAllCoordinates;
    }
    const auto coordinate = [&](double value) {
        if (editing && settings.units == static_cast<std::int16_t>(Units::Decimal))
            return editingDecimal(value);
        return PvUnitsFormatter::formatLinear(value, settings);
    };
    const bool showsX = (shown & 1) != 0;
    const bool showsY = (shown & 2) != 0;
    const bool showsZ = (shown & 4) != 0;
    const PvString between = listSeparator != 0 ? PvString(std::u16string{listSeparator, u' '}) : PvString();
    PvString text = editing ? u"[" : u"";
    if (showsX) {
        text += coordinate(point.x);
        if (listSeparator != 0 && (showsY || showsZ))
            text += between;
    }
    if (showsY) {
        text += coordinate(point.y);
        if (listSeparator != 0) {
            if (!showsZ)
                return editing ? text + u"]" : text;
            text += between;
        }
    }
    if (showsZ)
        text += coordinate(point.z);
    return editing ? text + u"]" : text;
}

/// "%by": 1 bytes, 2 kilobytes, 3 megabytes, by the format before the code.
PvString byteSizeText(std::int32_t value, const Codes& codes)
{
    const PvStringView format = codes.withoutTrailingCode();
    switch (codes.number(u"%by", 0)) {
    case 1: return pvFormat(format, value);
    case 2: return pvFormat(format, std::ldexp(static_cast<double>(value), -10));
    case 3: return pvFormat(format, std::ldexp(static_cast<double>(value), -20));
    default: return {};
    }
}

/// "%bl": the word for false and the one for true, in the case that "%tc" says.
PvString booleanText(std::int32_t value, const Codes& codes)
{
    static constexpr std::pair<PvStringView, PvStringView> kWords[] = {
        {u"0", u"1"}, {u"False", u"True"}, {u"No", u"Yes"}, {u"Off", u"On"}, {u"Disabled", u"Enabled"}};
    const int kind = codes.number(u"%bl", 0);
    const auto& [no, yes] = kWords[kind >= 1 && kind <= 4 ? kind : 0];
    return withCase(value != 0 ? yes : no, Codes(codes.withoutTrailingCode()).number(u"%tc", 0));
}

/// "%lw" with a digit: 1 millimetres, 2 inches, else hundredths of millimetres as files keep them.
PvString lineweightText(std::int32_t value, const Codes& codes)
{
    switch (value) {
    case -3: return u"Default";
    case -2: return u"ByBlock";
    case -1: return u"ByLayer";
    default: break;
    }
    if (value < 0)
        return {};
    constexpr int kMostCodes = 6;
    std::u16string format(codes.text());
    int count = 0;
    char16_t unit = 0;
    for (std::size_t at = format.find(u"%lw"); at != std::u16string::npos; at = format.find(u"%lw", at)) {
        const std::size_t length = std::min<std::size_t>(4, format.size() - at);
        unit = length == 4 ? format[at + 3] : 0;
        format.erase(at, length);
        ++count;
    }
    std::erase(format, u'\\');
    constexpr double kHundredths = 100.0;
    constexpr double kMillimetresPerInch = 25.4;
    const double number = unit == u'1'   ? value / kHundredths
                          : unit == u'2' ? value / kMillimetresPerInch / kHundredths
                                         : static_cast<double>(value);
    if (count < 1 || count > kMostCodes)
        return u"0.00";
    return pvFormat(format, number, 0.0, 0.0, 0.0, 0.0, 0.0);
}

/// Whether the format is a printf format for one integer: one "%d" or "%i" conversion, and otherwise only "%%".
bool isIntegerFormat(PvStringView format)
{
    constexpr PvStringView kModifiers = u"+-.0123456789lL";
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < format.size() && kModifiers.find(format[end]) != PvStringView::npos)
            ++end;
        if (end >= format.size() || (format[end] != u'd' && format[end] != u'i'))
            return false;
        ++conversions;
        i = end;
    }
    return conversions == 1;
}

PvString integerText(std::int32_t value, const Codes& codes, std::uint32_t options)
{
    if (codes.has(u"%by"))
        return byteSizeText(value, codes);
    if (codes.has(u"%bl"))
        return booleanText(value, codes);
    if (codes.has(u"%lw"))
        return lineweightText(value, codes);
    if (codes.has(u"%ds"))
        return pvFormat(u"%d", value);
    if (codes.has(u"%lu"))
        return distanceText(value, codes, options);
    if (codes.has(u"%au"))
        return angleText(value, codes, options);
    if (codes.has(u"%") && isIntegerFormat(codes.text()))
        return pvFormat(codes.text(), value);
    return pvFormat(u"%d", value);
}

/// "%fn": bit 4 keeps the extension; bit 2 alone the name, with bit 1 the whole path; without bit 2 the folder.
PvString fileNameText(PvStringView path, int parts)
{
    constexpr int kKeepsExtension = 4;
    constexpr int kName = 2;
    constexpr int kFolder = 1;
    constexpr std::size_t kExtensionLength = 4;
    if (!(parts & kKeepsExtension))
        path = path.substr(0, path.size() - std::min(path.size(), kExtensionLength));
    const std::size_t separator = path.find_last_of(u"\\/");
    if (separator == PvStringView::npos)
        return PvString(path);
    if (!(parts & kName))
        return PvString(path.substr(0, separator));
    if (parts & kFolder)
        return PvString(path);
    return PvString(path.substr(separator + 1));
}

PvString stringText(PvStringView text, const Codes& codes)
{
    PvString result(text);
    if (codes.has(u"%fn"))
        result = fileNameText(text, codes.number(u"%fn", 0));
    return withCase(result, codes.number(u"%tc", 0));
}

/// A date by a strftime format from the format's last "%", or else by the date and time pictures that the format
/// holds, in that order, with a blank between them.
PvString dateText(std::int64_t seconds, PvStringView format)
{
    PvTimeStamp time;
    time.setFromTimeT(seconds);
    time.universalToLocal();
    if (format.empty())
        format = kDateDefault;
    if (const std::size_t last = format.rfind(u'%'); last != PvStringView::npos)
        return time.strftime(format.substr(last));
    constexpr PvStringView kTimeLetters = u"hHmst";
    constexpr PvStringView kDateLetters = u"dMyg";
    const std::size_t timeStart = format.find_first_of(kTimeLetters);
    const std::size_t dateStart = format.find_first_of(kDateLetters);
    PvStringView datePart = format;
    PvStringView timePart;
    if (timeStart != PvStringView::npos && dateStart != PvStringView::npos) {
        // The part that starts first ends a character before the other, which runs to the end.
        const std::size_t second = std::max(timeStart, dateStart);
        const PvStringView first = format.substr(0, second > 0 ? second - 1 : 0);
        const PvStringView rest = format.substr(second);
        datePart = dateStart < timeStart ? first : rest;
        timePart = dateStart < timeStart ? rest : first;
    } else if (timeStart != PvStringView::npos) {
        datePart = {};
        timePart = format;
    }
    const PvString date = datePart.empty() ? PvString() : time.formatDatePicture(datePart);
    const PvString clock = timePart.empty() ? PvString() : time.formatTimePicture(timePart);
    if (!date.isEmpty() && !clock.isEmpty())
        return date + u" " + clock;
    return date.isEmpty() ? clock : date;
}

} // namespace

PvString PvValue::format(PvStringView givenFormat, std::uint32_t options) const
{
    std::u16string format(givenFormat);
    PvString prefix;
    // "%tf[T]" puts T before the value, whatever its kind.
    if (const std::size_t at = format.find(u"%tf"); at != std::u16string::npos) {
        const std::size_t close = format.find(u']', at);
        constexpr std::size_t kCodeWithBracket = 4;
        if (close != std::u16string::npos) {
            const std::size_t textStart = std::min(at + kCodeWithBracket, close);
            prefix = PvString(std::u16string_view(format).substr(textStart, close - textStart));
            format.erase(at, close + 1 - at);
        } else {
            format.erase(at, std::min<std::size_t>(kCodeWithBracket + 1, format.size() - at));
        }
    }
    const Codes codes{std::u16string_view(format)};
    PvString text;
    switch (m_dataType) {
    case DataType::Long:
        if (const std::optional<std::int32_t> value = heldInt())
            text = integerText(*value, codes, options);
        break;
    case DataType::Double:
        if (const std::optional<double> value = heldDouble()) {
            if (codes.has(u"%lu"))
                text = distanceText(*value, codes, options);
            else if (codes.has(u"%au"))
                text = angleText(*value, codes, options);
            else
                text = pvFormat(u"%g", *value);
        }
        break;
    case DataType::String:
        if (const PvString* value = getString())
            text = stringText(*value, codes);
        break;
    case DataType::Date:
        if (const std::optional<std::int64_t> value = heldSeconds())
            text = dateText(*value, codes.text());
        break;
    case DataType::Point2d:
        if (const std::optional<PvGePoint3d> value = heldPoint())
            text = pointText({value->x, value->y, 0.0}, codes, options);
        break;
    case DataType::Point3d:
        if (m_value.varType() == PvFieldVariant::kPoint3d)
            text = pointText(m_value.getPoint3d(), codes, options);
        break;
    case DataType::ObjectId:
        if (m_value.varType() == PvFieldVariant::kObjectId)
            text = m_value.getObjectId().getHandle().toString();
        break;
    default: return {};
    }
    return prefix + text;
}

PvString PvValue::formattedText(std::uint32_t options)
{
    m_formattedText = PvString();
    const std::optional<double> number = heldDouble();
    if (has(options, kForEditing) && m_format.isEmpty() && m_dataType == DataType::Double && number) {
        if (m_unitType == kUnitAngle) {
            m_formattedText = PvUnitsFormatter::formatAngle(
                *number, {.units = 0, .precision = kFullPrecision, .zeros = kEditingAngleZeros, .separator = u'.'});
        } else {
            m_formattedText = distanceText(*number, Codes(u""), options);
        }
    } else {
        m_formattedText = format(m_format, options);
    }
    return m_formattedText;
}
