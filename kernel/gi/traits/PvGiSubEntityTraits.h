/// The traits that a drawable sets for the geometry it emits next.
#pragma once

#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/traits/PvGiDrawableTraits.h"
#include "kernel/gi/traits/PvGiSubEntityTraitsData.h"

/// Holds the values as they were set, ByLayer and ByBlock included. Setting a trait to the value it has costs one
/// comparison; a derived class hears of real changes through onTraitsChanged.
class PvGiSubEntityTraits : public PvGiDrawableTraits
{
public:
    PvGiSubEntityTraits() = default;
    explicit PvGiSubEntityTraits(const PvGiSubEntityTraitsData& data) : m_data(data) {}

    PvGiSubEntityTraits* asSubEntityTraits() final { return this; }

    const PvGiSubEntityTraitsData& traitsData() const { return m_data; }
    /// Sets every trait, as its setter would.
    void setTraitsData(const PvGiSubEntityTraitsData& data);
    /// Replaces the record at once, and counts every trait as changed.
    void resetTraitsData(const PvGiSubEntityTraitsData& data = {});

    std::uint16_t color() const { return static_cast<std::uint16_t>(m_data.color.colorIndex()); }
    PvCmEntityColor trueColor() const { return m_data.color; }
    PvCmEntityColor secondaryTrueColor() const { return m_secondaryColor; }
    PvDbStub* layer() const { return m_data.layer; }
    PvDbStub* lineType() const { return m_data.lineType; }
    double lineTypeScale() const { return m_data.lineTypeScale; }
    PvLineWeight lineWeight() const { return m_data.lineWeight; }
    PvGiFillType fillType() const { return m_data.fillType; }
    /// The normal of the plane that must face the viewer for a fill to show in a 2D view; null for no such condition.
    const PvGeVector3d* fillPlane() const { return m_fillPlane ? &*m_fillPlane : nullptr; }
    double thickness() const { return m_data.thickness; }
    PvGiPlotStyleNameType plotStyleNameType() const { return m_data.plotStyleNameType; }
    PvDbStub* plotStyleNameId() const { return m_data.plotStyleNameId; }
    PvDbStub* material() const { return m_data.material; }
    const PvGiMapper* mapper() const { return m_data.mapper ? &*m_data.mapper : nullptr; }
    PvDbStub* visualStyle() const { return m_data.visualStyle; }
    PvCmTransparency transparency() const { return m_data.transparency; }
    PvGiDrawFlags drawFlags() const { return m_data.drawFlags; }
    std::uint32_t shadowFlags() const { return m_data.shadowFlags; }
    std::uint8_t selectionFlags() const { return m_data.selectionFlags; }
    bool selectionGeom() const { return m_data.selectionGeom; }
    bool sectionable() const { return m_data.sectionable; }
    virtual PvGiRenderModeFlags renderModeFlags() const;

    void setColor(std::uint16_t index);
    void setTrueColor(PvCmEntityColor color) { change(m_data.color, color, PvGiTrait::Color); }
    void setSecondaryTrueColor(PvCmEntityColor color) { m_secondaryColor = color; }
    void setLayer(PvDbStub* id) { change(m_data.layer, id, PvGiTrait::Layer); }
    void setLineType(PvDbStub* id) { change(m_data.lineType, id, PvGiTrait::LineType); }
    void setLineTypeScale(double scale) { change(m_data.lineTypeScale, scale, PvGiTrait::LineTypeScale); }
    void setLineWeight(PvLineWeight weight) { change(m_data.lineWeight, weight, PvGiTrait::LineWeight); }
    virtual void setFillType(PvGiFillType type) { change(m_data.fillType, type, PvGiTrait::Fill); }
    void setFillPlane(const PvGeVector3d* normal);
    void setThickness(double thickness) { change(m_data.thickness, thickness, PvGiTrait::Thickness); }
    void setPlotStyleName(PvGiPlotStyleNameType type, PvDbStub* id = nullptr);
    void setMaterial(PvDbStub* id) { change(m_data.material, id, PvGiTrait::Material); }
    void setMapper(const PvGiMapper* mapper);
    void setVisualStyle(PvDbStub* id) { change(m_data.visualStyle, id, PvGiTrait::VisualStyle); }
    void setTransparency(PvCmTransparency value) { change(m_data.transparency, value, PvGiTrait::Transparency); }
    void setDrawFlags(PvGiDrawFlags flags);
    void setDrawFlag(PvGiDrawFlag flag, bool on = true);
    void setShadowFlags(std::uint32_t flags) { change(m_data.shadowFlags, flags, PvGiTrait::ShadowFlags); }
    void setSelectionFlags(std::uint8_t flags) { change(m_data.selectionFlags, flags, PvGiTrait::SelectionFlags); }
    void setSelectionGeom(bool on) { change(m_data.selectionGeom, on, PvGiTrait::SelectionGeom); }
    void setSectionable(bool on) { change(m_data.sectionable, on, PvGiTrait::Sectionable); }
    /// Only a vectorizer keeps markers.
    virtual void setSelectionMarker(PvGiMarker) {}

protected:
    /// Called after the new values are stored.
    virtual void onTraitsChanged(PvGiTraitFlags) {}

private:
    template <class Value>
    void change(Value& field, Value value, PvGiTrait trait)
    {
        if (field == value)
            return;
        field = value;
        onTraitsChanged(trait);
    }

    PvGiSubEntityTraitsData m_data;
    std::optional<PvGeVector3d> m_fillPlane;
    /// The foreground rather than true black, so that a fill that nothing coloured stays seen on a black background.
    PvCmEntityColor m_secondaryColor = PvCmEntityColor::foreground();
};

/// Puts the traits back, when it ends, as they were when it began.
class [[nodiscard]] PvGiTraitsScope
{
public:
    explicit PvGiTraitsScope(PvGiSubEntityTraits& traits) : m_traits(traits), m_saved(traits) {}
    PvGiTraitsScope(const PvGiTraitsScope&) = delete;
    PvGiTraitsScope& operator=(const PvGiTraitsScope&) = delete;
    ~PvGiTraitsScope();

private:
    PvGiSubEntityTraits& m_traits;
    const PvGiSubEntityTraits m_saved;
};

/// Gives the traits another value of one of them while it lives, and then the one they had.
template <class Value, Value (PvGiSubEntityTraits::*kGet)() const, void (PvGiSubEntityTraits::*kSet)(Value)>
class [[nodiscard]] PvGiTraitScope
{
public:
    PvGiTraitScope(PvGiSubEntityTraits& traits, Value value) : m_traits(traits), m_saved((traits.*kGet)())
    {
        (traits.*kSet)(value);
    }
    PvGiTraitScope(const PvGiTraitScope&) = delete;
    PvGiTraitScope& operator=(const PvGiTraitScope&) = delete;
    ~PvGiTraitScope() { (m_traits.*kSet)(m_saved); }

private:
    PvGiSubEntityTraits& m_traits;
    const Value m_saved;
};

using PvGiDrawFlagsScope =
    PvGiTraitScope<PvGiDrawFlags, &PvGiSubEntityTraits::drawFlags, &PvGiSubEntityTraits::setDrawFlags>;
