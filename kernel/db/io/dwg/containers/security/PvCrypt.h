/// The service through which the host lends the kernel a cipher for protected drawings.
#pragma once

#include "kernel/db/io/dwg/containers/security/DwgSecurityParameters.h"
#include "kernel/runtime/PvRxObject.h"

#include <span>

/// The service dictionary holds one object of the host's class; each protected file gets a new one of that class.
class PvCrypt : public PvRxObject
{
    PV_DECLARE_CLASS(PvCrypt, PvRxObject);

    static constexpr PvStringView kServiceName = u"PvCrypt";

    /// Derives a key from the parameters and their password. False if the provider cannot be used.
    virtual bool initialize(const DwgSecurityParameters& parameters) = 0;

    /// Both work in place, take each buffer as a message of its own, and answer false on failure.
    /// A wrong password is no failure here.
    virtual bool encryptData(std::span<std::uint8_t> bytes) const = 0;
    virtual bool decryptData(std::span<std::uint8_t> bytes) const = 0;
};
