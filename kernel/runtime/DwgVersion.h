/// The versions of the drawing formats, DWG and DXF alike, oldest first.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// Files store these numbers, in class records and proxies. Comments give the text that a file starts with.
enum class DwgVersion : std::int16_t {
    R1 = 0,         // AC1.2, AC1.40, AC1.50
    R2_10 = 5,      // AC2.10
    R2_21 = 6,      // AC2.21
    R2_22 = 7,      // AC2.22
    R2_4 = 8,       // AC1001
    R2_5 = 9,       // AC1002
    R2_6 = 10,      // AC1003
    R9 = 11,        // AC1004
    R10Beta = 12,   // AC1005
    R10 = 13,       // AC1006
    R11Beta1 = 14,  // AC1007
    R11Beta2 = 15,  // AC1008
    R12 = 16,       // AC1009, which R11 writes too
    R13Beta1 = 17,  // AC1010
    R13Beta2 = 18,  // AC1011
    R13 = 19,       // AC1012
    R14Beta = 20,   // AC1013
    R14 = 21,       // AC1014
    R2000Beta = 22, // AC1500
    R2000 = 23,     // AC1015
    R2004Beta = 24,
    R2004 = 25,     // AC1018, AC402b
    R2007Beta = 26, // AC701a
    R2007 = 27,     // AC1021
    R2010Beta = 28,
    R2010 = 29, // AC1024
    R2013Beta = 30,
    R2013 = 31, // AC1027
    Current = R2013,
};

/// The version that a text such as "AC1015" names exactly, if it names one.
std::optional<DwgVersion> pvDwgVersionFromName(std::string_view name);

/// The text of a version; empty for one that no file starts with.
std::string_view pvDwgVersionName(DwgVersion version);
