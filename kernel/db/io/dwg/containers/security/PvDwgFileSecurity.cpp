#include "kernel/db/io/dwg/containers/security/PvDwgFileSecurity.h"

#include "kernel/db/io/dwg/containers/security/PvPwdCache.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <chrono>
#include <thread>

namespace {

/// What the format puts at the start of the block by which a password is checked.
constexpr std::string_view kCheckValue = "SamirBajajSamirB";

/// Slows down a caller that guesses.
constexpr std::chrono::milliseconds kWrongPasswordPause{2000};

constexpr std::int64_t kUnusedHeadSize = 12;

PvString readProviderName(PvStreamBuf& section)
{
    const PvBinaryData bytes = section.readBytes(section.read<std::uint32_t>());
    PvString name;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        name += static_cast<PvChar>(bytes[i] | bytes[i + 1] << 8);
    return name.c_str();
}

PvSmartPtr<PvCrypt> acquireCrypt()
{
    const auto service = pvServiceDictionary().getAt(PvCrypt::kServiceName);
    if (!service)
        throw PvError(PvResult::HostAppCannotDecryptData);
    auto crypt = pvStrictCast<PvCrypt>(service->rxClass()->create());
    if (!crypt)
        throw PvError(PvResult::DwgFileIsEncrypted);
    return crypt;
}

} // namespace

CryptError::CryptError(PvStringView providerName)
    : PvError(static_cast<PvResult>(PvMessage::CryptProviderNotInstalled),
              pvFormatMessage(PvMessage::CryptProviderNotInstalled, providerName))
{}

void PvDwgFileSecurity::readSecuritySection(PvStreamBuf& section, std::uint32_t flags,
                                            const PvDwgPasswordSource& passwords)
{
    section.seek(kUnusedHeadSize);
    m_parameters.flags = flags;
    m_parameters.providerType = section.read<std::uint32_t>();
    m_parameters.providerName = readProviderName(section);
    m_parameters.algorithmId = section.read<std::uint32_t>();
    m_parameters.keyLength = section.read<std::uint32_t>();
    const PvBinaryData checkBlock = section.readBytes(section.read<std::uint32_t>());

    m_crypt = acquireCrypt();
    findPassword(checkBlock, passwords);
}

void PvDwgFileSecurity::findPassword(std::span<const std::uint8_t> checkBlock, const PvDwgPasswordSource& passwords)
{
    if (!passwords.given.isEmpty()) {
        if (checkPassword(checkBlock, passwords.given))
            return;
        std::this_thread::sleep_for(kWrongPasswordPause);
        throw PvError(PvResult::PasswordIsIncorrect);
    }
    if (passwords.cache) {
        for (const PvString& password : passwords.cache->passwords())
            if (checkPassword(checkBlock, password))
                return;
    }
    while (const auto password = passwords.prompt ? passwords.prompt() : std::nullopt) {
        if (checkPassword(checkBlock, *password)) {
            if (passwords.cache)
                passwords.cache->add(*password);
            return;
        }
    }
    throw PvError(PvResult::DwgFileIsEncrypted);
}

bool PvDwgFileSecurity::checkPassword(std::span<const std::uint8_t> checkBlock, const PvString& password)
{
    m_parameters.password = password;
    if (!m_crypt->initialize(m_parameters))
        throw CryptError(m_parameters.providerName);
    PvBinaryData plain(checkBlock);
    decryptData(plain);
    return plain.size() >= kCheckValue.size() && std::equal(kCheckValue.begin(), kCheckValue.end(), plain.begin());
}

bool PvDwgFileSecurity::decryptData(std::span<std::uint8_t> bytes) const
{
    if (m_crypt && !m_crypt->decryptData(bytes))
        throw PvError(PvResult::HostAppCannotDecryptData);
    return m_crypt != nullptr;
}

bool PvDwgFileSecurity::encryptData(std::span<std::uint8_t> bytes) const
{
    if (m_crypt && !m_crypt->encryptData(bytes))
        throw PvError(PvResult::HostAppCannotDecryptData);
    return m_crypt != nullptr;
}
