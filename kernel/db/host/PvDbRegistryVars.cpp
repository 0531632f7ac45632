#include "kernel/db/host/PvDbRegistryVars.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/db/variables/PvDbVarRule.h"
#include "kernel/db/variables/PvDbVarValue.h"

#include <array>
#include <unordered_map>

namespace {

using Rule = PvDbVarRule;

/// A value of the host's type, read from the item as access by name gives it, and checked.
template <class Type>
Type checkedValue(std::u16string_view name, const Rule& rule, const PvResBuf& item)
{
    if constexpr (std::is_same_v<Type, bool>) {
        // A switch refuses only a bool that holds another byte than 0 or 1; a 16-bit integer reads as on or off.
        const bool value = item.getBool();
        if (item.type() == PvDxfCode::Type::Bool && item.getInteger() != 0 && item.getInteger() != 1)
            throw PvError_InvalidSysvarValue(name, 0, 1);
        return value;
    } else if constexpr (std::is_same_v<Type, PvString>) {
        return item.getString();
    } else {
        Type value{};
        if constexpr (std::is_same_v<Type, std::int8_t>)
            value = item.getInt8();
        else if constexpr (std::is_same_v<Type, std::int32_t>)
            value = item.getInt32();
        else if constexpr (std::is_same_v<Type, double>)
            value = item.getDouble();
        else // 16-bit integers, and lineweights, which come as 16 bits with their sign.
            value = static_cast<Type>(item.getInt16());
        rule.validate(name, PvDbVarValue(value));
        return value;
    }
}

/// The application's events around the change of one variable.
struct Announcement {
    PvDbDatabase& database;
    PvString name;

    void willChange() const { pvSystemEvents().fire(&PvEditorReactor::sysVarWillChange, database, PvStringView(name)); }
    void changed() const { pvSystemEvents().fire(&PvEditorReactor::sysVarChanged, database, PvStringView(name)); }
};

struct HostVar {
    std::u16string_view name;
    /// Checks the item, then announces the store.
    void (*set)(PvDbHostVariables& host, const PvResBuf& item, const Announcement& announcement);
};

// clang-format off
#define PV_HOST_VAR(name, Type, initial, rule) \
    {u"" #name, [](PvDbHostVariables& host, const PvResBuf& item, const Announcement& announcement) { \
        Type value = checkedValue<Type>(u"" #name, Rule::rule, item); \
        announcement.willChange(); \
        host.set##name(std::move(value)); \
        announcement.changed(); \
    }},
constexpr HostVar kHostVars[] = {PV_DB_HOST_VARS(PV_HOST_VAR)};
#undef PV_HOST_VAR
// clang-format on

constexpr std::array<std::u16string_view, 5> kUserStrings = {u"USERS1", u"USERS2", u"USERS3", u"USERS4", u"USERS5"};
constexpr std::u16string_view kBindType = u"BINDTYPE";
constexpr Rule kBindTypeRule = Rule::range(0, 1);

const HostVar* findHostVar(PvStringView name)
{
    static const auto index = [] {
        std::unordered_map<PvStringView, const HostVar*, PvNoCaseHash, PvNoCaseEqual> vars;
        for (const HostVar& var : kHostVars)
            vars.emplace(var.name, &var);
        return vars;
    }();
    const auto found = index.find(name);
    return found != index.end() ? found->second : nullptr;
}

std::optional<std::size_t> userStringIndex(PvStringView name)
{
    for (std::size_t i = 0; i < kUserStrings.size(); ++i) {
        if (PvNoCaseEqual()(name, kUserStrings[i]))
            return i;
    }
    return std::nullopt;
}

/// Begins the database's undo record of a value that it keeps beside the header; null when no undo is recorded.
PvDbDwgFiler* beginUndo(PvDbDatabase& database, int code)
{
    database.checkWriteAccess(false);
    return database.beginPartialUndo(PvDbDatabase::classDescriptor(), code);
}

void setUserString(PvDbDatabase& database, std::size_t index, const PvResBuf& item)
{
    PvString& stored = database.header().stored().userStrings[index];
    const Announcement announcement{database, PvString(u"*") + kUserStrings[index]};
    if (PvDbDwgFiler* filer =
            beginUndo(database, static_cast<int>(PvDbDatabaseUndoCode::FirstUserString) + static_cast<int>(index)))
        filer->writeString(stored);
    announcement.willChange();
    stored = item.getString();
    announcement.changed();
}

void setBindType(PvDbDatabase& database, const PvResBuf& item)
{
    const std::int16_t value = item.getInt16();
    kBindTypeRule.validate(kBindType, PvDbVarValue(value));
    std::int16_t& stored = database.header().stored().bindType;
    if (PvDbDwgFiler* filer = beginUndo(database, static_cast<int>(PvDbDatabaseUndoCode::BindType)))
        filer->writeInt16(stored);
    const Announcement announcement{database, PvString(kBindType)};
    announcement.willChange();
    stored = value;
    announcement.changed();
}

} // namespace

bool pvDbIsRegistryVar(PvStringView name)
{
    return findHostVar(name) || userStringIndex(name) || PvNoCaseEqual()(name, kBindType);
}

void pvDbSetRegistryVar(PvDbDatabase* database, PvStringView name, const PvResBuf& item)
{
    if (!pvDbIsRegistryVar(name))
        throw PvError(PvResult::InvalidInput);
    if (!database)
        return;
    if (const HostVar* var = findHostVar(name)) {
        if (PvDbHostAppServices* host = database->appServices()) {
            var->set(*host, item, Announcement{*database, PvString(var->name).upper()});
        }
    } else if (const std::optional<std::size_t> index = userStringIndex(name)) {
        setUserString(*database, *index, item);
    } else {
        setBindType(*database, item);
    }
}
