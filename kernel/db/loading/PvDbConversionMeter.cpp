#include "kernel/db/loading/PvDbConversionMeter.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/runtime/PvMessage.h"

namespace {

/// Of what is left, each phase after the first takes this part.
constexpr double kLaterShare = 0.66;

} // namespace

void PvDbConversionMeter::start()
{
    m_meter = &m_database.appServices()->progressMeter();
    m_rest = kLimit - kFirstShare;
    m_steps = 0;
    beginPhase(kFirstShare);
    m_meter->setLimit(kLimit);
    m_meter->start(pvFormatMessage(PvMessage::DatabaseConversion));
    m_isActive = true;
}

/// The phase ends once as many steps as the database has objects are done, and at the next step at the latest.
void PvDbConversionMeter::beginPhase(std::int32_t share)
{
    m_share = share;
    m_shown = 0;
    m_phaseStart = m_steps;
    const auto objects = static_cast<std::int32_t>(m_database.approxNumObjects());
    m_phaseEnd = m_steps == 0 || objects > m_steps ? objects : m_steps + 1;
}

void PvDbConversionMeter::step()
{
    if (!m_meter)
        return;
    ++m_steps;
    const std::int32_t length = m_phaseEnd - m_phaseStart;
    const auto target =
        length > 0 ? static_cast<std::int32_t>(static_cast<double>(m_steps - m_phaseStart) * m_share / length) : 0;
    for (; m_shown < target; ++m_shown)
        m_meter->meterProgress();
    if (m_steps >= m_phaseEnd) {
        const auto share = static_cast<std::int32_t>(m_rest * kLaterShare);
        m_rest -= share;
        beginPhase(share);
    }
}

void PvDbConversionMeter::stop()
{
    if (m_meter)
        std::exchange(m_meter, nullptr)->stop();
    m_isActive = false;
}
