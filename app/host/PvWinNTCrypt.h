/// The host's "PvCrypt" service: the keys that the Windows CryptoAPI derives, made with the platform's ciphers.
#pragma once

#include "kernel/db/io/dwg/containers/security/PvCrypt.h"
#include "kernel/runtime/PvArray.h"

/// Knows the providers that come with Windows, and RC4: pages have no room for the padding of a block cipher.
class PvWinNTCrypt : public PvCrypt
{
    PV_DECLARE_CLASS(PvWinNTCrypt, PvCrypt);

    bool initialize(const DwgSecurityParameters& parameters) override;
    bool encryptData(std::span<std::uint8_t> bytes) const override;
    bool decryptData(std::span<std::uint8_t> bytes) const override;

private:
    PvBinaryData m_key;
};

/// Throws ExtendedError if it is registered already.
void registerCryptService();

/// Throws NotInitializedYet if it is not registered.
void unregisterCryptService();
