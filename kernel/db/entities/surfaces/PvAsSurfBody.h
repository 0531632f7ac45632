/// A body that also carries the analytic kind of its surface and, from DWG, an exact NURBS surface with trimming
/// loops in its parameter space, which it draws in place of its model.
#pragma once

#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/surfaces/PvAsSurface.h"
#include "kernel/geometry/splines/PvGeNurbCurve2d.h"
#include "kernel/geometry/splines/PvGeNurbSurface.h"

class PvAsSurfBody : public PvDbBody
{
    PV_DECLARE_CLASS(PvAsSurfBody, PvDbBody);

    struct TrimCurve {
        std::int16_t tag = 0;
        PvGeNurbCurve2d curve;
    };
    using TrimLoop = PvArray<TrimCurve>;

    /// The points of each trim curve that a drawing evaluates on the surface.
    static constexpr int kTrimSamples = 40;

    static constexpr std::int32_t kTypeCode = 13;
    std::int32_t asTypeCode() const { return kTypeCode; }
    /// Null when the body has none.
    const PvAsSurface* surfaceKind() const { return checked(m_kind).get(); }
    std::int16_t formatVersion() const { return checked(m_formatVersion); }
    double getValue40() const { return checked(m_value40); }
    std::int16_t getValue71() const { return checked(m_value71); }
    std::int16_t getValue72() const { return checked(m_value72); }
    /// Null when the body has no NURBS data.
    const PvGeNurbSurface* nurbs() const { return checked(m_hasNurbs) ? &m_surface : nullptr; }
    /// Empty when the body has no NURBS data.
    std::span<const TrimLoop> trimLoops() const
    {
        return checked(m_hasNurbs) ? std::span(m_loops) : std::span<const TrimLoop>();
    }

    void setSurfaceKind(std::unique_ptr<PvAsSurface> kind);
    /// Drawn in place of the model from then on.
    void setNurbs(PvGeNurbSurface surface, PvArray<TrimLoop> loops);

    /// Files before the 2000 format, and data of another format version, are kept as a proxy.
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    /// The NURBS data is not in DXF.
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    /// A DXF file takes the body as a proxy entity that keeps its 2013 data, under its own handle and owner, unless
    /// its model has no face. Filers in memory take the body itself.
    void dxfOut(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    /// Files of the 2000 to 2007 formats keep the body as it is, and those up to R12 as they keep bodies; any other
    /// gets a proxy entity that keeps the body's data as the 2013 format files them.
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    void clearSurfaceData();
    void readNurbsDwg(PvDbDwgFiler& filer);
    void writeNurbsDwg(PvDbDwgFiler& filer) const;
    void readTrimLoopsDwg(PvDbDwgFiler& filer);
    void writeTrimLoopsDwg(PvDbDwgFiler& filer) const;
    void writeDxfProxy(PvDbDxfFiler& filer) const;

    std::unique_ptr<PvAsSurface> m_kind;
    std::int16_t m_formatVersion = 1;
    double m_value40 = 0.0;
    std::int16_t m_value71 = 0;
    std::int16_t m_value72 = 0;
    bool m_hasNurbs = false;
    std::int16_t m_nurbsWord1 = 0;
    std::int16_t m_nurbsWord2 = 0;
    PvGeNurbSurface m_surface;
    std::int16_t m_trimWord = 0;
    double m_trimValue = 0.0;
    PvArray<TrimLoop> m_loops;
};
