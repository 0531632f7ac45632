/// The DXF filer over an xrecord, in which objects keep the fields that a file version has no place for.
#pragma once

#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/objects/PvDbXrecord.h"

#include <vector>

/// Reads the items that the xrecord had when the filer was made, as one flat list that `groups()` walks to its end.
/// Writing appends to the xrecord, which must be open for write.
class PvDbXrecDxfFiler : public PvBagFiler
{
public:
    PvDbXrecDxfFiler(PvDbXrecord& xrecord, PvDbDatabase* database);

    void writeXDataStart() override {}

private:
    void appendItem(PvResBufPtr item) override;
    void loadGroups(std::uint64_t position, PvDxfGroupList& groups) override;

    PvSmartPtr<PvDbXrecord> m_xrecord;
    /// The texts that the file cut within a character or an escape, as the xrecord had them when the filer was made:
    /// their groups carry the file's bytes, so that the pieces of one text join by them.
    std::vector<PvDbXrecord::CutText> m_cutTexts;
};
