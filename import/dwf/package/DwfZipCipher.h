/// The traditional cipher of zip archives, with which a DWF package's entries are enciphered under its password.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

/// The three keys of the cipher, set up from a password. Each byte that passes changes them, so one cipher reads one
/// entry, from its 12-byte header on.
class DwfZipCipher
{
public:
    /// The header that opens an enciphered entry: random bytes but for its last, which checks the password.
    static constexpr std::size_t kHeaderSize = 12;

    explicit DwfZipCipher(std::string_view password);

    void decipher(std::span<std::uint8_t> bytes);
    void encipher(std::span<std::uint8_t> bytes);

private:
    void update(std::uint8_t plain);
    std::uint8_t keyStreamByte() const;

    std::uint32_t m_keys[3];
};
