/// Runs the wizard's batch loop from a command line, with no display and no stored settings.
#include "app/convert/BatchConverter.h"
#include "app/convert/LayoutExport.h"
#include "platform/PvPlatformUnicode.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>

namespace {

constexpr std::string_view kUsage =
    "usage: batch-driver --out DIR [--size 800x600] [--format bmp|jpg|gif|tif|png|tga]\n"
    "                    [--layouts model|paper|active|all] [--area fit|layout|saved] [--color true|gray|bw]\n"
    "                    [--background RRGGBB] [--lineweight] [--keep-hidden] [--cache] [--shared-blocks]\n"
    "                    [--search DIR]... [--device WinOpenGL.pvd|WinGDI.pvd|WinBitmap.pvd] [--threads N] FILE...\n";

/// What a drawing names reaches the log, so every line is printed as a terminal shows it and does not obey.
class Console : public ConversionObserver
{
public:
    void appendLog(const PvString& line) override { std::cout << pvTerminalText(line.toUtf8()) << std::endl; }
    void reportFailure(const PvString& reason) override { std::cerr << pvTerminalText(reason.toUtf8()) << '\n'; }
    void reportWarning(const PvString& message) override
    {
        std::cerr << "warning: " << pvTerminalText(message.toUtf8()) << '\n';
    }
    std::optional<PvString> askPassword(const PvString&) override { return std::nullopt; }
    /// The driver never asks; what it would choose is every layout.
    DrawingChoice chooseLayouts(PvDbDatabase& drawing, const std::filesystem::path&) override
    {
        return {.converts = true, .layouts = chosenLayouts(drawing, LayoutChoice::All)};
    }
};

struct Request {
    ConversionOptions options;
    std::vector<std::filesystem::path> files;
};

/// What is wrong with the command line, for the user to mend.
class BadArguments : public std::runtime_error
{
    using std::runtime_error::runtime_error;
};

template <class Number>
bool parseNumber(std::string_view text, Number& number, int base = 10)
{
    const auto [end, error] = std::from_chars(text.begin(), text.end(), number, base);
    return error == std::errc() && end == text.end();
}

bool parseColor(std::string_view text, RgbColor& color)
{
    constexpr int kHex = 16;
    return text.size() == 6 && parseNumber(text.substr(0, 2), color.red, kHex) &&
           parseNumber(text.substr(2, 2), color.green, kHex) && parseNumber(text.substr(4), color.blue, kHex);
}

struct ValueOption {
    std::string_view name;
    /// What the value must be, for the message that refuses another.
    std::string_view takes;
    bool (*parse)(std::string_view value, ConversionOptions& options);
};

constexpr ValueOption kValueOptions[] = {
    {"--out", "a folder",
     [](std::string_view value, ConversionOptions& options) { return !(options.outputFolder = value).empty(); }},
    {"--search", "a folder",
     [](std::string_view value, ConversionOptions& options) {
         return !options.searchFolders.emplace_back(value).empty();
     }},
    {"--size", "WIDTHxHEIGHT, two whole numbers of 1 or more",
     [](std::string_view value, ConversionOptions& options) { return parsePixelSize(value, options.size); }},
    {"--device", "the name of a device module",
     [](std::string_view value, ConversionOptions& options) {
         return !(options.deviceModule = PvString::fromUtf8(value)).isEmpty();
     }},
    {"--background", "RRGGBB, three hexadecimal bytes",
     [](std::string_view value, ConversionOptions& options) { return parseColor(value, options.background); }},
    {"--threads", "a whole number of 1 or more",
     [](std::string_view value, ConversionOptions& options) {
         return parseNumber(value, options.threads) && options.threads >= 1;
     }},
};

/// An option that names one of several values, in the order of the enumerators that they stand for.
struct ChoiceOption {
    std::string_view name;
    std::span<const std::string_view> values;
    void (*set)(int chosen, ConversionOptions& options);
};

constexpr std::string_view kFormats[] = {"bmp", "jpg", "gif", "tif", "png", "tga"};
constexpr std::string_view kLayoutChoices[] = {"model", "paper", "active", "all"};
constexpr std::string_view kAreas[] = {"fit", "layout", "saved"};
constexpr std::string_view kColorModes[] = {"true", "gray", "bw"};

constexpr ChoiceOption kChoiceOptions[] = {
    {"--format", kFormats,
     [](int chosen, ConversionOptions& options) { options.format = static_cast<ImageFormat>(chosen); }},
    {"--layouts", kLayoutChoices,
     [](int chosen, ConversionOptions& options) { options.layouts = static_cast<LayoutChoice>(chosen); }},
    {"--area", kAreas, [](int chosen, ConversionOptions& options) { options.area = static_cast<ExportArea>(chosen); }},
    {"--color", kColorModes,
     [](int chosen, ConversionOptions& options) { options.colorMode = static_cast<ColorMode>(chosen); }},
};

/// "a, b or c".
std::string listed(std::span<const std::string_view> values)
{
    std::string list;
    for (std::size_t at = 0; at < values.size(); ++at)
        list.append(at == 0 ? "" : at + 1 == values.size() ? " or " : ", ").append(values[at]);
    return list;
}

struct Switch {
    std::string_view name;
    void (*set)(ConversionOptions& options);
};

constexpr Switch kSwitches[] = {
    {"--lineweight", [](ConversionOptions& options) { options.lineweights = true; }},
    {"--keep-hidden", [](ConversionOptions& options) { options.removeHiddenLines = false; }},
    {"--cache", [](ConversionOptions& options) { options.drawsThroughCache = true; }},
    {"--shared-blocks", [](ConversionOptions& options) { options.sharesBlocks = true; }},
};

template <class Option, std::size_t count>
const Option* find(const Option (&options)[count], std::string_view name)
{
    const auto found = std::find_if(std::begin(options), std::end(options),
                                    [name](const Option& option) { return option.name == name; });
    return found == std::end(options) ? nullptr : found;
}

/// The argument after the option, which `next` points at and passes.
std::string_view valueOf(std::string_view option, std::span<char*>::iterator& next, std::span<char*>::iterator end,
                         std::string_view takes)
{
    if (next == end)
        throw BadArguments(std::string(option) + " needs a value: " + std::string(takes));
    return *next++;
}

BadArguments refused(std::string_view option, std::string_view value, std::string_view takes)
{
    return BadArguments(std::string(option) + " takes " + std::string(takes) + ", not \"" + std::string(value) + '"');
}

/// Throws BadArguments.
Request parseArguments(std::span<char*> arguments)
{
    Request request;
    for (auto next = arguments.begin(); next != arguments.end();) {
        const std::string_view argument = *next++;
        if (!argument.starts_with("--")) {
            request.files.emplace_back(argument);
        } else if (const Switch* flag = find(kSwitches, argument)) {
            flag->set(request.options);
        } else if (const ValueOption* option = find(kValueOptions, argument)) {
            const std::string_view value = valueOf(argument, next, arguments.end(), option->takes);
            if (!option->parse(value, request.options))
                throw refused(argument, value, option->takes);
        } else if (const ChoiceOption* choice = find(kChoiceOptions, argument)) {
            const std::string takes = listed(choice->values);
            const std::string_view value = valueOf(argument, next, arguments.end(), takes);
            const auto chosen = std::find(choice->values.begin(), choice->values.end(), value);
            if (chosen == choice->values.end())
                throw refused(argument, value, takes);
            choice->set(static_cast<int>(chosen - choice->values.begin()), request.options);
        } else {
            throw BadArguments("there is no option " + std::string(argument));
        }
    }
    if (request.options.outputFolder.empty())
        throw BadArguments("--out names no folder for the pictures");
    if (request.files.empty())
        throw BadArguments("no drawing is named");
    return request;
}

} // namespace

int main(int argc, char** argv)
{
    Request request;
    try {
        request = parseArguments({argv + 1, argv + argc});
    } catch (const BadArguments& error) {
        std::cerr << "batch-driver: " << pvTerminalText(error.what()) << '\n' << kUsage;
        return EXIT_FAILURE;
    }
    Console console;
    return BatchConverter().runBatch(request.files, request.options, console) ? EXIT_SUCCESS : EXIT_FAILURE;
}
