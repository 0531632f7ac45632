#include "app/host/PvWinNTCrypt.h"

#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "platform/PvPlatformCipher.h"

PV_DEFINE_CLASS(PvWinNTCrypt);

namespace {

enum ProviderType : std::uint32_t { kRsaFull = 1, kRsaChannel = 12, kDssDh = 13, kDhChannel = 18, kRsaAes = 24 };

constexpr std::uint32_t kShortestKeyBits = 40;
constexpr std::uint32_t kLongestKeyBits = 128;

struct Provider {
    ProviderType type;
    PvStringView name;
    /// For a key length of 0.
    std::uint32_t defaultKeyBits = kLongestKeyBits;
};

/// The first of each type is the one that an empty name selects.
constexpr Provider kProviders[] = {
    {kRsaFull, u"Microsoft Strong Cryptographic Provider"},
    {kRsaFull, u"Microsoft Enhanced Cryptographic Provider v1.0"},
    {kRsaFull, u"Microsoft Base Cryptographic Provider v1.0", kShortestKeyBits},
    {kRsaChannel, u"Microsoft RSA SChannel Cryptographic Provider"},
    {kDssDh, u"Microsoft Enhanced DSS and Diffie-Hellman Cryptographic Provider"},
    {kDssDh, u"Microsoft Base DSS and Diffie-Hellman Cryptographic Provider", kShortestKeyBits},
    {kDhChannel, u"Microsoft DH SChannel Cryptographic Provider"},
    {kRsaAes, u"Microsoft Enhanced RSA and AES Cryptographic Provider"},
    {kRsaAes, u"Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)"},
};

const Provider* findProvider(std::uint32_t type, PvStringView name)
{
    for (const Provider& provider : kProviders)
        if (provider.type == type && (name.empty() || pvEqualsNoCase(provider.name, name)))
            return &provider;
    return nullptr;
}

PvBinaryData littleEndianBytes(PvStringView text)
{
    PvBinaryData bytes(2 * text.size());
    pvWriteUtf16LeBytes(text, bytes);
    return bytes;
}

} // namespace

bool PvWinNTCrypt::initialize(const DwgSecurityParameters& parameters)
{
    m_key.clear();
    const Provider* provider = findProvider(parameters.providerType, parameters.providerName);
    if (!provider || parameters.algorithmId != DwgSecurityParameters::kRc4 || !pvHasRc4())
        return false;

    const std::uint32_t bits = parameters.keyLength != 0 ? parameters.keyLength : provider->defaultKeyBits;
    const auto hash = pvMd5(littleEndianBytes(parameters.password));
    if (!hash || bits < kShortestKeyBits || bits > kLongestKeyBits || bits % 8 != 0)
        return false;
    m_key.assign(hash->begin(), hash->begin() + bits / 8);
    return true;
}

bool PvWinNTCrypt::encryptData(std::span<std::uint8_t> bytes) const
{
    return pvApplyRc4(m_key, bytes);
}

bool PvWinNTCrypt::decryptData(std::span<std::uint8_t> bytes) const
{
    return pvApplyRc4(m_key, bytes);
}

void registerCryptService()
{
    pvClassDictionary().add(PvWinNTCrypt::classDescriptor());
    pvServiceDictionary().putAt(PvCrypt::kServiceName, pvCreate<PvWinNTCrypt>());
}

void unregisterCryptService()
{
    pvServiceDictionary().remove(PvCrypt::kServiceName);
    pvClassDictionary().remove(PvWinNTCrypt::classDescriptor());
}
