/// The extended data of R12 and older DWG entities, where applications and layers are given by their record numbers.
#pragma once

#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <functional>

/// Names the record of a table by its number in the file; throws InvalidIndex for a number that the table lacks.
using PvDwgR12RecordName = std::function<PvString(std::int16_t number)>;

/// The items of the raw extended data as a chain, each application's led by a 1001 item with its name. Layers (1003)
/// come as their names. A group code that extended data cannot hold, or an item cut short, throws
/// ObjectImproperlyRead.
PvResBufPtr pvDwgR12XDataChain(const PvBinaryData& bytes, PvCodePageIndex codePage, const PvDwgR12RecordName& appName,
                               const PvDwgR12RecordName& layerName);
