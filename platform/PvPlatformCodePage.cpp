#include "platform/PvPlatformCodePage.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>
#include <mutex>
#include <span>
#include <string>

namespace {

constexpr const char* kUtf16 = "UTF-16BE";

std::string iconvName(int windowsNumber)
{
    constexpr int macRoman = 10000;
    constexpr int iso8859Base = 28590;
    if (windowsNumber == macRoman)
        return "MACINTOSH";
    if (windowsNumber > iso8859Base)
        return "ISO-8859-" + std::to_string(windowsNumber - iso8859Base);
    return "CP" + std::to_string(windowsNumber);
}

} // namespace

/// One direction of a conversion between values of one or two bytes, high byte first.
class PvPlatformCodePage::Converter
{
public:
    static std::unique_ptr<Converter> open(const std::string& from, const std::string& to)
    {
        const iconv_t handle = iconv_open(to.c_str(), from.c_str());
        return handle == reinterpret_cast<iconv_t>(-1) ? nullptr : std::make_unique<Converter>(handle);
    }

    explicit Converter(iconv_t handle) : m_handle(handle) {}
    ~Converter() { iconv_close(m_handle); }

    std::optional<std::uint16_t> convert(std::uint16_t value, std::size_t size)
    {
        std::array<char, 2> input{static_cast<char>(value >> 8), static_cast<char>(value)};
        std::array<char, 2> output{};
        char* in = input.data() + input.size() - size;
        char* out = output.data();
        std::size_t room = output.size();

        const std::lock_guard lock(m_mutex);
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        // The Hebrew and Vietnamese decoders hold a letter back for a following accent, until they are flushed.
        if (iconv(m_handle, &in, &size, &out, &room) != 0 || iconv(m_handle, nullptr, nullptr, &out, &room) != 0 ||
            out == output.data())
            return std::nullopt;

        std::uint16_t result = 0;
        for (const char* byte = output.data(); byte != out; ++byte)
            result = static_cast<std::uint16_t>(result << 8 | static_cast<std::uint8_t>(*byte));
        return result;
    }

private:
    iconv_t m_handle;
    std::mutex m_mutex;
};

PvPlatformCodePage::PvPlatformCodePage(int windowsNumber)
    : m_decoder(Converter::open(iconvName(windowsNumber), kUtf16)),
      m_encoder(Converter::open(kUtf16, iconvName(windowsNumber))), m_corrections(correctionsOf(windowsNumber))
{}

PvPlatformCodePage::~PvPlatformCodePage() = default;

std::span<const PvPlatformCodePage::Correction> PvPlatformCodePage::correctionsOf(int windowsNumber)
{
    // Mac OS Roman as Windows has it: the increment sign, not the Greek capital delta, and the Apple logo in the place
    // that Apple gives it.
    static constexpr Correction kMacRomanCorrections[] = {{0xC6, u'\u2206'}, {0xF0, u'\uF8FF'}};

    // Johab writes a jamo alone as a syllable whose other parts are fillers. The system's table knows a consonant
    // alone only in its initial place: these are the consonants in the final place, and the code of fillers alone.
    static constexpr Correction kJohabCorrections[] = {
        {0x8441, u'\u3164'}, {0x8442, u'\u3131'}, {0x8443, u'\u3132'}, {0x8445, u'\u3134'}, {0x8448, u'\u3137'},
        {0x8449, u'\u3139'}, {0x8451, u'\u3141'}, {0x8453, u'\u3142'}, {0x8455, u'\u3145'}, {0x8456, u'\u3146'},
        {0x8457, u'\u3147'}, {0x8458, u'\u3148'}, {0x8459, u'\u314A'}, {0x845A, u'\u314B'}, {0x845B, u'\u314C'},
        {0x845C, u'\u314D'}, {0x845D, u'\u314E'}};

    constexpr int macRoman = 10000;
    constexpr int johab = 1361;
    if (windowsNumber == macRoman)
        return kMacRomanCorrections;
    if (windowsNumber == johab)
        return kJohabCorrections;
    return {};
}

std::optional<char16_t> PvPlatformCodePage::decode(std::uint16_t code) const
{
    for (const Correction& correction : m_corrections)
        if (correction.code == code && m_decoder)
            return correction.character;
    return m_decoder ? m_decoder->convert(code, code > 0xFF ? 2 : 1) : std::nullopt;
}

std::optional<std::uint16_t> PvPlatformCodePage::encode(char16_t character) const
{
    if (!m_encoder)
        return std::nullopt;
    // A character that the system's table writes already keeps that code: a jamo alone, in its initial place.
    if (const std::optional<std::uint16_t> code = m_encoder->convert(character, sizeof character))
        return code;
    for (const Correction& correction : m_corrections)
        if (correction.character == character)
            return correction.code;
    return std::nullopt;
}

bool pvIsAlphanumeric(char16_t character)
{
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return (unicode ? iswalnum_l(character, unicode) : iswalnum(character)) != 0;
}
