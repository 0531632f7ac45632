#include "kernel/runtime/DwgVersion.h"

namespace {

struct VersionName {
    std::string_view name;
    DwgVersion version;
};

/// Where a version has several names, its usual one comes first.
constexpr VersionName kNames[] = {
    {"AC1.50", DwgVersion::R1},        {"AC1.40", DwgVersion::R1},       {"AC1.2", DwgVersion::R1},
    {"AC2.10", DwgVersion::R2_10},     {"AC2.21", DwgVersion::R2_21},    {"AC2.22", DwgVersion::R2_22},
    {"AC1001", DwgVersion::R2_4},      {"AC1002", DwgVersion::R2_5},     {"AC1003", DwgVersion::R2_6},
    {"AC1004", DwgVersion::R9},        {"AC1005", DwgVersion::R10Beta},  {"AC1006", DwgVersion::R10},
    {"AC1007", DwgVersion::R11Beta1},  {"AC1008", DwgVersion::R11Beta2}, {"AC1009", DwgVersion::R12},
    {"AC1010", DwgVersion::R13Beta1},  {"AC1011", DwgVersion::R13Beta2}, {"AC1012", DwgVersion::R13},
    {"AC1013", DwgVersion::R14Beta},   {"AC1014", DwgVersion::R14},      {"AC1500", DwgVersion::R2000Beta},
    {"AC1015", DwgVersion::R2000},     {"AC1018", DwgVersion::R2004},    {"AC402b", DwgVersion::R2004},
    {"AC701a", DwgVersion::R2007Beta}, {"AC1021", DwgVersion::R2007},    {"AC1024", DwgVersion::R2010},
    {"AC1027", DwgVersion::R2013},
};

} // namespace

std::optional<DwgVersion> pvDwgVersionFromName(std::string_view name)
{
    for (const VersionName& entry : kNames) {
        if (entry.name == name)
            return entry.version;
    }
    return std::nullopt;
}

std::string_view pvDwgVersionName(DwgVersion version)
{
    for (const VersionName& entry : kNames) {
        if (entry.version == version)
            return entry.name;
    }
    return {};
}
