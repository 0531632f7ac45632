/// A class as a drawing's class list describes it, where this system has no class of that name: proxies stand in for
/// its objects and keep it as the class they stand for, with its proxy flags.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/runtime/PvRxClass.h"
#include "kernel/runtime/PvString.h"

/// The texts come first, so that the descriptor's views into them are made after them.
struct PvProxyClassTexts {
    PvString name;
    PvString dxfName;
    PvString appName;
};

/// Derives from the entity or the object base, as the file says, and cannot create objects itself.
class PvProxyClass : private PvProxyClassTexts, public PvRxClass
{
public:
    struct Record {
        PvString name;
        PvString dxfName;
        PvString appName;
        std::uint32_t proxyFlags = 0;
        /// Whether the program that saved the drawing lacked the class too, and kept its objects as proxies.
        bool wasProxy = false;
        bool isEntity = false;
        DwgVersion version = DwgVersion::R13;
        std::uint16_t maintenanceVersion = 0;
    };

    explicit PvProxyClass(Record record);

    bool isEntityClass() const;
    bool wasProxy() const { return m_wasProxy; }
    /// An object of the class of this name where this system has one, else a proxy that stands for this class.
    PvDbObjectPtr newObject() const;

private:
    bool m_wasProxy;
};
