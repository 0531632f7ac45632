/// The settings that a host keeps for all its drawings, one row each.
#pragma once

/// `X(name, type, default, accepted values)`. The last is a PvDbVarRule, and binds only those who set by name.
#define PV_DB_HOST_VARS(X) \
    X(ATTREQ, bool, true, any()) \
    X(ATTDIA, bool, false, any()) \
    X(BLIPMODE, bool, false, any()) \
    X(DELOBJ, bool, true, any()) \
    X(FILEDIA, bool, true, any()) \
    X(COORDS, std::int16_t, 1, range(0, 2)) \
    X(DRAGMODE, std::int16_t, 2, range(0, 2)) \
    X(OSMODE, std::int16_t, 37, range(0, 32767)) \
    X(PICKFIRST, bool, true, any()) \
    X(PICKBOX, std::int16_t, 3, range(0, 50)) \
    X(PICKADD, std::int16_t, 2, range(0, 2)) \
    X(PICKSTYLE, std::int16_t, 1, range(0, 3)) \
    X(LWDISPSCALE, double, 0.55, range(0.1, 1.0)) \
    X(LWDEFAULT, PvLineWeight, PvLineWeight::W025, lineWeight()) \
    X(FONTALT, PvString, u"simplex.shx", any()) \
    X(PLINETYPE, std::int16_t, 2, range(0, 2)) \
    X(SAVEROUNDTRIP, bool, true, any()) \
    X(PROXYSHOW, std::int16_t, 1, range(0, 2)) \
    X(TEXTFILL, bool, true, any()) \
    X(GRIPHOVER, std::int16_t, 3, range(1, 255)) \
    X(GRIPOBJLIMIT, std::int16_t, 100, range(0, 32767)) \
    X(GRIPTIPS, std::int16_t, 1, range(0, 1)) \
    X(HPASSOC, std::int16_t, 1, range(0, 1)) \
    X(LOCALROOTPREFIX, PvString, u"", any()) \
    X(LOGFILEMODE, std::int16_t, 0, range(0, 1)) \
    X(MAXHATCHDENSITY, std::int32_t, 1'000'000, any()) \
    X(FIELDDISPLAY, std::int16_t, 1, range(0, 1)) \
    X(R12SaveDeviation, double, 0.0, any()) \
    X(R12SaveAccuracy, std::int16_t, 8, any()) \
    X(AcisSaveAsMode, std::int16_t, 0, range(0, 1)) \
    X(AcisProxyMode, std::int8_t, 1, range(0, 1)) \
    X(UCSVIEW, std::int16_t, 1, range(0, 1)) \
    X(SAVEDWGCHECKSUM, bool, true, any()) \
    X(GRIPBLOCK, std::int16_t, 0, range(0, 1)) \
    X(GRIPCOLOR, std::int16_t, 160, range(1, 255)) \
    X(GRIPDYNCOLOR, std::int16_t, 140, range(1, 255)) \
    X(GRIPHOT, std::int16_t, 1, range(1, 255)) \
    X(GRIPS, std::int16_t, 1, range(0, 1)) \
    X(GRIPSIZE, std::int16_t, 5, range(1, 255)) \
    X(SAVEFIDELITY, std::int16_t, 1, range(0, 1)) \
    X(DWFOSNAP, bool, true, any()) \
    X(DGNOSNAP, bool, true, any()) \
    X(THUMBSIZE, std::int16_t, 3, range(0, 8)) \
    X(PUBLISHHATCH, std::int16_t, 1, range(0, 1)) \
    X(OPENPARTIAL, std::int16_t, 1, range(0, 1)) \
    X(DGNIMPORTMAX, double, 0.0, any()) \
    X(PDFOSNAP, bool, true, any()) \
    X(XFADECTL, std::int16_t, 50, range(0, 90)) \
    X(POINTCLOUDAUTOUPDATE, std::int16_t, 1, range(0, 1)) \
    X(POINTCLOUDBOUNDARY, std::int16_t, 1, range(0, 1)) \
    X(POINTCLOUDDENSITY, std::int16_t, 15, range(1, 100)) \
    X(POINTCLOUDLOCK, std::int16_t, 0, range(0, 1)) \
    X(POINTCLOUDPOINTMAX, std::int32_t, 1'500'000, any()) \
    X(POINTCLOUDRTDENSITY, std::int16_t, 5, range(1, 100)) \
    X(PLINECACHE, bool, false, any()) \
    X(DxfTextAdjustAlignment, bool, false, any()) \
    X(RecomputeDimBlocksRequired, bool, true, any()) \
    X(MtMode, std::int16_t, 1, any())
