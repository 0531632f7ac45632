/// Finds the password of a protected drawing, and holds the key to its pages.
#pragma once

#include "kernel/db/io/dwg/containers/security/PvCrypt.h"
#include "kernel/runtime/PvError.h"

#include <functional>
#include <optional>

class PvPwdCache;
class PvStreamBuf;

/// Where a password may come from.
struct PvDwgPasswordSource {
    /// If there is one, nothing else is tried.
    PvString given;
    /// Tried next. It learns the password that `prompt` supplies, once that has proved right.
    PvPwdCache* cache = nullptr;
    /// Asked again and again, until it is right or answers nothing.
    std::function<std::optional<PvString>()> prompt;
};

/// The cryptographic provider that a drawing names cannot be used.
class CryptError : public PvError
{
public:
    explicit CryptError(PvStringView providerName);
};

class PvDwgFileSecurity
{
public:
    /// Reads "AcDb:Security" and finds the password. Throws PasswordIsIncorrect, after a pause, for a wrong given
    /// password, and DwgFileIsEncrypted when no other one fits.
    void readSecuritySection(PvStreamBuf& section, std::uint32_t flags, const PvDwgPasswordSource& passwords);

    /// With the password that opened the file.
    const DwgSecurityParameters& parameters() const { return m_parameters; }

    /// Both work in place. Without a key they do nothing and answer false; a failure throws HostAppCannotDecryptData.
    bool decryptData(std::span<std::uint8_t> bytes) const;
    bool encryptData(std::span<std::uint8_t> bytes) const;

private:
    void findPassword(std::span<const std::uint8_t> checkBlock, const PvDwgPasswordSource& passwords);
    bool checkPassword(std::span<const std::uint8_t> checkBlock, const PvString& password);

    PvSmartPtr<PvCrypt> m_crypt;
    DwgSecurityParameters m_parameters;
};
