/// What the fuzz targets that read solid models share: the read that tells a refused model from a fault.
#pragma once

#include "kernel/modeler/acis/AcisError.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/runtime/PvError.h"

#include <span>

namespace fuzz {

/// Whether the model reads; a model refused as malformed is a correct answer, anything else escapes to the fuzzer.
inline bool readsInto(ACIS::File& file, std::span<const std::uint8_t> data)
{
    try {
        file.read(data);
        return true;
    } catch (const ACIS::ABException&) {
    } catch (const PvError&) {
    }
    return false;
}

} // namespace fuzz
