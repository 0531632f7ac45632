#include "kernel/db/filers/PvDbXrecDxfFiler.h"

#include "kernel/db/objects/PvDbXrecord.h"

PvDbXrecDxfFiler::PvDbXrecDxfFiler(PvDbXrecord& xrecord, PvDbDatabase* database)
    : PvBagFiler(kCopyFiler, database, xrecord.resBufChain()), m_xrecord(&xrecord)
{
    ignoreBoundaries();
}

void PvDbXrecDxfFiler::appendItem(PvResBufPtr item)
{
    m_xrecord->appendResBufChain(item);
}
