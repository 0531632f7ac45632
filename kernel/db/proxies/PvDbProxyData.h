/// What a proxy keeps of a record whose class this system cannot read: the bits behind the common fields.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/runtime/PvArray.h"

class PvRxClass;

struct PvDbProxyData {
    /// The class that the proxy stands for; null when the file named none.
    const PvRxClass* originalClass = nullptr;
    /// The fields' data and texts as they are in the file, and the references that follow them, in their order.
    PvBinaryData data;
    std::uint64_t dataBits = 0;
    PvBinaryData text;
    std::uint64_t textBits = 0;
    PvArray<PvDbObjectId> references;

    /// Takes in what the filer has left, if it is a file's record.
    void readRemainder(PvDbDwgFiler& filer);
};
