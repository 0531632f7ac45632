/// The small picture of a drawing that its file keeps for browsers of files, as `database.feature<PvDbPreviewImage>()`.
#pragma once

#include "kernel/runtime/PvArray.h"

/// DXF files keep a bitmap only; DWG files may add a metafile, a PNG picture and a header of their own. Each part is
/// kept as the file has it, and is empty when the file has none.
struct PvDbPreviewImage {
    PvBinaryData header;
    /// A device-independent bitmap without its file header.
    PvBinaryData bitmap;
    PvBinaryData metafile;
    PvBinaryData png;
};
