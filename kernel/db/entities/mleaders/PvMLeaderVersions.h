/// The formats that changed the records of multileaders, their styles and their contexts.
#pragma once

#include "kernel/runtime/DwgVersion.h"

/// The 2010 format added the attachment direction and the top and bottom attachments, each line's own values and
/// each root's attachment direction; it dropped the multileader's list of arrowhead overrides, and files a context
/// in DXF without its "CONTEXT_DATA{" and "}".
constexpr bool pvMLeaderFiles2010Fields(DwgVersion version)
{
    return version > DwgVersion::R2007;
}

/// The 2013 format added the extension of leaders to the text, the style's flag 298.
constexpr bool pvMLeaderFiles2013Fields(DwgVersion version)
{
    return version > DwgVersion::R2010;
}
