/// The storage of a drawing's header: a plain field for every variable.
#pragma once

#include "kernel/db/variables/PvDbDimVars.h"

/// Writing a field checks, records and announces nothing, which is what loaders want.
struct PvDbHeaderValues {
#define PV_FIELD(name, kind, ...) PvDbVarType::kind name;
    PV_DB_HEADER_VARS(PV_FIELD, PV_FIELD)
#undef PV_FIELD

    PvDbDimVars dim;

    /// The nameless values that open the header of a DWG file.
    struct Unnamed {
        std::array<double, 4> reals{412148564080.0, 1, 1, 1};
        std::array<PvString, 4> texts{u"m"};
        std::array<std::int32_t, 2> longs{};
        std::int16_t oldShort = 0;
    } unnamed;

    /// References that the header record of a DWG file holds and nothing here uses, kept to be written back.
    enum class KeptId { ViewportEntityHeader, PaperUcsOrthoRef, UcsOrthoRef, Dictionary, Count };
    std::array<PvDbObjectId, static_cast<std::size_t>(KeptId::Count)> keptIds{};

    /// USERS1 to USERS5 and BINDTYPE, which no file keeps.
    std::array<PvString, 5> userStrings;
    std::int16_t bindType = 0;

    explicit PvDbHeaderValues(bool isMetric = false)
    {
        setDefaults(isMetric);
    }

    /// Resets the header and dimension variables, and nothing else. FINGERPRINTGUID is a new one each time.
    void setDefaults(bool isMetric);

    /// Any variable, dimension variables included.
    PvDbVarValue get(PvDbVar var) const;
    void set(PvDbVar var, const PvDbVarValue& value);
};
