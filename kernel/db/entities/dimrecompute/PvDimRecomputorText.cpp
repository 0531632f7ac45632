// The text of a dimension: its measurement in the style's units, with tolerances, alternate units, prefixes and
// suffixes, and the override's placeholders, as multiline-text format codes.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "platform/PvPlatformLocale.h"

#include <algorithm>
#include <cmath>

namespace {

/// The range of every precision variable (DIMDEC, DIMTDEC, DIMALTD, DIMALTTD): a damaged one is clamped into it.
constexpr int kMinPrecision = 0;
constexpr int kMaxPrecision = 8;
/// A fraction's whole number, numerator and feet are exact in a double below this; a value beyond it is written in
/// decimal form.
constexpr double kLargestWholeNumber = 9.0e15;
constexpr double kZeroLength = 1e-10;
/// The bias of the rounding to a step, which makes an exact half round down.
constexpr double kRoundingBias = 1e-11;
constexpr double kPrecisionBias = 1e-10;
/// A tolerance of about 0 has no sign in metric drawings.
constexpr double kUnsignedTolerance = 1e-11;
constexpr double kSymmetricalTolerance = 1e-14;
constexpr double kTallBracketFactor = 2.4;
constexpr double kInchesPerFoot = 12.0;

constexpr PvStringView kPlaceholder = u"<>";
constexpr PvStringView kAlternatePlaceholder = u"[]";
constexpr PvStringView kLineBreak = u"\\X";

enum class Unit : int {
    Scientific = 1,
    Decimal = 2,
    Engineering = 3,
    Architectural = 4,
    Fractional = 5,
    LocaleDecimal = 6,
    FractionalUnstacked = 7,
};

enum class FractionFormat : int { Horizontal = 0, Diagonal = 1, NotStacked = 2 };

/// Decimal zero suppression bits.
constexpr int kSuppressLeadingZeros = 4;
constexpr int kSuppressTrailingZeros = 8;

int clampPrecision(int precision)
{
    return std::clamp(precision, kMinPrecision, kMaxPrecision);
}

/// Half up: the floor, plus one when the rest is at least a half.
double roundHalfUp(double value)
{
    const double floor = std::floor(value);
    return value - floor >= 0.5 ? floor + 1.0 : floor;
}

double roundToStep(double value, double step)
{
    return std::abs(step) > kZeroLength ? roundHalfUp(value / std::abs(step)) * std::abs(step) : value;
}

/// Whether the value in units of 1/2^precision is too large for the integers of a fraction.
bool exceedsWholeNumbers(double value, int precision)
{
    return !(std::abs(value) * std::ldexp(1.0, precision) < kLargestWholeNumber);
}

long long asWhole(double value)
{
    return static_cast<long long>(value);
}

/// The alternate units' format code for DIMALTU, and the fraction format they use.
struct AlternateUnit {
    int unit;
    bool keepsFractionFormat;
};

AlternateUnit alternateUnitOf(int dimaltu, int dimlunit)
{
    switch (dimaltu) {
    case 1: return {1, false};
    case 2: return {dimlunit == 6 ? 6 : 2, false};
    case 3: return {3, false};
    case 4: return {4, true};
    case 5: return {5, true};
    case 6: return {4, false};
    case 7: return {5, false};
    case 8: return {6, false};
    default: return {dimaltu, false};
    }
}

PvString withPattern(const PvString& text, const PvString& pattern)
{
    int at = pattern.find(kPlaceholder);
    if (at == PvString::kNotFound)
        at = pattern.find(kAlternatePlaceholder);
    if (at == PvString::kNotFound)
        return text + pattern;
    return pattern.left(at) + text + pattern.mid(at + 2);
}

PvString heightScoped(double height, const PvString& text)
{
    return pvFormat(u"{\\H%.6lf;%ls}", height, text);
}

} // namespace

// Numbers

double PvDimRecomputor::roundValue(double value, double roundingStep, int precision)
{
    if (std::abs(roundingStep) > kZeroLength)
        value = roundHalfUp((value - kRoundingBias) / std::abs(roundingStep)) * std::abs(roundingStep);
    const double step = std::pow(10.0, -clampPrecision(precision));
    if (step > std::abs(roundingStep))
        value = roundHalfUp((value + kPrecisionBias) / step) * step;
    return value;
}

PvDimRecomputor::Fraction PvDimRecomputor::toFraction(double value, int precision)
{
    const double denominator = std::ldexp(1.0, clampPrecision(precision));
    const double magnitude = roundHalfUp(std::abs(value) * denominator) / denominator;
    Fraction fraction;
    const double whole = std::floor(magnitude);
    fraction.whole = asWhole(whole);
    fraction.numerator = asWhole(roundHalfUp((magnitude - whole) * denominator));
    fraction.denominator = asWhole(denominator);
    while (fraction.numerator != 0 && fraction.numerator % 2 == 0) {
        fraction.numerator /= 2;
        fraction.denominator /= 2;
    }
    if (value < 0.0)
        fraction.whole = -fraction.whole;
    return fraction;
}

PvString PvDimRecomputor::formatScientific(int precision, double value, double roundingStep)
{
    const PvString printed = pvFormat(u"%.*E", clampPrecision(precision), roundToStep(value, roundingStep));
    // The exponent gets two digits at least, whatever the printer gives.
    const int e = printed.find(u'E');
    if (e == PvString::kNotFound || e + 2 > printed.getLength())
        return printed;
    PvString digits = printed.mid(e + 2);
    while (digits.getLength() > 2 && digits[0] == u'0')
        digits = digits.mid(1);
    if (digits.getLength() < 2)
        digits = PvString(u"0") + digits;
    return printed.left(e + 2) + digits;
}

PvString PvDimRecomputor::formatDecimal(bool suppressLeading, bool suppressTrailing, int precision, double value,
                                        double roundingStep, char16_t separator)
{
    precision = clampPrecision(precision);
    PvString text = pvFormat(u"%.*f", precision, roundValue(value, roundingStep, precision));
    if (suppressLeading) {
        const bool negative = text.startsWith(u"-");
        int first = negative ? 1 : 0;
        while (first < text.getLength() && text[first] == u'0')
            ++first;
        text = (negative ? PvString(u"-") : PvString()) + text.mid(first);
    }
    if (suppressTrailing && precision > 0 && text.contains(u'.')) {
        text.trimRight(u'0');
        text.trimRight(u'.');
    }
    if (text.isEmpty() || text == u"-")
        text = u"0";
    if (separator != 0)
        text.replace(u'.', separator);
    return text;
}

PvString PvDimRecomputor::formatFraction(double value, const ValueFormat& format)
{
    value = roundToStep(value, format.roundingStep);
    if (exceedsWholeNumbers(value, clampPrecision(format.precision)))
        return formatDecimal(false, true, 0, value, 0.0, 0);
    const Fraction f = toFraction(value, format.precision);
    if (f.numerator == 0)
        return pvFormat(u"%i", f.whole);
    if (format.insideStack)
        return f.whole == 0 ? pvFormat(u"%i\\/%i", f.numerator, f.denominator)
                            : pvFormat(u"%i %i\\/%i", f.whole, f.numerator, f.denominator);
    const auto fractionFormat = static_cast<FractionFormat>(format.fractionFormat);
    if (!format.unstacked && fractionFormat != FractionFormat::NotStacked) {
        if (fractionFormat != FractionFormat::Horizontal && fractionFormat != FractionFormat::Diagonal)
            return {};
        const PvStringView stacked =
            fractionFormat == FractionFormat::Horizontal ? u"{\\H%.6lfx;\\S%i/%i;}" : u"{\\H%.6lfx;\\S%i#%i;}";
        const PvString fraction = pvFormat(stacked, format.factor, f.numerator, f.denominator);
        return f.whole == 0 ? fraction : pvFormat(u"%i", f.whole) + fraction;
    }
    return f.whole == 0 ? pvFormat(u"%i/%i", f.numerator, f.denominator)
                        : pvFormat(u"%i %i/%i", f.whole, f.numerator, f.denominator);
}

PvString PvDimRecomputor::formatArchitectural(double value, const ValueFormat& format, bool suppressZeroFeet,
                                              bool suppressZeroInches)
{
    value = roundToStep(value, format.roundingStep);
    if (exceedsWholeNumbers(value, clampPrecision(format.precision)))
        return formatDecimal(false, true, 0, value, 0.0, 0) + u"\"";
    const Fraction f = toFraction(value, format.precision);
    const long long feet = f.whole / 12;
    const long long inches = f.whole % 12;

    PvString inchesText;
    if (f.numerator != 0) {
        const bool leaveOutInches = suppressZeroFeet && inches == 0 && feet <= 0;
        PvStringView pattern;
        if (format.insideStack) {
            pattern = u"%i %i\\/%i\"";
        } else if (format.unstacked) {
            pattern = u"%i %i/%i\"";
        } else {
            switch (static_cast<FractionFormat>(format.fractionFormat)) {
            case FractionFormat::Horizontal: pattern = u"%i{\\H%.6lfx;\\S%i/%i;}\""; break;
            case FractionFormat::Diagonal: pattern = u"%i{\\H%.6lfx;\\S%i#%i;}\""; break;
            default: pattern = u"%i %i/%i\""; break;
            }
        }
        const bool hasFactor = PvString(pattern).contains(u"\\H");
        PvString full = hasFactor ? pvFormat(pattern, inches, format.factor, f.numerator, f.denominator)
                                  : pvFormat(pattern, inches, f.numerator, f.denominator);
        if (leaveOutInches && !format.insideStack && !format.unstacked) {
            // Without its inch number the text starts at the fraction.
            const PvString number = pvFormat(u"%i", inches);
            full = full.mid(number.getLength());
            full.trimLeft(u' ');
        }
        inchesText = full;
    } else if (!(inches == 0 && suppressZeroInches)) {
        inchesText = pvFormat(u"%i\"", inches);
    }

    PvString result;
    if (feet != 0 || !suppressZeroFeet) {
        const PvString feetText = pvFormat(u"%i'", feet);
        result = inchesText.isEmpty() && suppressZeroFeet ? feetText
                 : inchesText.isEmpty()                   ? feetText
                                                          : feetText + u"-" + inchesText;
    } else {
        result = inchesText;
    }
    if (result.isEmpty() && (format.insideStack || format.unstacked))
        result = u"0\"";
    return result;
}

PvString PvDimRecomputor::formatValue(double value, const ValueFormat& format) const
{
    const int lowBits = format.zeroSuppression & 3;
    const bool leading = (format.zeroSuppression & kSuppressLeadingZeros) != 0;
    const bool trailing = (format.zeroSuppression & kSuppressTrailingZeros) != 0;
    switch (static_cast<Unit>(format.unit)) {
    case Unit::Scientific: return formatScientific(format.precision, value, format.roundingStep);
    case Unit::Decimal:
        return formatDecimal(leading, trailing, format.precision, value, format.roundingStep, format.separator);
    case Unit::Engineering: {
        const double rounded = roundValue(value, format.roundingStep, format.precision);
        if (exceedsWholeNumbers(rounded / kInchesPerFoot, 0))
            return formatDecimal(false, true, 0, rounded, 0.0, 0) + u"\"";
        const double feet = std::floor(rounded / kInchesPerFoot);
        const double inchesValue = rounded - feet * kInchesPerFoot;
        const PvString inches = formatDecimal(leading, trailing, format.precision, inchesValue, format.roundingStep, 0);
        if (feet != 0.0 || lowBits == 1 || lowBits == 2) {
            if (std::abs(inchesValue) > kZeroLength || lowBits == 1 || lowBits == 3)
                return pvFormat(u"%i'-%ls\"", asWhole(feet), inches);
            return pvFormat(u"%i'", asWhole(feet));
        }
        return inches + u"\"";
    }
    case Unit::Architectural:
        return formatArchitectural(value, format, lowBits == 0 || lowBits == 3, lowBits == 0 || lowBits == 2);
    case Unit::Fractional: return formatFraction(value, format);
    case Unit::LocaleDecimal: {
        // The user's separators are read, not made the process's: other threads go on reading and printing numbers.
        const PvPlatformNumberSeparators separators = pvPlatformNumberSeparators();
        PvString text =
            formatDecimal(leading, trailing, format.precision, value, format.roundingStep, separators.decimalPoint);
        if (separators.thousands == 0)
            return text;
        int point = text.find(separators.decimalPoint);
        if (point == PvString::kNotFound)
            point = text.getLength();
        const int firstDigit = text.startsWith(u"-") ? 1 : 0;
        for (int at = point - 3; at > firstDigit; at -= 3)
            text.insert(at, separators.thousands);
        return text;
    }
    case Unit::FractionalUnstacked: {
        ValueFormat unstacked = format;
        unstacked.fractionFormat = static_cast<int>(FractionFormat::NotStacked);
        return formatFraction(value, unstacked);
    }
    }
    return {};
}

// Tolerances

PvString PvDimRecomputor::formatTolerance(double value, const ToleranceFormat& format) const
{
    const bool metric = database && database->header().isMetric();
    const auto valueFormat = [&](int precision, double step, int zin, bool insideStack, bool unstacked, double factor) {
        return ValueFormat{.unit = format.unit,
                           .precision = precision,
                           .roundingStep = step,
                           .zeroSuppression = zin,
                           .separator = format.separator,
                           .fractionFormat = format.fractionFormat,
                           .insideStack = insideStack,
                           .unstacked = unstacked,
                           .factor = factor};
    };
    const PvString separator = format.separator != 0 ? PvString(1, format.separator) : PvString(u".");
    const bool scalesTolerance = std::abs(format.toleranceHeightFactor - 1.0) > kZeroLength;

    PvString text;
    if (format.limits) {
        const ValueFormat limit = valueFormat(format.tolerancePrecision, format.roundingStep,
                                              format.toleranceZeroSuppression, true, false, 1.0);
        const PvString upper = formatValue(value + format.plus, limit);
        const PvString lower = formatValue(value - format.minus, limit);
        text = dimtaln ? pvFormat(u"\\S%ls~", upper) + separator + pvFormat(u"%ls;", lower)
                       : pvFormat(u"\\S%ls^%ls;", upper, lower);
        if (scalesTolerance)
            text = heightScoped(format.toleranceHeightFactor * format.textHeight, text);
    } else {
        text = formatValue(value, valueFormat(format.precision, format.roundingStep, format.zeroSuppression, false,
                                              false, format.toleranceHeightFactor));
    }
    if (format.tolerance) {
        PvString tolerance;
        if (std::abs(format.minus - format.plus) >= kSymmetricalTolerance) {
            const ValueFormat part =
                valueFormat(format.tolerancePrecision, 0.0, format.toleranceZeroSuppression, true, false, 1.0);
            const auto sign = [&](double tolerance, PvStringView positive, PvStringView negative) {
                if (std::abs(tolerance) <= kUnsignedTolerance && metric)
                    return PvString(u" ");
                return PvString(tolerance >= 0.0 ? positive : negative);
            };
            tolerance = PvString(u"\\S") + sign(format.plus, u"+", u"-") + formatValue(std::abs(format.plus), part) +
                        (dimtaln ? PvString(u"~") + separator : PvString(u"^")) + sign(format.minus, u"-", u"+") +
                        formatValue(std::abs(format.minus), part) + u";";
        } else {
            tolerance = PvString(u"%%p") +
                        formatValue(format.minus, valueFormat(format.tolerancePrecision, 0.0,
                                                              format.toleranceZeroSuppression, false, true, 1.0));
        }
        if (scalesTolerance)
            tolerance = heightScoped(format.toleranceHeightFactor * format.textHeight, tolerance);
        text += tolerance;
    }
    return withPattern(text, format.pattern);
}

// The whole text

PvString PvDimRecomputor::formatDimText(const PvDbDimStyleTableRecord& style) const
{
    const PvString justification =
        style.dimtolj() != 0 ? pvFormat(u"\\A%i;", static_cast<int>(style.dimtolj())) : PvString();
    const bool hasPlaceholder = dimText.contains(kPlaceholder);
    if (!dimText.isEmpty() && !hasPlaceholder)
        return justification + dimText;

    const bool tolerance = style.dimtol();
    const bool limits = style.dimlim() && !tolerance;
    const int dimlunit = style.dimlunit();
    const double height = textHeightAtOwnSize(style);
    const char16_t separator = static_cast<char16_t>(style.dimdsep());

    double value = measurement;
    PvString pattern = style.dimpost();
    // Below one unit, a sub-unit suffix shows the value in sub-units.
    if (!style.dimmzs().isEmpty() && style.dimmzf() > style.dimmzf() * value) {
        value *= style.dimmzf();
        const int at = pattern.find(kPlaceholder);
        pattern = (at == PvString::kNotFound ? PvString() : pattern.left(at)) + kPlaceholder + style.dimmzs();
    }
    PvString primary = formatTolerance(value, {.limits = limits,
                                               .tolerance = tolerance,
                                               .unit = dimlunit,
                                               .minus = style.dimtm(),
                                               .plus = style.dimtp(),
                                               .toleranceZeroSuppression = style.dimtzin(),
                                               .toleranceHeightFactor = style.dimtfac(),
                                               .tolerancePrecision = style.dimtdec(),
                                               .roundingStep = style.dimrnd(),
                                               .separator = separator,
                                               .fractionFormat = style.dimfrac(),
                                               .textHeight = height,
                                               .zeroSuppression = style.dimzin(),
                                               .precision = std::max<int>(style.dimdec(), 0),
                                               .pattern = pattern});

    const bool alternateInPlace = dimText.contains(kAlternatePlaceholder);
    PvString alternatePart;
    if (style.dimalt() || alternateInPlace) {
        const AlternateUnit unit = alternateUnitOf(style.dimaltu(), dimlunit);
        const double factor = style.dimaltf();
        const PvString alternate =
            formatTolerance(measurement * factor, {.limits = limits,
                                                   .tolerance = tolerance,
                                                   .unit = unit.unit,
                                                   .minus = style.dimtm() * factor,
                                                   .plus = style.dimtp() * factor,
                                                   .toleranceZeroSuppression = style.dimalttz(),
                                                   .toleranceHeightFactor = style.dimtfac(),
                                                   .tolerancePrecision = style.dimalttd(),
                                                   .roundingStep = style.dimaltrnd(),
                                                   .separator = separator,
                                                   .fractionFormat = unit.keepsFractionFormat ? style.dimfrac() : 2,
                                                   .textHeight = height,
                                                   .zeroSuppression = style.dimaltz(),
                                                   .precision = style.dimaltd(),
                                                   .pattern = style.dimapost()});
        const bool tall = limits || (tolerance && std::abs(style.dimtm() - style.dimtp()) > kZeroLength);
        const double bracketHeight = height * kTallBracketFactor * style.dimtfac();
        const PvString open = tall ? pvFormat(u"{\\o\\l\\H%.6lf;[}", bracketHeight) : PvString(u"[");
        const PvString close = tall ? pvFormat(u"{\\o\\l\\H%.6lf;]}", bracketHeight) : PvString(u"]");
        alternatePart = PvString(u" ") + open + alternate + close;
        if (!alternateInPlace)
            primary += alternatePart;
    }

    PvString result = primary;
    if (hasPlaceholder) {
        const int at = dimText.find(kPlaceholder);
        result = dimText.left(at) + primary + dimText.mid(at + 2);
    }
    result = justification + result;
    if (alternateInPlace)
        result.replace(kAlternatePlaceholder, alternatePart);
    return result;
}

PvString PvDimRecomputor::formatMeasurement(const PvDbDimStyleTableRecord& style)
{
    PvString text = formatDimText(style);
    if (const int at = text.find(kLineBreak); at != PvString::kNotFound)
        text.setAt(static_cast<std::size_t>(at + 1), u'P');
    return text;
}

PvString PvDimRecomputor::convertUnderlineOverline(PvStringView text)
{
    PvString result;
    result.reserve(text.size());
    bool underline = false;
    bool overline = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 2 < text.size() && text[i + 1] == u'%') {
            const PvChar code = pvToUpper(text[i + 2]);
            if (code == u'U' || code == u'O') {
                bool& on = code == u'U' ? underline : overline;
                on = !on;
                result += code == u'U' ? (on ? u"\\L" : u"\\l") : (on ? u"\\O" : u"\\o");
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}
