#include "kernel/layout/plot/PvPsPlotStyleServices.h"

#include "kernel/runtime/PvNumbers.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvStreamBuf.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <zlib.h>

PV_DEFINE_CLASS(PvPsPlotStyleServices);

namespace {

// A file is a signature, a checksum, two lengths and a text compressed by zlib. The text has lines of key=value, and
// blocks in braces. A string value starts with a quote that is never closed.
constexpr std::string_view kColorSignature = "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec";
constexpr std::string_view kNamedSignature = "PIAFILEVERSION_2.0,STBVER1,compress\r\npmzlibcodec";
constexpr std::size_t kHeaderSize = kColorSignature.size() + 3 * sizeof(std::uint32_t);
/// A hundred times the text of a table with all 255 colours.
constexpr std::uint32_t kLongestText = 8 << 20;

constexpr std::pair<PvStringView, PvString PvPsPlotStyle::*> kTextFields[] = {
    {u"  name", &PvPsPlotStyle::name},
    {u"  localized_name", &PvPsPlotStyle::localizedName},
    {u"  description", &PvPsPlotStyle::description},
};

constexpr std::pair<PvStringView, std::int16_t PvPsPlotStyleData::*> kNumberFields[] = {
    {u"  physical_pen_number", &PvPsPlotStyleData::physicalPenNumber},
    {u"  virtual_pen_number", &PvPsPlotStyleData::virtualPenNumber},
    {u"  screen", &PvPsPlotStyleData::screening},
    {u"  linetype", &PvPsPlotStyleData::linetype},
    {u"  fill_style", &PvPsPlotStyleData::fillStyle},
    {u"  end_style", &PvPsPlotStyleData::endStyle},
    {u"  join_style", &PvPsPlotStyleData::joinStyle},
};

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::optional<PvString> readText(PvStreamBuf& stream)
{
    if (stream.length() < kHeaderSize)
        return std::nullopt;
    stream.seek(kColorSignature.size() + sizeof(std::uint32_t));
    uLongf textSize = stream.read<std::uint32_t>();
    const auto packedSize = stream.read<std::uint32_t>();
    if (textSize == 0 || textSize > kLongestText || packedSize == 0 || packedSize > stream.remaining())
        return std::nullopt;

    const PvBinaryData packed = stream.readBytes(packedSize);
    std::string text(textSize, '\0');
    const int result = uncompress(reinterpret_cast<Bytef*>(text.data()), &textSize, packed.data(), packed.size());
    if (result != Z_OK && result != Z_BUF_ERROR)
        return std::nullopt;
    // The stored length may promise more than the packed text holds.
    text.resize(textSize);
    return pvNarrowToWide(pvSystemServices().systemCodePage(), text);
}

class Lines
{
public:
    struct Setting {
        PvStringView key, value;
    };

    explicit Lines(PvStringView text) : m_rest(text) {}

    PvStringView current() const { return m_rest.substr(0, m_rest.find(u'\n')); }
    void skip() { m_rest.remove_prefix(std::min(current().size() + 1, m_rest.size())); }
    bool isAtEndOfBlock() const { return m_rest.empty() || m_rest.starts_with(u'}'); }

    bool take(PvStringView start)
    {
        const bool found = m_rest.starts_with(start);
        if (found)
            skip();
        return found;
    }

    /// Nothing, and no step on, at a line that is not a setting.
    std::optional<Setting> takeSetting()
    {
        const PvStringView line = current();
        const std::size_t sign = line.find(u'=');
        if (sign == line.npos)
            return std::nullopt;
        skip();
        const PvStringView value = line.substr(sign + 1);
        return Setting{line.substr(0, sign), value.substr(value.starts_with(u'"') ? 1 : 0)};
    }

private:
    PvStringView m_rest;
};

void readHeader(Lines& lines, PvPsPlotStyleTable& table)
{
    while (const auto setting = lines.takeSetting()) {
        const auto [key, value] = *setting;
        if (key == u"description")
            table.description = value;
        else if (key == u"aci_table_available")
            table.aciTableAvailable = value == u"TRUE";
        else if (key == u"scale_factor")
            table.scaleFactor = pvStrToD(value);
        else if (key == u"apply_factor")
            table.applyFactor = value == u"TRUE";
        else if (key == u"custom_lineweight_display_units")
            table.customLineweightDisplayUnits = value == u"1";
    }
}

/// A block of index=value. An index outside the list is passed over.
template <class T, class Parse>
void readNumbered(Lines& lines, PvArray<T>& list, Parse parse)
{
    while (const auto setting = lines.takeSetting())
        if (const std::int64_t index = pvStrToInt64(setting->key); index >= 0 && index < std::ssize(list))
            list[index] = parse(setting->value);
    lines.take(u"}");
}

/// White means the entity's own colour.
PvCmEntityColor styleColor(std::int32_t word)
{
    const PvCmEntityColor color = PvCmEntityColor::fromRgb(word);
    const int index = PvCmEntityColor::rgbToAci(color.rgb());
    const bool isIndexColor =
        color != PvPsPlotStyleData::kEntityColor && PvCmEntityColor::aciToRgb(index) == color.rgb();
    return isIndexColor ? PvCmEntityColor::fromIndex(index) : color;
}

void readStyleSetting(PvStringView key, PvStringView value, PvPsPlotStyle& style)
{
    PvPsPlotStyleData& data = style.data;
    for (const auto& [name, field] : kTextFields)
        if (key == name)
            style.*field = value;
    for (const auto& [name, field] : kNumberFields)
        if (key == name)
            data.*field = static_cast<std::int16_t>(pvStrToInt(value));
    if (key == u"  color" || key == u"  mode_color")
        data.color = styleColor(pvStrToInt(value));
    else if (key == u"  color_policy")
        data.colorPolicy = decltype(data.colorPolicy)::fromBits(pvStrToInt(value));
    else if (key == u"  lineweight")
        data.lineweight = pvStrToInt(value);
    else if (key == u"  linepattern_size")
        data.linePatternSize = pvStrToD(value);
    else if (key == u"  adaptive_linetype")
        data.adaptiveLinetype = value == u"TRUE";
}

void readStyles(Lines& lines, PvPsPlotStyleTable& table)
{
    while (!lines.isAtEndOfBlock()) {
        lines.skip();
        PvPsPlotStyle style;
        while (const auto setting = lines.takeSetting())
            readStyleSetting(setting->key, setting->value, style);
        lines.skip();
        style.data.colorPolicy.set(PvPsPlotStyleData::ColorPolicy::OwnColor,
                                   style.data.color != PvPsPlotStyleData::kEntityColor);
        table.appendPlotStyle(std::move(style));
    }
    lines.skip();
}

PvStringView truth(bool value)
{
    return value ? u"TRUE" : u"FALSE";
}

PvString styleText(const PvPsPlotStyle& style)
{
    constexpr std::uint32_t kColorMark = 0xC3000000;
    const PvPsPlotStyleData& data = style.data;
    const auto color = static_cast<std::int32_t>(
        kColorMark | (data.color.isByAci() ? PvCmEntityColor::aciToRgb(data.color.colorIndex()) : data.color.rgb()));
    const auto numbers = [&data](std::size_t first, std::size_t count) {
        PvString text;
        for (const auto& [name, field] : std::span(kNumberFields).subspan(first, count))
            text += pvFormat(u"%s=%d\n", name, data.*field);
        return text;
    };

    PvString text;
    for (const auto& [name, field] : kTextFields)
        text += pvFormat(u"%s=\"%s\n", name, style.*field);
    return text + pvFormat(u"  color=%d\n  mode_color=%d\n  color_policy=%d\n", color, color, data.colorPolicy.bits()) +
           numbers(0, 3) + pvFormat(u"  linepattern_size=%.1f\n", data.linePatternSize) + numbers(3, 1) +
           pvFormat(u"  adaptive_linetype=%s\n  lineweight=%.6g\n", truth(data.adaptiveLinetype), data.lineweight) +
           numbers(4, 3);
}

PvString tableText(const PvPsPlotStyleTable& table)
{
    const PvArray<PvPsPlotStyle>& styles = table.plotStyles();
    PvString text = pvFormat(u"description=\"%s\naci_table_available=%s\nscale_factor=%.1f\napply_factor=%s\n"
                             u"custom_lineweight_display_units=%d\n",
                             table.description, truth(table.aciTableAvailable), table.scaleFactor,
                             truth(table.applyFactor), int{table.customLineweightDisplayUnits});
    if (table.aciTableAvailable) {
        text += u"aci_table{\n";
        for (std::size_t i = 0; i < styles.size(); ++i)
            text += pvFormat(u" %d=\"%s\n", i, styles[i].name);
        text += u"}\n";
    }
    text += u"plot_style{\n";
    for (std::size_t i = 0; i < styles.size(); ++i)
        text += pvFormat(u" %d{\n%s }\n", i, styleText(styles[i]));
    text += u"}\ncustom_lineweight_table{\n";
    for (std::size_t i = 0; const double weight : table.customLineweights)
        text += pvFormat(weight == std::floor(weight) ? u"  %d=%.1f\n" : u"  %d=%.6g\n", i++, weight);
    return text + u"}\n";
}

} // namespace

std::optional<PvPsPlotStyleTable> PvPsPlotStyleServices::loadPlotStyleTable(PvStreamBuf& stream)
{
    const std::optional<PvString> text = readText(stream);
    if (!text)
        return std::nullopt;
    Lines lines(*text);
    PvPsPlotStyleTable table;
    readHeader(lines, table);

    PvArray<PvString> aciNames;
    if (lines.take(u"aci_table{")) {
        aciNames.resize(PvCmEntityColor::kAciMaximum);
        readNumbered(lines, aciNames, [](PvStringView name) { return name; });
    }
    if (lines.take(u"plot_style{"))
        readStyles(lines, table);
    if (table.findPlotStyle(u"Normal"))
        table.aciTableAvailable = false;
    else
        table.mapAciStyles(aciNames);

    lines.skip();
    readNumbered(lines, table.customLineweights, [](PvStringView number) { return pvStrToD(number); });
    return table;
}

void PvPsPlotStyleServices::savePlotStyleTable(PvStreamBuf& stream, const PvPsPlotStyleTable& table)
{
    const std::string text = pvWideToNarrow(pvSystemServices().systemCodePage(), tableText(table));
    uLongf packedSize = compressBound(text.size());
    PvBinaryData packed(packedSize);
    if (compress(packed.data(), &packedSize, bytesOf(text).data(), text.size()) != Z_OK)
        pvThrowError(PvResult::OutOfMemory);
    packed.resize(packedSize);

    stream.putBytes(bytesOf(table.aciTableAvailable ? kColorSignature : kNamedSignature));
    stream.write<std::uint32_t>(adler32(1, packed.data(), packed.size()));
    stream.write<std::uint32_t>(text.size());
    stream.write<std::uint32_t>(packed.size());
    stream.putBytes(packed);
}
