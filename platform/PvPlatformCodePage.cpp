#include "platform/PvPlatformCodePage.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>
#include <mutex>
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
      m_encoder(Converter::open(kUtf16, iconvName(windowsNumber)))
{}

PvPlatformCodePage::~PvPlatformCodePage() = default;

std::optional<char16_t> PvPlatformCodePage::decode(std::uint16_t code) const
{
    return m_decoder ? m_decoder->convert(code, code > 0xFF ? 2 : 1) : std::nullopt;
}

std::optional<std::uint16_t> PvPlatformCodePage::encode(char16_t character) const
{
    return m_encoder ? m_encoder->convert(character, sizeof character) : std::nullopt;
}

bool pvIsAlphanumeric(char16_t character)
{
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return (unicode ? iswalnum_l(character, unicode) : iswalnum(character)) != 0;
}
