#include "platform/PvPlatformCipher.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <climits>
#include <memory>

namespace {

template <auto release>
struct Releaser {
    void operator()(auto* object) const { release(object); }
};

template <class T, auto release>
using Owned = std::unique_ptr<T, Releaser<release>>;

/// RC4 lives in the legacy provider. A library context of our own keeps that from the rest of the process.
struct Algorithms {
    Owned<OSSL_LIB_CTX, OSSL_LIB_CTX_free> context{OSSL_LIB_CTX_new()};
    Owned<OSSL_PROVIDER, OSSL_PROVIDER_unload> standard{OSSL_PROVIDER_load(context.get(), "default")};
    Owned<OSSL_PROVIDER, OSSL_PROVIDER_unload> legacy{OSSL_PROVIDER_load(context.get(), "legacy")};
    Owned<EVP_MD, EVP_MD_free> md5{EVP_MD_fetch(context.get(), "MD5", nullptr)};
    Owned<EVP_CIPHER, EVP_CIPHER_free> rc4{EVP_CIPHER_fetch(context.get(), "RC4", nullptr)};
};

const Algorithms& algorithms()
{
    static const Algorithms instance;
    return instance;
}

} // namespace

std::optional<PvMd5Digest> pvMd5(std::span<const std::uint8_t> bytes)
{
    const EVP_MD* md5 = algorithms().md5.get();
    PvMd5Digest digest{};
    if (!md5 || !EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, md5, nullptr))
        return std::nullopt;
    return digest;
}

bool pvHasRc4()
{
    return algorithms().rc4 != nullptr;
}

bool pvApplyRc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> bytes)
{
    if (!pvHasRc4() || key.empty() || bytes.size() > INT_MAX)
        return false;
    const Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> cipher{EVP_CIPHER_CTX_new()};
    int written = 0;
    return cipher && EVP_EncryptInit_ex2(cipher.get(), algorithms().rc4.get(), nullptr, nullptr, nullptr) &&
           EVP_CIPHER_CTX_set_key_length(cipher.get(), static_cast<int>(key.size())) > 0 &&
           EVP_EncryptInit_ex2(cipher.get(), nullptr, key.data(), nullptr, nullptr) &&
           EVP_EncryptUpdate(cipher.get(), bytes.data(), &written, bytes.data(), static_cast<int>(bytes.size()));
}
