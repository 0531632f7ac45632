/// The DXF filer over an xrecord, in which objects keep the fields that a file version has no place for.
#pragma once

#include "kernel/db/filers/PvBagFiler.h"

class PvDbXrecord;

/// Reads the items that the xrecord had when the filer was made, as one flat list that `groups()` walks to its end.
/// Writing appends to the xrecord, which must be open for write.
class PvDbXrecDxfFiler : public PvBagFiler
{
public:
    PvDbXrecDxfFiler(PvDbXrecord& xrecord, PvDbDatabase* database);

    void writeXDataStart() override {}

private:
    void appendItem(PvResBufPtr item) override;

    PvSmartPtr<PvDbXrecord> m_xrecord;
};
