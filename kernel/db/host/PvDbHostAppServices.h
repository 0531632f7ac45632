/// What the database asks of the program that uses it.
#pragma once

#include "kernel/runtime/PvString.h"

class PvDbHostAppServices
{
public:
    virtual ~PvDbHostAppServices() = default;

    /// Something went wrong that the conversion survives. Database code calls PvDbDatabase::warning.
    virtual void warning(PvStringView message) = 0;

    /// Whether a save to an older version keeps what that version has no place for.
    bool getSAVEROUNDTRIP() const { return m_saveRoundTrip; }
    void setSAVEROUNDTRIP(bool on) { m_saveRoundTrip = on; }

private:
    bool m_saveRoundTrip = true;
};
