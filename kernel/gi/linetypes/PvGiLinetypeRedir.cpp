#include "kernel/gi/linetypes/PvGiLinetypeRedir.h"

#include "kernel/runtime/PvError.h"

template <class Change>
void PvGiLinetypeRedir::changeBoth(Change change)
{
    change(m_ordinary);
    if (m_dgn)
        change(*m_dgn);
    relinkIfMoved();
}

PvGiAttributes PvGiLinetypeRedir::setLinetype(PvDbStub* id, double scale, double minPatternLength)
{
    return setOrdinaryAnswer(m_ordinary.setLinetype(id, scale, minPatternLength), id, scale, minPatternLength);
}

PvGiAttributes PvGiLinetypeRedir::setOrdinaryAnswer(PvGiAttributes ordinary, PvDbStub* id, double scale,
                                                    double minPatternLength)
{
    if (ordinary.has(PvGiAttribute::LinetypeDgn)) {
        switchLinetyper(Mode::Dgn);
        const double most = m_ordinary.screenStretch().most();
        const PvGiAttributes dgn = m_dgn->setLinetype(id, scale, most > 0 ? minPatternLength / most : minPatternLength);
        relinkIfMoved();
        return dgn;
    }
    switchLinetyper(Mode::Ordinary);
    relinkIfMoved();
    return ordinary;
}

void PvGiLinetypeRedir::clearCache()
{
    changeBoth([](auto& linetyper) { linetyper.clearCache(); });
}

void PvGiLinetypeRedir::enableCache()
{
    changeBoth([](auto& linetyper) { linetyper.enableCache(); });
}

void PvGiLinetypeRedir::disableCache()
{
    changeBoth([](auto& linetyper) { linetyper.disableCache(); });
}

bool PvGiLinetypeRedir::isCacheEnabled() const
{
    return m_mode == Mode::Dgn ? m_dgn->isCacheEnabled() : m_ordinary.isCacheEnabled();
}

void PvGiLinetypeRedir::enable(bool on)
{
    changeBoth([on](auto& linetyper) { linetyper.enable(on); });
}

bool PvGiLinetypeRedir::isEnabled() const
{
    return m_mode == Mode::Dgn ? m_dgn->isEnabled() : m_ordinary.isEnabled();
}

bool PvGiLinetypeRedir::isDashing() const
{
    return m_mode == Mode::Dgn ? m_dgn->isDashing() : m_ordinary.isDashing();
}

void PvGiLinetypeRedir::setAnalyticCircles(bool on)
{
    changeBoth([on](auto& linetyper) { linetyper.setAnalyticCircles(on); });
}

bool PvGiLinetypeRedir::analyticCircles() const
{
    return m_mode == Mode::Dgn ? m_dgn->analyticCircles() : m_ordinary.analyticCircles();
}

void PvGiLinetypeRedir::setAnalyticCurves(bool on)
{
    changeBoth([on](auto& linetyper) { linetyper.setAnalyticCurves(on); });
}

bool PvGiLinetypeRedir::analyticCurves() const
{
    return m_mode == Mode::Dgn ? m_dgn->analyticCurves() : m_ordinary.analyticCurves();
}

void PvGiLinetypeRedir::setDrawContext(PvGiConveyorContext* context)
{
    m_context = context;
    changeBoth([context](auto& linetyper) { linetyper.setDrawContext(context); });
}

void PvGiLinetypeRedir::setDeviation(const PvGiDeviation& source)
{
    m_deviation = &source;
    m_deviations.reset();
    changeBoth([&source](auto& linetyper) { linetyper.setDeviation(source); });
}

void PvGiLinetypeRedir::setDeviation(const PvGiDeviationTable& table)
{
    m_deviation = nullptr;
    m_deviations = table;
    changeBoth([&table](auto& linetyper) { linetyper.setDeviation(table); });
}

void PvGiLinetypeRedir::switchLinetyper(Mode mode)
{
    if (mode == m_mode)
        return;
    if (mode == Mode::Dgn && !m_dgn)
        makeDgnLinetyper();
    m_mode = mode;
    relinkIfMoved();
}

void PvGiLinetypeRedir::makeDgnLinetyper()
{
    PvSmartPtr<PvGiDgLinetyper> made = PvGiDgLinetyper::createObject();
    made->setDrawContext(m_context);
    if (m_deviations)
        made->setDeviation(*m_deviations);
    else if (m_deviation)
        made->setDeviation(*m_deviation);
    made->enable(m_ordinary.isEnabled());
    made->setAnalyticCircles(m_ordinary.analyticCircles());
    made->setAnalyticCurves(m_ordinary.analyticCurves());
    if (m_ordinary.isCacheEnabled())
        made->enableCache();
    else
        made->disableCache();
    made->setDestGeometry(destGeometry());
    m_dgn = std::move(made);
}

PvGiDrawableTraits& PvGiLinetypeRedir::dgLinetypeTraits()
{
    if (!m_dgn)
        throw PvError(PvResult::NullObjectPointer);
    return m_dgn->dgLinetypeTraits();
}

PvGiConveyorGeometry& PvGiLinetypeRedir::inputGeometry()
{
    return m_mode == Mode::Dgn ? m_dgn->activeGeometry() : m_ordinary.activeGeometry();
}

void PvGiLinetypeRedir::onDestinationChanged()
{
    m_ordinary.setDestGeometry(destGeometry());
    if (m_dgn)
        m_dgn->setDestGeometry(destGeometry());
    m_linked = &inputGeometry();
    relinkSources();
}

void PvGiLinetypeRedir::relinkIfMoved()
{
    PvGiConveyorGeometry& input = inputGeometry();
    if (&input == m_linked)
        return;
    m_linked = &input;
    relinkSources();
}
