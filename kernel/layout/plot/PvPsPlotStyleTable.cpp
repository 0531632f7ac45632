#include "kernel/layout/plot/PvPsPlotStyleTable.h"

const PvPsPlotStyle* PvPsPlotStyleTable::findPlotStyle(const PvString& name) const
{
    const auto found = m_indexByName.find(name);
    return found == m_indexByName.end() ? nullptr : &m_styles[found->second];
}

void PvPsPlotStyleTable::appendPlotStyle(PvPsPlotStyle style)
{
    m_indexByName.emplace(style.localizedName, m_styles.size());
    m_styles.push_back(std::move(style));
}

void PvPsPlotStyleTable::createPlotStyle(PvString name)
{
    if (name.isEmpty())
        name = pvFormat(u"Style %d", static_cast<int>(m_styles.size()));
    appendPlotStyle({name, name});
}

void PvPsPlotStyleTable::removePlotStyle(const PvString& name)
{
    const PvPsPlotStyle* style = findPlotStyle(name);
    if (!style)
        pvThrowError(PvResult::InvalidInput);
    m_styles.removeAt(style - m_styles.data());
    setStyles(std::move(m_styles));
}

void PvPsPlotStyleTable::mapAciStyles(std::span<const PvString> names)
{
    PvArray<PvPsPlotStyle> mapped;
    for (const PvString& name : names) {
        // An empty name is a colour that the file left out, not the name of a style.
        const PvPsPlotStyle* style = name.isEmpty() ? nullptr : findPlotStyle(name);
        if (!style)
            return;
        mapped.push_back(*style);
    }
    if (!mapped.empty())
        setStyles(std::move(mapped));
}

void PvPsPlotStyleTable::setStyles(PvArray<PvPsPlotStyle> styles)
{
    m_styles.clear();
    m_indexByName.clear();
    for (PvPsPlotStyle& style : styles)
        appendPlotStyle(std::move(style));
}
