#include "kernel/db/proxies/PvDbProxyData.h"

#include "kernel/db/io/dwg/PvDwgFileSplitStream.h"

void PvDbProxyData::readRemainder(PvDbDwgFiler& filer)
{
    auto* record = dynamic_cast<PvDwgFileSplitStream*>(&filer);
    if (!record)
        return;
    PvDwgFileSplitStream::Remainder remainder = record->readRemainder();
    data = std::move(remainder.data.bytes);
    dataBits = remainder.data.bitLength;
    text = std::move(remainder.text.bytes);
    textBits = remainder.text.bitLength;
    references = std::move(remainder.references);
}
