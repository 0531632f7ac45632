/// The progress that a database shows on its host's meter while it converts itself, after a load or before a save.
#pragma once

#include <cstdint>

class PvDbDatabase;
class PvDbHostAppProgressMeter;

/// A meter of 100 ticks, shown in phases whose lengths are not known ahead: the first phase shows 66 ticks and each
/// later one 66 per cent of what is left (22, 7, 3, 1), spread over as many steps as the database has objects when
/// the phase begins. A database reaches its meter as `database.feature<PvDbConversionMeter>()`.
class PvDbConversionMeter
{
public:
    static constexpr std::int32_t kLimit = 100;
    static constexpr std::int32_t kFirstShare = 66;

    explicit PvDbConversionMeter(PvDbDatabase& database) : m_database(database) {}

    /// Starts the host's meter with "Database conversion : ".
    void start();
    /// One object is converted. Does nothing unless started.
    void step();
    void stop();
    bool isActive() const { return m_isActive; }

private:
    void beginPhase(std::int32_t share);

    PvDbDatabase& m_database;
    PvDbHostAppProgressMeter* m_meter = nullptr;
    std::int32_t m_share = kFirstShare;
    std::int32_t m_rest = kLimit - kFirstShare;
    std::int32_t m_shown = 0;
    std::int32_t m_steps = 0;
    std::int32_t m_phaseStart = 0;
    std::int32_t m_phaseEnd = 0;
    bool m_isActive = false;
};

/// Keeps the meter started for as long as it lives.
class PvDbConversionMeterScope
{
public:
    explicit PvDbConversionMeterScope(PvDbConversionMeter& meter) : m_meter(meter) { m_meter.start(); }
    ~PvDbConversionMeterScope() { m_meter.stop(); }
    PvDbConversionMeterScope(const PvDbConversionMeterScope&) = delete;
    PvDbConversionMeterScope& operator=(const PvDbConversionMeterScope&) = delete;

private:
    PvDbConversionMeter& m_meter;
};
