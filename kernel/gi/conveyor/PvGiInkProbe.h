/// Tells whether a drawable draws anything at all, as a picture would show it.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"

/// A drawable draws something when a primitive of any kind leaves its world draw or, where that is not all it needs,
/// its viewport draw, or when it declares a box: an endless line and a raster image count; a text that takes no room,
/// being without characters, of blanks alone with no line along them, or of characters that its fonts lack and
/// cannot mark, does not. It is drawn first as it is to be measured, which leaves nothing behind that a later draw
/// would use (a hatch draws its loops, not the fill that it keeps for its deviation), and only when that shows nothing
/// as it is to be shown: a solid without edges, a torus, draws its isolines. What is invisible of itself draws
/// nothing; what lies on a layer that is off or frozen counts, since the layer may be switched on. Drawing stops at
/// the first primitive.
class PvGiInkProbe : public PvGiBaseVectorizer
{
public:
    PvGiInkProbe();

    /// Throws what the drawable throws as it draws.
    bool drawsAnything(const PvGiDrawable& drawable);

    PvGiRegenType regenType() const override { return m_regenType; }
    bool regenAbort() const override { return m_ink.found || PvGiBaseVectorizer::regenAbort(); }
    void setExtents(const PvGeExtents3d& extents) override { m_ink.found |= extents.isValidExtents(); }

private:
    /// Notes that a primitive arrived, whatever it is, but for a text that shows nothing.
    struct Ink final : PvGiConveyorGeometry {
        explicit Ink(PvGiInkProbe& probe) : probe(probe) {}

        PvGiInkProbe& probe;
        bool found = false;

        bool showsInk(const PvGiText& text) const;

        void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d*, const PvGeVector3d*,
                          PvGiMarker) override
        {
            found |= !points.empty();
        }
        void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d*, const PvGeVector3d*) override
        {
            found |= !points.empty();
        }
        void plineProc(const PvGiPolyline&, const PvGeMatrix3d*, std::size_t, std::size_t) override { found = true; }
        void xlineProc(const PvGePoint3d&, const PvGeVector3d&) override { found = true; }
        void rayProc(const PvGePoint3d&, const PvGeVector3d&) override { found = true; }
        void circleProc(const PvGePoint3d&, double, const PvGeVector3d&, const PvGeVector3d*) override { found = true; }
        void circleProc(const PvGePoint3d&, const PvGePoint3d&, const PvGePoint3d&, const PvGeVector3d*) override
        {
            found = true;
        }
        void circularArcProc(const PvGePoint3d&, double, const PvGeVector3d&, const PvGeVector3d&, double, PvGiArcType,
                             const PvGeVector3d*) override
        {
            found = true;
        }
        void circularArcProc(const PvGePoint3d&, const PvGePoint3d&, const PvGePoint3d&, PvGiArcType,
                             const PvGeVector3d*) override
        {
            found = true;
        }
        void ellipArcProc(const PvGeEllipArc3d&, std::span<const PvGePoint3d>, PvGiArcType,
                          const PvGeVector3d*) override
        {
            found = true;
        }
        void nurbsProc(const PvGeNurbCurve3d&) override { found = true; }
        void meshProc(const PvGiMesh&) override { found = true; }
        void shellProc(const PvGiShell&) override { found = true; }
        void textProc(const PvGiText& text) override { found |= showsInk(text); }
        void shapeProc(const PvGiShape&) override { found = true; }
        void rasterImageProc(const PvGiPlacedImage&) override { found = true; }
        void metafileProc(const PvGiPlacedMetafile&) override { found = true; }
    };

    Ink m_ink{*this};
    PvGiRegenType m_regenType = PvGiRegenType::Extents;
};
