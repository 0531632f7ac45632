#include "kernel/db/services/diesel/PvDieselEvaluator.h"

#include "kernel/db/values/PvUnitsFormatter.h"
#include "kernel/runtime/PvRecursionGuard.h"
#include "kernel/runtime/PvTimeStamp.h"
#include "platform/PvPlatformClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t kMaxItems = 10;
/// STRFILL stops one character short of the other results.
constexpr std::size_t kFillLimit = kPvDieselOutputLimit - 1;
constexpr std::size_t kDefaultSubstringLength = 257;
constexpr int kMaxEvalNesting = 32;
constexpr double kEqualNumbers = 1e-10;
constexpr double kNowTime = 1e-10;
constexpr std::int64_t kMsecPerSecond = 1000;

constexpr PvStringView kOverflowText = u" $(++)";
constexpr PvStringView kMalformedText = u"$?";

/// What a function gives: its text, or why it gives none.
struct Outcome {
    enum class Kind { Text, Refused, Overflow };
    Kind kind = Kind::Text;
    PvString text;

    static Outcome refused() { return {Kind::Refused, {}}; }
    static Outcome overflow() { return {Kind::Overflow, {}}; }
};

Outcome text(PvString value)
{
    if (value.size() > kPvDieselOutputLimit)
        return Outcome::overflow();
    return {Outcome::Kind::Text, std::move(value)};
}

PvStringView trimmedOf(PvStringView value, PvStringView characters)
{
    const std::size_t first = value.find_first_not_of(characters);
    if (first == PvStringView::npos)
        return {};
    return value.substr(first, value.find_last_not_of(characters) - first + 1);
}

/// Numbers are read from the ASCII that they consist of; anything else ends them.
std::string asciiOf(PvStringView value)
{
    std::string narrow;
    narrow.reserve(value.size());
    for (const PvChar c : value)
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '\x7f');
    return narrow;
}

/// An argument as a number is read from its text without the blanks around it, in lower case, where "false" and
/// "true" are 0 and 1; otherwise `read` takes the number that begins the narrow text and tells where it ended, and
/// what follows it is ignored.
template <class Number, class Read>
std::optional<Number> numeric(PvStringView value, Read read)
{
    const PvString word = PvString(trimmedOf(value, u" \t\n\r")).lower();
    if (word.view() == u"false")
        return Number{0};
    if (word.view() == u"true")
        return Number{1};
    const std::string narrow = asciiOf(word.view());
    char* end = nullptr;
    const Number number = read(narrow.c_str(), &end);
    if (end == narrow.c_str())
        return std::nullopt;
    return number;
}

std::optional<double> numberOf(PvStringView value)
{
    return numeric<double>(value, [](const char* text, char** end) { return std::strtod(text, end); });
}

/// As C's "%i" reads it: decimal, octal after a 0, hexadecimal after 0x; held to the range of an int.
std::optional<int> integerOf(PvStringView value)
{
    return numeric<int>(value, [](const char* text, char** end) {
        return static_cast<int>(std::clamp<long long>(std::strtoll(text, end, 0), std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
    });
}

int truncated(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(value), double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

/// Twelve places, less the zeros that end them, down to one; then "3.0" is 3.
PvString numberText(double value)
{
    PvString written = pvFormat(u"%.12f", value);
    const PvStringView view = written.view();
    if (view.find(u'E') != PvStringView::npos || view.find(u'e') != PvStringView::npos ||
        view.find(u'.') == PvStringView::npos)
        return written;
    std::size_t end = view.find_last_not_of(u'0') + 1;
    if (view[end - 1] == u'.')
        ++end;
    PvStringView kept = view.substr(0, end);
    if (kept.size() > 2 && kept.ends_with(u".0"))
        kept.remove_suffix(2);
    return PvString(kept);
}

PvString truthText(bool value)
{
    return value ? PvString(u"1") : PvString(u"0");
}

class Evaluation
{
public:
    explicit Evaluation(PvDieselService& service) : m_service(service) {}

    /// Literal text copied, calls replaced by their results; the status of PvDieselResult.
    int evaluate(PvStringView input, PvString& out);

private:
    using Items = std::vector<PvString>;
    using Function = Outcome (Evaluation::*)(const Items& arguments);
    struct Entry {
        PvStringView name;
        Function function;
    };
    static const Entry kFunctions[];

    int call(PvStringView input, std::size_t start, PvString& out);
    static std::optional<std::size_t> splitItems(PvStringView input, std::size_t start, Items& items);

    /// An argument evaluated on its own; nothing when its evaluation fails.
    std::optional<PvString> evaluated(PvStringView argument);
    std::optional<double> number(PvStringView argument);
    std::optional<int> integer(PvStringView argument);
    /// All arguments as numbers; nothing when one is none.
    std::optional<std::vector<double>> numbers(const Items& arguments);
    std::optional<std::vector<int>> integers(const Items& arguments);

    Outcome add(const Items& a);
    Outcome subtract(const Items& a);
    Outcome multiply(const Items& a);
    Outcome divide(const Items& a);
    template <class Test>
    Outcome compare(const Items& a, Test test);
    Outcome equal(const Items& a);
    Outcome less(const Items& a);
    Outcome greater(const Items& a);
    Outcome notEqual(const Items& a);
    Outcome lessOrEqual(const Items& a);
    Outcome greaterOrEqual(const Items& a);
    Outcome bitAnd(const Items& a);
    Outcome sameText(const Items& a);
    Outcome eval(const Items& a);
    Outcome fix(const Items& a);
    Outcome ifThen(const Items& a);
    Outcome index(const Items& a);
    Outcome nth(const Items& a);
    Outcome bitOr(const Items& a);
    Outcome fill(const Items& a);
    Outcome length(const Items& a);
    Outcome substring(const Items& a);
    Outcome upper(const Items& a);
    Outcome bitXor(const Items& a);
    Outcome edtime(const Items& a);
    Outcome getenv(const Items& a);
    Outcome time(const Items& a);
    Outcome getvar(const Items& a);
    Outcome angtos(const Items& a);
    Outcome rtos(const Items& a);
    /// The name that GETENV and GETVAR ask for: without blanks and quotes around it, in capitals.
    std::optional<PvString> variableName(const Items& a);
    Outcome formatted(const Items& a, bool isAngle);

    PvDieselService& m_service;
    int m_evalNesting = 0;
};

// clang-format off
const Evaluation::Entry Evaluation::kFunctions[] = {
    {u"+", &Evaluation::add},           {u"-", &Evaluation::subtract},      {u"*", &Evaluation::multiply},
    {u"/", &Evaluation::divide},        {u"=", &Evaluation::equal},         {u"<", &Evaluation::less},
    {u">", &Evaluation::greater},       {u"!=", &Evaluation::notEqual},     {u"<=", &Evaluation::lessOrEqual},
    {u">=", &Evaluation::greaterOrEqual}, {u"AND", &Evaluation::bitAnd},   {u"EQ", &Evaluation::sameText},
    {u"EVAL", &Evaluation::eval},       {u"FIX", &Evaluation::fix},         {u"IF", &Evaluation::ifThen},
    {u"INDEX", &Evaluation::index},     {u"NTH", &Evaluation::nth},         {u"OR", &Evaluation::bitOr},
    {u"STRFILL", &Evaluation::fill},    {u"STRLEN", &Evaluation::length},   {u"SUBSTR", &Evaluation::substring},
    {u"UPPER", &Evaluation::upper},     {u"XOR", &Evaluation::bitXor},      {u"EDTIME", &Evaluation::edtime},
    {u"GETENV", &Evaluation::getenv},   {u"TIME", &Evaluation::time},       {u"GETVAR", &Evaluation::getvar},
    {u"ANGTOS", &Evaluation::angtos},   {u"RTOS", &Evaluation::rtos},
};
// clang-format on

/// Appends what fits in the buffer.
void appendBounded(PvString& out, PvStringView addition)
{
    const std::size_t room = kPvDieselBufferSize - 1 - std::min(out.size(), kPvDieselBufferSize - 1);
    out += addition.substr(0, std::min(room, addition.size()));
}

int Evaluation::evaluate(PvStringView input, PvString& out)
{
    bool quoted = false;
    for (std::size_t at = 0; at < input.size();) {
        const PvChar c = input[at];
        if (c == u'"') {
            if (quoted && at + 1 < input.size() && input[at + 1] == u'"') {
                out += u"\"";
                at += 2;
            } else {
                quoted = !quoted;
                ++at;
                continue;
            }
        } else if (!quoted && c == u'$' && at + 1 < input.size() && input[at + 1] == u'(') {
            const int read = call(input, at + 2, out);
            if (read < 0)
                return static_cast<int>(at) + 2 - read;
            at = static_cast<std::size_t>(read);
            continue;
        } else {
            out += PvStringView(&input[at], 1);
            ++at;
        }
        if (out.size() > kPvDieselOutputLimit) {
            appendBounded(out, kOverflowText);
            return 0;
        }
    }
    return quoted ? -1 : 0;
}

/// Items end at commas outside quotes and nested parentheses; the quotes of the call itself are dropped, those of a
/// nested call stay for it. The position after the closing parenthesis, or nothing for a malformed call.
std::optional<std::size_t> Evaluation::splitItems(PvStringView input, std::size_t start, Items& items)
{
    PvString item;
    int depth = 0;
    bool quoted = false;
    for (std::size_t at = start; at < input.size(); ++at) {
        const PvChar c = input[at];
        if (c == u'"') {
            if (depth > 0) {
                item += PvStringView(&input[at], 1);
                quoted = !quoted;
            } else if (quoted && at + 1 < input.size() && input[at + 1] == u'"') {
                item += u"\"";
                ++at;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && c == u')' && depth == 0) {
            items.push_back(std::move(item));
            return items.size() <= kMaxItems ? std::optional(at + 1) : std::nullopt;
        } else if (!quoted && c == u',' && depth == 0) {
            items.push_back(std::move(item));
            item = {};
            if (items.size() >= kMaxItems)
                return std::nullopt;
        } else {
            if (!quoted && c == u'(')
                ++depth;
            else if (!quoted && c == u')')
                --depth;
            item += PvStringView(&input[at], 1);
        }
        if (item.size() > kPvDieselOutputLimit)
            return std::nullopt;
    }
    return std::nullopt;
}

/// The position after the call, or minus the characters read when it failed: its error is then in `out`.
int Evaluation::call(PvStringView input, std::size_t start, PvString& out)
{
    const auto failedAt = [&](std::size_t at) { return -static_cast<int>(std::max<std::size_t>(at - start, 1)); };
    Items items;
    const std::optional<std::size_t> end = splitItems(input, start, items);
    if (!end) {
        appendBounded(out, kMalformedText);
        return failedAt(input.size());
    }
    // A name that cannot be evaluated is no function's, and one nested too deep is refused like one.
    const PvRecursionGuard guard("DIESEL call");
    const std::optional<PvString> name = guard ? evaluated(items.front()) : std::nullopt;
    const PvString upperName = (name ? *name : items.front()).upper();
    if (!guard) {
        appendBounded(out, pvFormat(u" $(%ls,%c%c) ", upperName, u'?', u'?'));
        return failedAt(*end);
    }
    const auto entry = std::find_if(std::begin(kFunctions), std::end(kFunctions),
                                    [&](const Entry& e) { return e.name == upperName.view(); });
    if (!name || entry == std::end(kFunctions)) {
        appendBounded(out, pvFormat(u" $(%ls)?? ", upperName));
        return failedAt(*end);
    }
    const Items arguments(items.begin() + 1, items.end());
    Outcome outcome = (this->*entry->function)(arguments);
    if (outcome.kind == Outcome::Kind::Text && out.size() + outcome.text.size() > kPvDieselOutputLimit)
        outcome = Outcome::overflow();
    switch (outcome.kind) {
    case Outcome::Kind::Text: out += outcome.text; return static_cast<int>(*end);
    case Outcome::Kind::Overflow: appendBounded(out, kOverflowText); break;
    case Outcome::Kind::Refused: appendBounded(out, pvFormat(u" $(%ls,%c%c) ", upperName, u'?', u'?')); break;
    }
    return failedAt(*end);
}

std::optional<PvString> Evaluation::evaluated(PvStringView argument)
{
    PvString value;
    if (evaluate(argument, value) != 0)
        return std::nullopt;
    return value;
}

std::optional<double> Evaluation::number(PvStringView argument)
{
    const std::optional<PvString> value = evaluated(argument);
    return value ? numberOf(value->view()) : std::nullopt;
}

std::optional<int> Evaluation::integer(PvStringView argument)
{
    const std::optional<PvString> value = evaluated(argument);
    return value ? integerOf(value->view()) : std::nullopt;
}

std::optional<std::vector<double>> Evaluation::numbers(const Items& arguments)
{
    std::vector<double> values;
    for (const PvString& argument : arguments) {
        const std::optional<double> value = number(argument.view());
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

std::optional<std::vector<int>> Evaluation::integers(const Items& arguments)
{
    std::vector<int> values;
    for (const PvString& argument : arguments) {
        const std::optional<int> value = integer(argument.view());
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

Outcome Evaluation::add(const Items& a)
{
    const auto values = numbers(a);
    if (!values)
        return Outcome::refused();
    double sum = 0;
    for (const double value : *values)
        sum += value;
    return text(numberText(sum));
}

Outcome Evaluation::subtract(const Items& a)
{
    const auto values = numbers(a);
    if (!values)
        return Outcome::refused();
    double result = values->empty() ? 0 : values->front();
    for (std::size_t i = 1; i < values->size(); ++i)
        result -= (*values)[i];
    return text(numberText(result));
}

Outcome Evaluation::multiply(const Items& a)
{
    const auto values = numbers(a);
    if (!values)
        return Outcome::refused();
    double product = 1;
    for (const double value : *values)
        product *= value;
    return text(numberText(product));
}

/// A zero divisor is not refused: the quotient is written as C writes an infinity or a NaN.
Outcome Evaluation::divide(const Items& a)
{
    const auto values = numbers(a);
    if (!values)
        return Outcome::refused();
    double result = values->empty() ? 1 : values->front();
    for (std::size_t i = 1; i < values->size(); ++i)
        result /= (*values)[i];
    return text(numberText(result));
}

template <class Test>
Outcome Evaluation::compare(const Items& a, Test test)
{
    if (a.size() != 2)
        return Outcome::refused();
    const auto values = numbers(a);
    if (!values)
        return Outcome::refused();
    return text(truthText(test((*values)[0], (*values)[1])));
}

Outcome Evaluation::equal(const Items& a)
{
    return compare(a, [](double x, double y) { return std::abs(x - y) < kEqualNumbers; });
}

Outcome Evaluation::less(const Items& a)
{
    return compare(a, [](double x, double y) { return x < y; });
}

Outcome Evaluation::greater(const Items& a)
{
    return compare(a, [](double x, double y) { return x > y; });
}

Outcome Evaluation::notEqual(const Items& a)
{
    return compare(a, [](double x, double y) { return std::abs(x - y) >= kEqualNumbers; });
}

Outcome Evaluation::lessOrEqual(const Items& a)
{
    return compare(a, [](double x, double y) { return x <= y; });
}

Outcome Evaluation::greaterOrEqual(const Items& a)
{
    return compare(a, [](double x, double y) { return x >= y; });
}

Outcome Evaluation::bitAnd(const Items& a)
{
    const auto values = integers(a);
    if (!values)
        return Outcome::refused();
    int result = values->empty() ? 1 : ~0;
    for (const int value : *values)
        result &= value;
    return text(pvFormat(u"%d", result));
}

Outcome Evaluation::bitOr(const Items& a)
{
    const auto values = integers(a);
    if (!values)
        return Outcome::refused();
    int result = 0;
    for (const int value : *values)
        result |= value;
    return text(pvFormat(u"%d", result));
}

Outcome Evaluation::bitXor(const Items& a)
{
    const auto values = integers(a);
    if (!values)
        return Outcome::refused();
    int result = 0;
    for (const int value : *values)
        result ^= value;
    return text(pvFormat(u"%d", result));
}

Outcome Evaluation::sameText(const Items& a)
{
    if (a.size() != 2)
        return Outcome::refused();
    const auto first = evaluated(a[0].view());
    const auto second = evaluated(a[1].view());
    if (!first || !second)
        return Outcome::refused();
    return text(truthText(*first == *second));
}

/// The nesting is counted within this evaluation only, so that evaluations on other threads do not meet.
Outcome Evaluation::eval(const Items& a)
{
    if (a.size() != 1 || m_evalNesting >= kMaxEvalNesting)
        return Outcome::refused();
    const auto expression = evaluated(a[0].view());
    if (!expression)
        return Outcome::refused();
    ++m_evalNesting;
    const std::optional<PvString> value = evaluated(expression->view());
    --m_evalNesting;
    return value ? text(*value) : Outcome::refused();
}

Outcome Evaluation::fix(const Items& a)
{
    if (a.size() != 1)
        return Outcome::refused();
    const auto value = number(a[0].view());
    return value ? text(pvFormat(u"%d", truncated(*value))) : Outcome::refused();
}

Outcome Evaluation::ifThen(const Items& a)
{
    if (a.size() != 2 && a.size() != 3)
        return Outcome::refused();
    const auto condition = integer(a[0].view());
    if (!condition)
        return Outcome::refused();
    if (*condition == 0 && a.size() == 2)
        return text({});
    const auto chosen = evaluated(a[*condition != 0 ? 1 : 2].view());
    return chosen ? text(*chosen) : Outcome::refused();
}

Outcome Evaluation::index(const Items& a)
{
    if (a.size() != 2)
        return Outcome::refused();
    const auto position = integer(a[0].view());
    const auto list = evaluated(a[1].view());
    if (!position || *position < 0 || !list)
        return Outcome::refused();
    PvStringView rest = list->view();
    for (int skipped = 0; skipped < *position; ++skipped) {
        const std::size_t comma = rest.find(u',');
        if (comma == PvStringView::npos)
            return text({});
        rest.remove_prefix(comma + 1);
    }
    return text(PvString(rest.substr(0, rest.find(u','))));
}

Outcome Evaluation::nth(const Items& a)
{
    if (a.size() < 2)
        return Outcome::refused();
    const auto position = integer(a[0].view());
    if (!position || *position < 0 || static_cast<std::size_t>(*position) + 1 >= a.size())
        return Outcome::refused();
    const auto chosen = evaluated(a[static_cast<std::size_t>(*position) + 1].view());
    return chosen ? text(*chosen) : Outcome::refused();
}

/// Stops at the length that no result may pass, however large the count.
Outcome Evaluation::fill(const Items& a)
{
    if (a.size() != 2)
        return Outcome::refused();
    const auto piece = evaluated(a[0].view());
    const auto count = integer(a[1].view());
    if (!piece || !count)
        return Outcome::refused();
    if (*count <= 0 || piece->isEmpty())
        return text({});
    if (piece->size() * static_cast<std::size_t>(*count) > kFillLimit)
        return Outcome::overflow();
    PvString filled;
    for (int i = 0; i < *count; ++i)
        filled += *piece;
    return text(std::move(filled));
}

Outcome Evaluation::length(const Items& a)
{
    if (a.size() != 1)
        return Outcome::refused();
    const auto value = evaluated(a[0].view());
    return value ? text(pvFormat(u"%d", static_cast<int>(value->size()))) : Outcome::refused();
}

Outcome Evaluation::substring(const Items& a)
{
    if (a.size() != 2 && a.size() != 3)
        return Outcome::refused();
    const auto value = evaluated(a[0].view());
    const auto start = integer(a[1].view());
    const std::optional<int> count =
        a.size() == 3 ? integer(a[2].view()) : std::optional(static_cast<int>(kDefaultSubstringLength));
    if (!value || !start || !count)
        return Outcome::refused();
    if (*start < 1 || static_cast<std::size_t>(*start) > value->size() || *count <= 0)
        return text({});
    return text(PvString(value->view().substr(static_cast<std::size_t>(*start) - 1, static_cast<std::size_t>(*count))));
}

Outcome Evaluation::upper(const Items& a)
{
    if (a.size() != 1)
        return Outcome::refused();
    const auto value = evaluated(a[0].view());
    return value ? text(value->upper()) : Outcome::refused();
}

namespace picture {

constexpr PvStringView kMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                    u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr PvStringView kDays[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
constexpr int kShortName = 3;
constexpr int kNoon = 12;

bool startsNoCase(PvStringView text, PvStringView code)
{
    return text.size() >= code.size() && pvEqualsNoCase(text.substr(0, code.size()), code);
}

/// The picture with its codes replaced, left to right, the first code that matches at each place.
PvString format(const PvTimeStamp& time, PvStringView picture)
{
    const PvTimeStamp::Date date = time.getDate();
    const int weekday = static_cast<int>((time.julianDay() + 1) % 7);
    const int hour24 = time.hour();
    const bool twelveHours = [&] {
        for (const PvStringView marker : {u"AM/PM", u"A/P", u"am/pm", u"a/p"})
            if (picture.find(marker) != PvStringView::npos)
                return true;
        return false;
    }();
    const int hour = twelveHours ? (hour24 % kNoon == 0 ? kNoon : hour24 % kNoon) : hour24;
    const PvStringView month = kMonths[std::clamp(date.month, 1, 12) - 1];
    const PvStringView day = kDays[weekday];

    PvString out;
    for (std::size_t at = 0; at < picture.size() && out.size() <= kPvDieselOutputLimit;) {
        const PvStringView rest = picture.substr(at);
        const auto take = [&](PvStringView code, const PvString& replacement) {
            if (!startsNoCase(rest, code))
                return false;
            out += replacement;
            at += code.size();
            return true;
        };
        const auto number = [](PvStringView format, int value) { return pvFormat(format, value); };
        if (take(u"MONTH", PvString(month)) || take(u"MON", PvString(month.substr(0, kShortName))) ||
            take(u"DDDD", PvString(day)) || take(u"DDD", PvString(day.substr(0, kShortName))))
            continue;
        if (startsNoCase(rest, u"AM/PM") || startsNoCase(rest, u"A/P")) {
            const bool lower = rest[0] == u'a';
            PvChar letter = hour24 < kNoon ? u'A' : u'P';
            if (lower)
                letter = static_cast<PvChar>(letter - u'A' + u'a');
            out += PvStringView(&letter, 1);
            const bool full = startsNoCase(rest, u"AM/PM");
            if (full)
                out += rest.substr(1, 1);
            at += full ? 5 : 3;
            continue;
        }
        if (take(u"YYYY", number(u"%02d", date.year)) || take(u"DD", number(u"%02d", date.day)) ||
            take(u"HH", number(u"%02d", hour)) || take(u"MM", number(u"%02d", time.minute())) ||
            take(u"MO", number(u"%02d", date.month)) || take(u"SS", number(u"%02d", time.second())) ||
            take(u"YY", number(u"%02d", date.year % 100)) || take(u"D", number(u"%d", date.day)) ||
            take(u"H", number(u"%d", hour)) || take(u"M", number(u"%d", date.month)))
            continue;
        out += rest.substr(0, 1);
        ++at;
    }
    return out;
}

} // namespace picture

Outcome Evaluation::edtime(const Items& a)
{
    if (a.size() != 2)
        return Outcome::refused();
    const auto when = number(a[0].view());
    const auto pattern = evaluated(a[1].view());
    if (!when || !pattern)
        return Outcome::refused();
    PvTimeStamp time;
    if (std::abs(*when) <= kNowTime)
        time = PvTimeStamp::localNow();
    else if (*when > 0 && *when < std::numeric_limits<std::uint32_t>::max())
        time.setPackedDate(*when);
    return text(picture::format(time, pattern->view()));
}

std::optional<PvString> Evaluation::variableName(const Items& a)
{
    if (a.size() != 1)
        return std::nullopt;
    const auto name = evaluated(a[0].view());
    if (!name)
        return std::nullopt;
    return PvString(trimmedOf(name->view(), u" \t\n\r\"'")).upper();
}

Outcome Evaluation::getenv(const Items& a)
{
    const auto name = variableName(a);
    if (!name)
        return Outcome::refused();
    PvString value;
    if (!m_service.getEnvironment(name->view(), value))
        return text({});
    return value.size() >= kPvDieselOutputLimit ? Outcome::overflow() : text(std::move(value));
}

/// The seconds since the start of 1970, now.
Outcome Evaluation::time(const Items& a)
{
    if (!a.empty())
        return Outcome::refused();
    return text(pvFormat(u"%d", pvMillisecondsSince1970() / kMsecPerSecond));
}

Outcome Evaluation::getvar(const Items& a)
{
    const auto name = variableName(a);
    PvString value;
    if (!name || !m_service.getVariable(name->view(), value))
        return Outcome::refused();
    return value.size() >= kPvDieselOutputLimit ? Outcome::overflow() : text(std::move(value));
}

Outcome Evaluation::formatted(const Items& a, bool isAngle)
{
    // Precisions beyond what a double holds only add zeros; they are held there so that no argument can ask for
    // all of memory.
    constexpr int kMostPlaces = 16;
    if (a.empty() || a.size() > 4)
        return Outcome::refused();
    const auto value = number(a[0].view());
    if (!value)
        return Outcome::refused();
    const PvDieselService::UnitSettings defaults = m_service.getUnitSettings();
    std::optional<int> parts[3] = {isAngle ? defaults.aunits : defaults.lunits,
                                   isAngle ? defaults.auprec : defaults.luprec, defaults.dimzin};
    for (std::size_t i = 1; i < a.size(); ++i) {
        parts[i - 1] = integer(a[i].view());
        if (!parts[i - 1])
            return Outcome::refused();
    }
    PvUnitsFormatter::Settings settings;
    settings.units = static_cast<std::int16_t>(*parts[0]);
    settings.precision = std::clamp(*parts[1], 0, kMostPlaces);
    settings.zeros = static_cast<unsigned>(*parts[2]);
    settings.mode = static_cast<PvUnitsFormatter::UnitMode>(defaults.unitmode);
    settings.separator = 0;
    return text(isAngle ? PvUnitsFormatter::formatAngle(*value, settings)
                        : PvUnitsFormatter::formatLinear(*value, settings));
}

Outcome Evaluation::angtos(const Items& a)
{
    return formatted(a, true);
}

Outcome Evaluation::rtos(const Items& a)
{
    return formatted(a, false);
}

} // namespace

PvDieselResult pvDieselEvaluate(PvStringView input, PvDieselService& service)
{
    PvDieselResult result;
    result.status = Evaluation(service).evaluate(input, result.text);
    return result;
}
