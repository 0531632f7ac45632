// The format codes of multiline text, parsed and laid out. The input's last bytes give the layout's settings, the
// rest is the contents, as UTF-8. Seeds: the contents of the real drawings' multiline texts.
#include "kernel/db/entities/text/PvMTextLayout.h"
#include "kernel/gi/text/PvGiDefaultContext.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

constexpr std::uint8_t kLastAttachment = 9;
constexpr int kMostColumns = 8;

PvMTextLayoutSettings settingsOf(FuzzedDataProvider& input)
{
    using Type = PvMTextColumnSettings::Type;
    PvMTextLayoutSettings settings;
    settings.textHeight = input.ConsumeFloatingPoint<double>();
    settings.referenceWidth = input.ConsumeFloatingPoint<double>();
    settings.attachment = input.ConsumeIntegralInRange<std::uint8_t>(1, kLastAttachment);
    settings.lineSpacingFactor = input.ConsumeFloatingPoint<double>();
    settings.exactSpacing = input.ConsumeBool();
    settings.definedHeight = input.ConsumeFloatingPoint<double>();
    PvMTextColumnSettings& columns = settings.columns;
    columns.type = input.PickValueInArray({Type::None, Type::Static, Type::Dynamic});
    columns.autoHeight = input.ConsumeBool();
    columns.count = input.ConsumeIntegralInRange(0, kMostColumns);
    columns.gutter = input.ConsumeFloatingPoint<double>();
    columns.width = input.ConsumeFloatingPoint<double>();
    for (int column = input.ConsumeIntegralInRange(0, kMostColumns); column > 0; --column)
        columns.heights.push_back(input.ConsumeFloatingPoint<double>());
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const PvMTextLayoutSettings settings = settingsOf(input);
    const PvString contents = PvString::fromUtf8(input.ConsumeRemainingBytesAsString());
    PvGiDefaultContext context;
    pvMTextLayOut(contents, settings, context.getDefaultTextStyle(), context);
    return 0;
}
