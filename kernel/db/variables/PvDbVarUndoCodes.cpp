#include "kernel/db/variables/PvDbVarUndoCodes.h"

#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/db/variables/PvDbVarInfo.h"

#include <algorithm>
#include <vector>

namespace {

using Codes = std::vector<std::optional<std::int16_t>>;

constexpr std::int16_t number(PvDbDatabaseUndoCode code)
{
    return static_cast<std::int16_t>(code);
}

Codes numberVariables()
{
    Codes codes;
    std::int16_t nextHeaderCode = number(PvDbDatabaseUndoCode::FirstVariable);
    std::int16_t nextDimCode = number(PvDbDatabaseUndoCode::FirstDimVariable);
    for (const PvDbVarInfo& info : pvAllVars()) {
        if (info.isReadOnly || info.var == PvDbVar::TILEMODE)
            codes.push_back(std::nullopt);
        else if (info.var == PvDbVar::TEXTSTYLE)
            codes.push_back(number(PvDbDatabaseUndoCode::TextStyle));
        else if (info.var == PvDbVar::TEXTSIZE)
            codes.push_back(number(PvDbDatabaseUndoCode::TextSize));
        else
            codes.push_back(pvIsDimVar(info.var) ? nextDimCode++ : nextHeaderCode++);
    }
    return codes;
}

/// In the order of PvDbVar.
const Codes& undoCodes()
{
    static const Codes codes = numberVariables();
    return codes;
}

} // namespace

std::optional<std::int16_t> pvVarUndoCode(PvDbVar var)
{
    return undoCodes()[static_cast<std::size_t>(var)];
}

std::optional<PvDbVar> pvVarOfUndoCode(int code)
{
    const Codes& codes = undoCodes();
    const auto found = std::find(codes.begin(), codes.end(), code);
    if (found == codes.end())
        return std::nullopt;
    return static_cast<PvDbVar>(found - codes.begin());
}
