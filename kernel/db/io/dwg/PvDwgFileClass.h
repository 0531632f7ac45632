/// A class as the class section of a DWG file describes it, for the objects of classes that this system lacks.
#pragma once

#include "kernel/runtime/PvRxClass.h"
#include "kernel/runtime/PvString.h"

/// The texts come first, so that the descriptor's views into them are made after them.
struct PvDwgFileClassTexts {
    PvString name;
    PvString dxfName;
    PvString appName;
};

/// Derives from the entity or the object base, as the file says, and cannot create objects: a proxy stands in.
class PvDwgFileClass : private PvDwgFileClassTexts, public PvRxClass
{
public:
    struct Record {
        std::uint16_t number = 0;
        std::uint16_t proxyFlags = 0;
        PvString appName;
        PvString name;
        PvString dxfName;
        bool wasProxy = false;
        bool isEntity = false;
        DwgVersion version = DwgVersion::R13;
        std::uint16_t maintenanceVersion = 0;
    };

    explicit PvDwgFileClass(Record record);

    bool wasProxy() const { return m_wasProxy; }

private:
    bool m_wasProxy;
};
