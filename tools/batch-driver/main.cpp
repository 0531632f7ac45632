/// Runs the wizard's batch loop from a command line, with no display and no stored settings.
#include "app/convert/BatchConverter.h"
#include "app/convert/LayoutExport.h"
#include "platform/PvPlatformUnicode.h"

#include <algorithm>
#include <charconv>
#include <iostream>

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

/// The names are in the order of the enumerators.
template <class Enum>
bool parseChoice(std::string_view text, std::initializer_list<std::string_view> names, Enum& choice)
{
    const auto found = std::find(names.begin(), names.end(), text);
    choice = static_cast<Enum>(found - names.begin());
    return found != names.end();
}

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

bool parseOption(std::string_view name, std::string_view value, ConversionOptions& options)
{
    if (name == "--out")
        return !(options.outputFolder = value).empty();
    if (name == "--search")
        return !options.searchFolders.emplace_back(value).empty();
    if (name == "--size")
        return parsePixelSize(value, options.size);
    if (name == "--device")
        return !(options.deviceModule = PvString::fromUtf8(value)).isEmpty();
    if (name == "--background")
        return parseColor(value, options.background);
    if (name == "--threads")
        return parseNumber(value, options.threads) && options.threads >= 1;
    if (name == "--format")
        return parseChoice(value, {"bmp", "jpg", "gif", "tif", "png", "tga"}, options.format);
    if (name == "--layouts")
        return parseChoice(value, {"model", "paper", "active", "all"}, options.layouts);
    if (name == "--area")
        return parseChoice(value, {"fit", "layout", "saved"}, options.area);
    return name == "--color" && parseChoice(value, {"true", "gray", "bw"}, options.colorMode);
}

std::optional<Request> parseArguments(std::span<char*> arguments)
{
    Request request;
    for (auto next = arguments.begin(); next != arguments.end();) {
        const std::string_view argument = *next++;
        if (argument == "--lineweight")
            request.options.lineweights = true;
        else if (argument == "--keep-hidden")
            request.options.removeHiddenLines = false;
        else if (argument == "--cache")
            request.options.drawsThroughCache = true;
        else if (argument == "--shared-blocks")
            request.options.sharesBlocks = true;
        else if (!argument.starts_with("--"))
            request.files.emplace_back(argument);
        else if (next == arguments.end() || !parseOption(argument, *next++, request.options))
            return std::nullopt;
    }
    if (request.files.empty() || request.options.outputFolder.empty())
        return std::nullopt;
    return request;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Request> request = parseArguments({argv + 1, argv + argc});
    if (!request) {
        std::cerr << kUsage;
        return EXIT_FAILURE;
    }
    Console console;
    return BatchConverter().runBatch(request->files, request->options, console) ? EXIT_SUCCESS : EXIT_FAILURE;
}
