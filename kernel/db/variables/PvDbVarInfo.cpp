#include "kernel/db/variables/PvDbVarInfo.h"

#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/runtime/PvString.h"

#include <limits>
#include <unordered_map>

namespace {

using enum PvDbVarContainer;
constexpr double pi = kPvPi;
constexpr double tiny = std::numeric_limits<double>::min();
constexpr double huge = std::numeric_limits<double>::max();

/// A name in capitals, as a constant that a view can refer to.
template <std::size_t N>
struct Capitals {
    PvChar text[N]{};

    constexpr Capitals(const PvChar (&name)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = pvToUpperAscii(name[i]);
    }
};

template <Capitals name>
constexpr PvStringView kCapitals = name.text;

/// Applies the few names that the lists cannot spell.
constexpr PvDbVarInfo respelled(PvDbVarInfo info)
{
    switch (info.var) {
    case PvDbVar::DWF3DPREC: info.name = info.title = info.upperName = info.fileKey = u"3DDWFPREC"; break;
    case PvDbVar::MENUNAME: info.fileKey = u"MENU"; break;
    case PvDbVar::OBSCUREDCOLOR: info.fileKey = u"OBSCOLOR"; break;
    case PvDbVar::OBSCUREDLTYPE: info.fileKey = u"OBSLTYPE"; break;
    default: break;
    }
    return info;
}

#define PV_ROW(isReadOnly, field, name, kind, imperial, metric, rule, dxfUse, group, roundTrip) \
    respelled({PvDbVar::name, u"" #field, u"" #name, kCapitals<u"" #name>, kCapitals<u"" #name>, PvDbVarKind::kind, \
               isReadOnly, PvDbVarRule::rule, PvDbVarDxfUse::dxfUse, group, PvDbVarRoundTrip::roundTrip}),
#define PV_HEADER_VAR(name, ...) PV_ROW(false, name, name, __VA_ARGS__)
#define PV_READ_ONLY_VAR(name, ...) PV_ROW(true, name, name, __VA_ARGS__)
#define PV_DIM_VAR(...) PV_ROW(false, __VA_ARGS__)

constexpr PvDbVarInfo kVars[] = {PV_DB_HEADER_VARS(PV_HEADER_VAR, PV_READ_ONLY_VAR) PV_DB_DIM_VARS(PV_DIM_VAR)};

constexpr auto kFirstDimVar = static_cast<std::size_t>(PvDbVar::Dimadec);
constexpr int kLastDimVarGroup = 372;

/// Dimensions look their overrides up by group, so this is a direct index.
constexpr auto kDimVarsByGroup = [] {
    std::array<const PvDbVarInfo*, kLastDimVarGroup + 1> vars{};
    for (const PvDbVarInfo& info : std::span(kVars).subspan(kFirstDimVar))
        vars.at(info.dxfGroup) = &info;
    return vars;
}();

template <PvStringView PvDbVarInfo::*key>
const PvDbVarInfo* findBy(PvStringView text)
{
    static const auto index = [] {
        std::unordered_map<PvStringView, const PvDbVarInfo*, PvNoCaseHash, PvNoCaseEqual> vars;
        for (const PvDbVarInfo& info : kVars)
            vars.emplace(info.*key, &info);
        return vars;
    }();
    const auto found = index.find(text);
    return found != index.end() ? found->second : nullptr;
}

} // namespace

void PvDbVarInfo::validate(const PvDbVarValue& value, PvDbDatabase* database) const
{
    rule.validate(title, value.convertedTo(kind), database);
}

const PvDbVarInfo& pvVarInfo(PvDbVar var)
{
    return kVars[static_cast<std::size_t>(var)];
}

std::span<const PvDbVarInfo> pvAllVars()
{
    return kVars;
}

std::span<const PvDbVarInfo> pvHeaderVars()
{
    return pvAllVars().first(kFirstDimVar);
}

std::span<const PvDbVarInfo> pvDimVars()
{
    return pvAllVars().subspan(kFirstDimVar);
}

const PvDbVarInfo* pvFindVar(PvStringView name)
{
    return findBy<&PvDbVarInfo::name>(name);
}

const PvDbVarInfo* pvFindVarByFileKey(PvStringView key)
{
    return findBy<&PvDbVarInfo::fileKey>(key);
}

const PvDbVarInfo* pvFindDimVar(int group)
{
    return group >= 0 && group <= kLastDimVarGroup ? kDimVarsByGroup[group] : nullptr;
}
