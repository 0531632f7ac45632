/// Reads the preview image of a DWG file, which R13 and every later version keep at an address of the file header.
#pragma once

#include "kernel/db/io/PvDbPreviewImage.h"

class PvStreamBuf;

/// The parts that the file lists, each at its own address. A preview never fails a load: damage leaves it empty.
PvDbPreviewImage pvDwgReadPreview(PvStreamBuf& file, std::uint64_t address);
