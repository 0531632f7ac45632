#include "import/dwf/package/DwfZipCipher.h"

#include <zlib.h>

namespace {

constexpr std::uint32_t kInitialKeys[3] = {0x12345678, 0x23456789, 0x34567890};
constexpr std::uint32_t kKeyMultiplier = 134775813;

/// One step of the CRC-32 register, without the inversions that a whole checksum has.
std::uint32_t crcStep(std::uint32_t crc, std::uint8_t byte)
{
    static const z_crc_t* const table = get_crc_table();
    return table[(crc ^ byte) & 0xff] ^ (crc >> 8);
}

} // namespace

DwfZipCipher::DwfZipCipher(std::string_view password) : m_keys{kInitialKeys[0], kInitialKeys[1], kInitialKeys[2]}
{
    for (const char c : password)
        update(static_cast<std::uint8_t>(c));
}

void DwfZipCipher::update(std::uint8_t plain)
{
    m_keys[0] = crcStep(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xff)) * kKeyMultiplier + 1;
    m_keys[2] = crcStep(m_keys[2], static_cast<std::uint8_t>(m_keys[1] >> 24));
}

std::uint8_t DwfZipCipher::keyStreamByte() const
{
    const std::uint32_t temp = (m_keys[2] | 2) & 0xffff;
    return static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8);
}

void DwfZipCipher::decipher(std::span<std::uint8_t> bytes)
{
    for (std::uint8_t& byte : bytes) {
        byte ^= keyStreamByte();
        update(byte);
    }
}

void DwfZipCipher::encipher(std::span<std::uint8_t> bytes)
{
    for (std::uint8_t& byte : bytes) {
        const std::uint8_t plain = byte;
        byte ^= keyStreamByte();
        update(plain);
    }
}
