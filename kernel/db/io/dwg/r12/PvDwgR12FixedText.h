/// The text fields of R12 records, which have a fixed width in bytes.
#pragma once

#include "kernel/runtime/PvString.h"

#include <string_view>

class PvDbDwgFiler;

/// Writes exactly `width` bytes: the text's first ones, then zeros. A text longer than the field is cut to fit, and
/// the host of the filer's database is warned "String too long" with the description of the field.
void pvDwgWriteFixedText(PvDbDwgFiler& filer, std::string_view text, std::size_t width, PvStringView description);
