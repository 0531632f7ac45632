/// The system's character conversions, one character at a time, for code pages named by their Windows numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

/// Codes hold one byte, or a lead byte in the high half and a trail byte in the low half. Any thread may convert.
class PvPlatformCodePage
{
public:
    /// The code page of 8-bit text that comes without one.
    static constexpr int kAnsi = 1252;

    /// Opens the code page. One that the system lacks converts nothing.
    explicit PvPlatformCodePage(int windowsNumber);
    ~PvPlatformCodePage();
    PvPlatformCodePage(const PvPlatformCodePage&) = delete;
    PvPlatformCodePage& operator=(const PvPlatformCodePage&) = delete;

    bool isAvailable() const { return m_decoder && m_encoder; }

    std::optional<char16_t> decode(std::uint16_t code) const;

    /// May answer with a look-alike: decode the result to be sure.
    std::optional<std::uint16_t> encode(char16_t character) const;

private:
    class Converter;

    /// A code to which the system's own tables give another character than the Windows code page of that number.
    struct Correction {
        std::uint16_t code;
        char16_t character;
    };

    static std::span<const Correction> correctionsOf(int windowsNumber);

    std::unique_ptr<Converter> m_decoder;
    std::unique_ptr<Converter> m_encoder;
    std::span<const Correction> m_corrections;
};

/// Whether Unicode counts the character as a letter or a digit. Does not depend on the process's locale.
bool pvIsAlphanumeric(char16_t character);
