/// The application-information record of 2004 and later DWG files ("AcDb:AppInfo"): which program last saved the
/// drawing, in words and as product XML.
#pragma once

#include "kernel/runtime/PvString.h"

#include <array>
#include <cstdint>

class PvStreamBuf;

/// Each text is stored after a 16-byte field of its own.
struct PvDwgAppInfo {
    using Field = std::array<std::uint8_t, 16>;

    std::uint32_t recordVersion = 0;
    PvString listName;
    std::uint32_t entryVersion = 0;
    Field versionField{};
    PvString versionText;
    Field commentField{};
    PvString comment;
    Field productField{};
    PvString productXml;
};

/// The version whose bytes, least significant first, make the version text of the default record.
inline constexpr std::uint32_t kDwgAppInfoDefaultVersion = 0x0903;

/// The record that a paged file starts from before its own is read, naming this system as the one that saved it.
PvDwgAppInfo pvDwgDefaultAppInfo(std::uint32_t version = kDwgAppInfoDefaultVersion);

/// Writes the record in the layout of the section. Every text is UTF-16 after a 16-bit count of its units,
/// which takes in the terminating zero.
void pvDwgWriteAppInfo(PvStreamBuf& stream, const PvDwgAppInfo& info);
