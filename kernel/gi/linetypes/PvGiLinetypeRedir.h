/// The linetype stage of a view, which sends geometry through whichever linetyper the current linetype needs.
#pragma once

#include "kernel/gi/linetypes/PvGiDgLinetyper.h"
#include "kernel/gi/linetypes/PvGiLinetyper.h"

#include <optional>

/// Holds the ordinary linetyper and, from the first DGN line style on, the DGN one. Settings reach both, so that
/// switching between them keeps them. Its sources draw straight into the active linetyper, or past it while that is
/// idle, so that the stage costs nothing per primitive.
class PvGiLinetypeRedir final : public PvGiConveyorNode
{
public:
    enum class Mode {
        Ordinary = 0,
        Dgn = 1,
    };

    /// Hands a linetype that the ordinary linetyper refuses as a DGN line style to the DGN linetyper, which it makes
    /// for the first one, and which judges a pattern too fine to see by the direction that shows it longest.
    PvGiAttributes setLinetype(PvDbStub* id, double scale, double minPatternLength = 0);
    /// As setLinetype, but a linetype that only defers to another is not set, as in the ordinary linetyper: a DGN line
    /// style never only defers.
    PvGiLinetyper::Answer setLinetypeUnlessDeferring(PvDbStub* id, double scale, double minPatternLength = 0)
    {
        const PvGiLinetyper::Answer ordinary = m_ordinary.setLinetypeUnlessDeferring(id, scale, minPatternLength);
        return ordinary.isSet
                   ? PvGiLinetyper::Answer{setOrdinaryAnswer(ordinary.attributes, id, scale, minPatternLength)}
                   : ordinary;
    }
    /// How the lengths of the stage's space show on the screen, for the next setLinetype.
    void setScreenStretch(const PvGiScreenStretch& stretch) { m_ordinary.setScreenStretch(stretch); }
    /// Those of the ordinary linetyper (PvGiLinetyper::followPictureOf, setPictureSpace).
    void followPictureOf(const PvGiGeometrySimplifier* picture) { m_ordinary.followPictureOf(picture); }
    void setPictureSpace(const std::optional<PvGeMatrix3d>& toPicture) { m_ordinary.setPictureSpace(toPicture); }
    /// How the space in which drawables draw maps into the stage's (PvGiLinetyper::setDrawableSpace).
    void setDrawableSpace(const PvGeMatrix3d& toStage) { m_ordinary.setDrawableSpace(toStage); }
    /// Whether the screen stretch told what setLinetype last made of its linetype: one with a pattern, dashed or too
    /// fine to see, or a DGN line style.
    bool judgesByScreenStretch() const { return m_mode == Mode::Dgn || m_ordinary.hasPattern(); }
    void clearCache();
    void enableCache();
    void disableCache();
    /// The active linetyper's.
    bool isCacheEnabled() const;

    void enable(bool on = true);
    bool isEnabled() const;
    bool isDashing() const;
    /// Whether the linetype set last writes texts or shapes where it is dashed; a DGN line style may place symbols of
    /// its own.
    bool writesSymbols() const { return m_mode == Mode::Dgn || m_ordinary.writesSymbols(); }
    /// Those of the ordinary linetyper (PvGiLinetyper::longestSymbolPatternLeftSolid).
    double longestSymbolPatternLeftSolid() const { return m_ordinary.longestSymbolPatternLeftSolid(); }
    void forgetSymbolPatternsLeftSolid() { m_ordinary.forgetSymbolPatternsLeftSolid(); }
    void setAnalyticCircles(bool on);
    bool analyticCircles() const;
    void setAnalyticCurves(bool on);
    bool analyticCurves() const;
    void setDrawContext(PvGiConveyorContext* context);
    void setDeviation(const PvGiDeviation& source);
    void setDeviation(const PvGiDeviationTable& table);

    /// Making the DGN linetyper brings it to the ordinary one's settings. It throws as PvGiDgLinetyper::createObject.
    void switchLinetyper(Mode mode);
    Mode linetyperMode() const { return m_mode; }
    /// NullObjectPointer until the first DGN line style.
    PvGiDrawableTraits& dgLinetypeTraits();
    /// Null until the first DGN line style.
    PvGiDgLinetyper* dgLinetyper() const { return m_dgn.get(); }

private:
    PvGiConveyorGeometry& inputGeometry() override;
    void onDestinationChanged() override;

    /// Follows what the ordinary linetyper answered once it was set: a DGN line style goes to the DGN linetyper.
    PvGiAttributes setOrdinaryAnswer(PvGiAttributes ordinary, PvDbStub* id, double scale, double minPatternLength);
    /// To be called after anything that may change where the active linetyper takes geometry.
    void relinkIfMoved();
    void makeDgnLinetyper();
    template <class Change>
    void changeBoth(Change change);

    PvGiLinetyper m_ordinary;
    PvSmartPtr<PvGiDgLinetyper> m_dgn;
    Mode m_mode = Mode::Ordinary;
    PvGiConveyorGeometry* m_linked = nullptr;

    // For a DGN linetyper that comes later.
    PvGiConveyorContext* m_context = nullptr;
    const PvGiDeviation* m_deviation = nullptr;
    std::optional<PvGiDeviationTable> m_deviations;
};
