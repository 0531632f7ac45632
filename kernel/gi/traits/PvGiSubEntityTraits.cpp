#include "kernel/gi/traits/PvGiSubEntityTraits.h"

void PvGiSubEntityTraits::setTraitsData(const PvGiSubEntityTraitsData& data)
{
    setTrueColor(data.color);
    setFillType(data.fillType);
    setLayer(data.layer);
    setLineType(data.lineType);
    setLineTypeScale(data.lineTypeScale);
    setLineWeight(data.lineWeight);
    setPlotStyleName(data.plotStyleNameType, data.plotStyleNameId);
    setMaterial(data.material);
    setThickness(data.thickness);
    setMapper(data.mapper ? &*data.mapper : nullptr);
    setVisualStyle(data.visualStyle);
    setTransparency(data.transparency);
    setDrawFlags(data.drawFlags);
    setSelectionGeom(data.selectionGeom);
    setShadowFlags(data.shadowFlags);
    setSectionable(data.sectionable);
    setSelectionFlags(data.selectionFlags);
}

void PvGiSubEntityTraits::resetTraitsData(const PvGiSubEntityTraitsData& data)
{
    m_data = data;
    onTraitsChanged(PvGiTrait::All);
}

PvGiRenderModeFlags PvGiSubEntityTraits::renderModeFlags() const
{
    return {PvGiRenderModeFlag::Optimized2d, PvGiRenderModeFlag::Shaded};
}

void PvGiSubEntityTraits::setColor(std::uint16_t index)
{
    if (m_data.color.isByColor() || color() != index)
        setTrueColor(PvCmEntityColor::fromIndex(index));
}

void PvGiSubEntityTraits::setFillPlane(const PvGeVector3d* normal)
{
    change(m_fillPlane, normal ? std::optional(*normal) : std::nullopt, PvGiTrait::Fill);
}

void PvGiSubEntityTraits::setPlotStyleName(PvGiPlotStyleNameType type, PvDbStub* id)
{
    if (type == m_data.plotStyleNameType && id == m_data.plotStyleNameId)
        return;
    m_data.plotStyleNameType = type;
    m_data.plotStyleNameId = id;
    onTraitsChanged(PvGiTrait::PlotStyle);
}

void PvGiSubEntityTraits::setMapper(const PvGiMapper* mapper)
{
    if (mapper || m_data.mapper)
        change(m_data.mapper, mapper ? std::optional(*mapper) : std::nullopt, PvGiTrait::Mapper);
}

void PvGiSubEntityTraits::setDrawFlags(PvGiDrawFlags flags)
{
    // These two tell the graphics system about the drawable; they do not alter how its geometry looks.
    constexpr PvGiDrawFlags kSilent{PvGiDrawFlag::BackgroundFill, PvGiDrawFlag::ClippedOut};

    const PvGiDrawFlags changed = m_data.drawFlags ^ flags;
    m_data.drawFlags = flags;
    if (changed.without(kSilent).any())
        onTraitsChanged(PvGiTrait::DrawFlags);
}

void PvGiSubEntityTraits::setDrawFlag(PvGiDrawFlag flag, bool on)
{
    setDrawFlags(drawFlags().set(flag, on));
}

PvGiTraitsScope::~PvGiTraitsScope()
{
    m_traits.setTraitsData(m_saved.traitsData());
    m_traits.setFillPlane(m_saved.fillPlane());
    m_traits.setSecondaryTrueColor(m_saved.secondaryTrueColor());
}
