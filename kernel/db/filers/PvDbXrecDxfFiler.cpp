#include "kernel/db/filers/PvDbXrecDxfFiler.h"

#include <algorithm>

PvDbXrecDxfFiler::PvDbXrecDxfFiler(PvDbXrecord& xrecord, PvDbDatabase* database)
    : PvBagFiler(kCopyFiler, database, xrecord.resBufChain()), m_xrecord(&xrecord),
      m_cutTexts(xrecord.cutTexts().begin(), xrecord.cutTexts().end())
{
    ignoreBoundaries();
    // The texts of one record come from one file, in one encoding.
    if (!m_cutTexts.empty())
        setSaysTextIsUtf8(m_cutTexts.front().isUtf8);
}

void PvDbXrecDxfFiler::appendItem(PvResBufPtr item)
{
    m_xrecord->appendResBufChain(item);
}

void PvDbXrecDxfFiler::loadGroups(std::uint64_t position, PvDxfGroupList& groups)
{
    const std::size_t first = groups.size();
    PvBagFiler::loadGroups(position, groups);
    if (m_cutTexts.empty())
        return;
    for (std::size_t i = first; i < groups.size(); ++i) {
        PvDxfGroup& group = groups[i];
        const std::size_t index = group.end - 1;
        const auto cut = std::ranges::lower_bound(m_cutTexts, index, {}, &PvDbXrecord::CutText::index);
        if (group.item && cut != m_cutTexts.end() && cut->index == index) {
            group.bytes = cut->bytes;
            group.form = cut->form;
        }
    }
}
