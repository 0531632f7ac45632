#include "kernel/db/values/PvUnitsFormatter.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvNumbers.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace {

using Settings = PvUnitsFormatter::Settings;
using Zeros = PvUnitsFormatter::Zeros;
using UnitMode = PvUnitsFormatter::UnitMode;

constexpr double kInchesPerFoot = 12;
constexpr char16_t kFootSign = u'\'';
constexpr char16_t kInchSign = u'"';
constexpr double kTwoPi = 2 * std::numbers::pi;

/// The largest values that each unit writes in its own form; above them it writes scientific.
constexpr double kMaxDecimal = 9999999999999998.0;
constexpr double kMaxEngineering = 25769803775.0;
constexpr double kMaxArchitectural = 25769803776.0;
constexpr double kMaxFractional = 2147483647.0;
constexpr int kMaxScientificPrecision = 15;
constexpr int kMaxSignificantDigits = 16;
constexpr int kMaxAnglePrecision = 18;
constexpr double kTiny = 1e-16;

[[noreturn]] void refuse()
{
    throw PvError(PvResult::InvalidInput);
}

std::u16string toText(long long number)
{
    return pvFormat(u"%d", number).str();
}

/// At most 16 significant digits.
int clampPrecision(double x, int precision)
{
    if (std::abs(x) <= kTiny)
        return std::min(precision, kMaxScientificPrecision);
    const double exact = std::log10(x);
    int digits = static_cast<int>(std::ceil(exact));
    if (std::abs(std::ceil(exact) - exact) <= kTiny)
        ++digits;
    if (digits > kMaxSignificantDigits)
        return 0;
    return precision + digits > kMaxSignificantDigits ? kMaxSignificantDigits - digits : precision;
}

std::u16string decimalText(double x, int precision, unsigned zeros, char16_t separator)
{
    std::u16string text = pvDoubleToString(std::abs(x), 'f', precision).str();
    if ((zeros & Zeros::kTrailing) != 0 && precision > 0 && text.find(u'.') != std::u16string::npos) {
        while (text.ends_with(u'0'))
            text.pop_back();
        if (text.ends_with(u'.'))
            text.pop_back();
    }
    if ((zeros & Zeros::kLeading) != 0 && std::abs(x) < 1 && text.size() > 1 && text.front() == u'0')
        text.erase(0, 1);
    if (separator != 0 && separator != u'.')
        std::ranges::replace(text, u'.', separator);
    if (x < 0)
        text.insert(0, 1, u'-');
    return text;
}

/// The separator between each three digits of the whole part of a decimal text.
std::u16string grouped(std::u16string text, char16_t thousands)
{
    if (thousands == 0)
        return text;
    const std::size_t first = text.find_first_of(u"0123456789");
    if (first == std::u16string::npos)
        return text;
    std::size_t end = first;
    while (end < text.size() && pvIsDigit(text[end]))
        ++end;
    constexpr std::size_t kGroup = 3;
    for (std::size_t at = end; at > first + kGroup; at -= kGroup)
        text.insert(at - kGroup, 1, thousands);
    return text;
}

std::u16string clampedDecimalText(double x, const Settings& settings)
{
    return decimalText(x, clampPrecision(std::abs(x), settings.precision), settings.zeros, settings.separator);
}

std::u16string scientificText(double magnitude, int precision)
{
    std::u16string text = pvDoubleToString(magnitude, 'E', std::min(precision, kMaxScientificPrecision)).str();
    // A three-digit exponent loses its leading zero: +005 becomes +05.
    if (text.size() >= 3 && text[text.size() - 3] == u'0')
        text.erase(text.size() - 3, 1);
    if (precision == 0)
        std::erase(text, u'.');
    return text;
}

struct Fraction {
    long long whole = 0;
    long long numerator = 0;
    long long denominator = 1;
};

/// To the nearest 1 / 2^precision, reduced.
Fraction toFraction(double x, int precision)
{
    Fraction f;
    f.denominator = 1LL << std::min(precision, 30);
    const double rounded = std::floor(static_cast<double>(f.denominator) * x + 0.5) / f.denominator;
    f.whole = static_cast<long long>(std::floor(rounded));
    f.numerator = static_cast<long long>(std::llround((rounded - static_cast<double>(f.whole)) * f.denominator));
    while (f.numerator != 0 && f.numerator % 2 == 0) {
        f.numerator /= 2;
        f.denominator /= 2;
    }
    return f;
}

std::u16string fractionSeparator(UnitMode mode)
{
    return mode == UnitMode::Compact ? u"-" : u" ";
}

std::u16string engineeringText(double magnitude, bool negative, const Settings& s)
{
    std::u16string text = negative ? u"-" : u"";
    const double scale = std::pow(10.0, s.precision);
    const double rounded = std::floor(scale * magnitude + 0.5);
    const auto feet = static_cast<long long>(rounded / scale / kInchesPerFoot);
    const double inches = rounded / scale - kInchesPerFoot * static_cast<double>(feet);
    const int precision = clampPrecision(inches, s.precision);
    const bool feetShown = feet > 0 || (s.zeros & Zeros::kFeet) == 0;
    if (feetShown)
        text += toText(feet) + kFootSign;
    if (inches < 0.5 * std::pow(10.0, -precision)) {
        if (negative && feet == 0)
            text.erase(0, 1);
        if (feetShown && (s.zeros & Zeros::kInches) != 0)
            return text;
    }
    if (s.mode == UnitMode::Spaced && feetShown)
        text += u'-';
    const std::u16string inchText = decimalText(inches, precision, s.zeros, s.separator);
    text += inchText;
    if (!inchText.empty())
        text += kInchSign;
    return text;
}

std::u16string architecturalText(double magnitude, bool negative, const Settings& s)
{
    const double scale = std::pow(kInchesPerFoot, s.precision);
    constexpr int kMaxRoundedPrecision = 8;
    const double rounded =
        s.precision > kMaxRoundedPrecision ? magnitude + 0.5 / scale : std::floor(scale * magnitude + 0.5) / scale;
    auto feet = static_cast<long long>(rounded / kInchesPerFoot);
    Fraction inches = toFraction(magnitude - kInchesPerFoot * static_cast<double>(feet), s.precision);
    if (inches.whole == static_cast<long long>(kInchesPerFoot)) {
        ++feet;
        inches.whole = 0;
    }

    std::u16string text = negative ? u"-" : u"";
    const bool feetShown = !(feet <= 0 && (s.zeros & Zeros::kFeet) != 0);
    if (feetShown)
        text += toText(feet) + kFootSign;
    if (inches.whole != 0 || inches.numerator != 0) {
        if (s.mode == UnitMode::Spaced && feetShown)
            text += u'-';
        bool hasAny = feetShown;
        if (inches.whole != 0 || feetShown || (s.zeros & Zeros::kFeet) == 0) {
            text += toText(inches.whole);
            hasAny = true;
        }
        if (inches.numerator != 0) {
            if (hasAny)
                text += fractionSeparator(s.mode);
            text += toText(inches.numerator) + u'/' + toText(inches.denominator);
        }
        return text + kInchSign;
    }
    if (negative && feet == 0)
        text.erase(0, 1);
    if (!feetShown || (s.zeros & Zeros::kInches) == 0) {
        if (s.mode == UnitMode::Spaced && feetShown)
            text += u'-';
        text += u"0";
        text += kInchSign;
    }
    return text;
}

std::u16string fractionalText(double magnitude, bool negative, const Settings& s)
{
    const Fraction f = toFraction(magnitude, s.precision);
    if (f.whole == 0 && f.numerator == 0)
        return u"0";
    std::u16string text = negative ? u"-" : u"";
    if (f.whole != 0)
        text += toText(f.whole);
    if (f.numerator != 0) {
        if (f.whole != 0)
            text += fractionSeparator(s.mode);
        text += toText(f.numerator) + u'/' + toText(f.denominator);
    }
    return text;
}

// Degrees, minutes and seconds

double unitStep(int precision)
{
    if (precision == 0)
        return 1;
    if (precision <= 2)
        return 60;
    if (precision <= 4)
        return 3600;
    return 3600 * std::pow(10.0, precision - 4);
}

std::u16string dmsText(double degrees, int precision)
{
    const double q = unitStep(precision);
    const double c = std::floor(q * degrees + 0.5);
    const double whole = std::floor(c / q);
    const double r = std::floor(q * ((c / q - whole) * 60) + 0.5);
    const double minutes = std::floor(r / q);
    const double seconds = (r / q - minutes) * 60;
    std::u16string text = toText(static_cast<long long>(whole)) + u'd';
    if (precision == 0)
        return text;
    text += toText(static_cast<long long>(minutes)) + kFootSign;
    if (precision <= 2)
        return text;
    constexpr int kWholeSecondsPrecision = 4;
    text += pvDoubleToString(seconds, 'f', std::max(precision, kWholeSecondsPrecision) - kWholeSecondsPrecision).str();
    return text + kInchSign;
}

std::u16string bearingText(double degrees, const Settings& s)
{
    const int precision = std::min(s.precision, kMaxAnglePrecision);
    const double q = unitStep(precision);
    const double e = std::floor(q * degrees + 0.5) / q;
    const auto equals = [&](double value) { return std::abs(e - value) < 0.5 / q; };
    if (equals(180))
        return precision > 0 ? u"W" : u"S 90d W";
    if (equals(0) || equals(360))
        return precision > 0 ? u"E" : u"N 90d E";
    const bool north = e < 180;
    std::u16string text = north ? u"N" : u"S";
    const double axis = north ? 90 : 270;
    if (equals(axis))
        return precision == 0 ? text + u" 0d E" : text;
    const double deviation = std::abs(axis - e);
    const std::u16string blank = s.mode == UnitMode::Spaced ? u" " : u"";
    const bool east = north ? e < 90 : e > 270;
    return text + blank + dmsText(deviation, precision) + blank + (east ? u"E" : u"W");
}

// Parsing

class Cursor
{
public:
    explicit Cursor(PvStringView text) : m_text(text) {}

    bool atEnd() const { return m_position >= m_text.size(); }
    char16_t peek() const { return atEnd() ? 0 : m_text[m_position]; }
    char16_t take() { return atEnd() ? 0 : m_text[m_position++]; }
    bool takeIf(char16_t c)
    {
        if (peek() != c)
            return false;
        ++m_position;
        return true;
    }
    bool takeOneOf(PvStringView characters)
    {
        if (atEnd() || characters.find(peek()) == PvStringView::npos)
            return false;
        ++m_position;
        return true;
    }
    void skip(char16_t c)
    {
        while (takeIf(c)) {
        }
    }
    std::size_t position() const { return m_position; }

    struct Number {
        double value = 0;
        bool isWhole = true;
    };

    /// Digits, a point and digits, an exponent. It must start with a digit or a point.
    std::optional<Number> number()
    {
        const std::size_t start = m_position;
        Number result;
        bool hasDigits = false;
        while (pvIsDigit(peek())) {
            take();
            hasDigits = true;
        }
        if (takeIf(u'.')) {
            result.isWhole = false;
            while (pvIsDigit(peek())) {
                take();
                hasDigits = true;
            }
        }
        if (!hasDigits) {
            m_position = start;
            return std::nullopt;
        }
        if (peek() == u'e' || peek() == u'E') {
            const std::size_t beforeExponent = m_position;
            take();
            takeOneOf(u"+-");
            if (!pvIsDigit(peek())) {
                m_position = beforeExponent;
            } else {
                result.isWhole = false;
                while (pvIsDigit(peek()))
                    take();
            }
        }
        result.value = pvStrToD(m_text.substr(start, m_position - start));
        return result;
    }

    Number requireNumber()
    {
        const auto found = number();
        if (!found)
            refuse();
        return *found;
    }

    /// A whole number without point or exponent.
    double requireWhole()
    {
        const Number found = requireNumber();
        if (!found.isWhole)
            refuse();
        return found.value;
    }

    /// "/d" behind a numerator already read: d must be non-zero.
    double requireDenominator()
    {
        if (!takeIf(u'/'))
            refuse();
        const double denominator = requireWhole();
        if (denominator == 0)
            refuse();
        return denominator;
    }

private:
    PvStringView m_text;
    std::size_t m_position = 0;
};

/// "n/d" with n below d: the fraction of a mixed number.
double properFraction(Cursor& cursor)
{
    const double numerator = cursor.requireWhole();
    const double denominator = cursor.requireDenominator();
    if (numerator >= denominator)
        refuse();
    return numerator / denominator;
}

void requireEnd(Cursor& cursor)
{
    cursor.takeIf(kInchSign);
    if (!cursor.atEnd())
        refuse();
}

double feetAndInches(Cursor& cursor, const Cursor::Number& feet)
{
    if (cursor.atEnd())
        return kInchesPerFoot * feet.value;
    cursor.takeOneOf(u" -");
    const Cursor::Number inches = cursor.requireNumber();
    double fraction = 0;
    bool isSlashForm = false;
    if (cursor.takeOneOf(u" -")) {
        if (!inches.isWhole)
            refuse();
        fraction = properFraction(cursor);
    } else if (cursor.peek() == u'/') {
        if (!inches.isWhole)
            refuse();
        const double denominator = cursor.requireDenominator();
        if (denominator <= inches.value)
            refuse();
        fraction = inches.value / denominator;
        isSlashForm = true;
    }
    const double wholeInches = isSlashForm ? 0 : inches.value;
    if (!isSlashForm && wholeInches >= kInchesPerFoot)
        refuse();
    requireEnd(cursor);
    if (!feet.isWhole && (wholeInches != 0 || fraction != 0))
        refuse();
    return kInchesPerFoot * feet.value + wholeInches + fraction;
}

/// Up to three parts, each with its unit letter, or one bare number; in degrees.
double degreesOf(Cursor& cursor)
{
    double degrees = 0;
    int lastPart = -1;
    bool hadFraction = false;
    for (int parts = 0; parts < 3; ++parts) {
        const auto found = cursor.number();
        if (!found)
            break;
        if (hadFraction)
            refuse();
        hadFraction = !found->isWhole;
        int part = -1;
        if (cursor.takeOneOf(u"dD"))
            part = 0;
        else if (cursor.takeIf(kFootSign))
            part = 1;
        else if (cursor.takeIf(kInchSign))
            part = 2;
        if (part < 0) {
            // A bare number is the whole angle.
            if (lastPart >= 0)
                refuse();
            return found->value;
        }
        if (part <= lastPart)
            refuse();
        constexpr double kPerDegree[] = {1, 60, 3600};
        degrees += found->value / kPerDegree[part];
        lastPart = part;
    }
    if (lastPart < 0)
        refuse();
    return degrees;
}

double reduced(double radians)
{
    double angle = std::fmod(radians, kTwoPi);
    if (angle < 0)
        angle += kTwoPi;
    return angle;
}

} // namespace

PvString PvUnitsFormatter::formatLinear(double value, const Settings& given)
{
    Settings s = given;
    s.precision = std::max(s.precision, 0);
    const bool negative = value < 0;
    const double magnitude = std::abs(value);
    auto units = static_cast<LinearUnits>(s.units);
    switch (units) {
    case LinearUnits::Scientific: break;
    case LinearUnits::Decimal: units = magnitude > kMaxDecimal ? LinearUnits::Scientific : units; break;
    case LinearUnits::Engineering: units = magnitude > kMaxEngineering ? LinearUnits::Scientific : units; break;
    case LinearUnits::Architectural:
        units = magnitude > kMaxArchitectural - std::pow(2.0, -s.precision) ? LinearUnits::Scientific : units;
        break;
    case LinearUnits::Fractional: units = magnitude > kMaxFractional ? LinearUnits::Scientific : units; break;
    default: units = magnitude > kMaxDecimal ? LinearUnits::Scientific : LinearUnits::Decimal; break;
    }

    switch (units) {
    case LinearUnits::Scientific: return (negative ? u"-" : u"") + scientificText(magnitude, s.precision);
    case LinearUnits::Engineering: return engineeringText(magnitude, negative, s);
    case LinearUnits::Architectural: return architecturalText(magnitude, negative, s);
    case LinearUnits::Fractional: return fractionalText(magnitude, negative, s);
    default: {
        const int precision = clampPrecision(magnitude, s.precision);
        const std::u16string text = grouped(decimalText(magnitude, precision, s.zeros, s.separator), s.thousands);
        // A value that rounds to zero loses its sign.
        if (!negative || magnitude < 0.5 * std::pow(10.0, -precision))
            return text;
        return u"-" + text;
    }
    }
}

double PvUnitsFormatter::unformatLinear(PvStringView text)
{
    Cursor cursor(text);
    cursor.skip(u' ');
    const bool negative = cursor.peek() == u'-';
    cursor.takeOneOf(u"+-");
    const Cursor::Number number = cursor.requireNumber();
    double result = 0;
    if (cursor.atEnd() || (cursor.peek() == kInchSign && cursor.position() + 1 == text.size())) {
        result = number.value;
    } else if (cursor.takeOneOf(u" -")) {
        result = number.value + properFraction(cursor);
        requireEnd(cursor);
    } else if (cursor.takeIf(kFootSign)) {
        result = feetAndInches(cursor, number);
    } else if (cursor.peek() == u'/') {
        if (!number.isWhole)
            refuse();
        result = number.value / cursor.requireDenominator();
        requireEnd(cursor);
    } else {
        refuse();
    }
    return negative ? -result : result;
}

PvString PvUnitsFormatter::formatAngle(double angle, const Settings& given)
{
    Settings s = given;
    s.precision = std::max(s.precision, 0);
    double turn = angle / kTwoPi - std::trunc(angle / kTwoPi);
    if (turn < 0)
        turn += 1;
    const double degrees = 360 * turn;
    switch (static_cast<AngularUnits>(s.units)) {
    case AngularUnits::DegreesMinutesSeconds: return dmsText(degrees, std::min(s.precision, kMaxAnglePrecision));
    case AngularUnits::Grads: return clampedDecimalText(400 * turn, s) + u'g';
    case AngularUnits::Radians: return clampedDecimalText(kTwoPi * turn, s) + u'r';
    case AngularUnits::Surveyor: return bearingText(degrees, s);
    default: return clampedDecimalText(degrees, s);
    }
}

double PvUnitsFormatter::unformatAngle(PvStringView given)
{
    PvString text(given);
    text.trimLeft().trimRight();
    std::size_t start = 0;
    bool negative = false;
    for (; start < text.size(); ++start) {
        if (text[start] == u'-')
            negative = !negative;
        else if (text[start] != u'+' && text[start] != u' ')
            break;
    }
    const PvStringView rest = text.view().substr(start);
    const char16_t first = rest.empty() ? 0 : pvToUpperAscii(rest.front());

    double degrees = 0;
    if (rest.size() == 1 && (first == u'E' || first == u'W' || first == u'N' || first == u'S')) {
        constexpr std::pair<char16_t, double> kDirections[] = {{u'E', 0}, {u'N', 90}, {u'W', 180}, {u'S', 270}};
        degrees = std::ranges::find(kDirections, first, &std::pair<char16_t, double>::first)->second;
    } else if (first == u'N' || first == u'S') {
        const char16_t last = pvToUpperAscii(rest.back());
        if (last != u'E' && last != u'W')
            refuse();
        // The final letter is left out, so that it is not read as an exponent.
        Cursor cursor(rest.substr(1, rest.size() - 2));
        cursor.takeIf(u' ');
        const double deviation = degreesOf(cursor);
        cursor.skip(u' ');
        if (!cursor.atEnd() || std::abs(deviation) > 90)
            refuse();
        const double axis = first == u'N' ? 90 : 270;
        const bool towardsEast = last == u'E';
        degrees = axis + ((first == u'N') == towardsEast ? -deviation : deviation);
    } else {
        Cursor cursor(rest);
        degrees = degreesOf(cursor);
        cursor.takeIf(u' ');
        double radians = degrees * std::numbers::pi / 180;
        if (cursor.takeOneOf(u"gG"))
            radians = degrees * std::numbers::pi / 200;
        else if (cursor.takeOneOf(u"rR"))
            radians = degrees;
        else
            cursor.takeOneOf(u"dD");
        if (!cursor.atEnd())
            refuse();
        return reduced(negative ? -radians : radians);
    }
    const double radians = degrees * std::numbers::pi / 180;
    return reduced(negative ? -radians : radians);
}
