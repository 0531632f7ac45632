/// Hears the events of cloning and binding while it lives, and writes down their names in order.
#pragma once

#include "kernel/db/reactors/PvRxEvent.h"

#include <string>
#include <vector>

class CloneEventLog
{
public:
    CloneEventLog() { pvSystemEvents().addReactor(m_reactor); }
    ~CloneEventLog() { pvSystemEvents().removeReactor(m_reactor); }
    CloneEventLog(const CloneEventLog&) = delete;
    CloneEventLog& operator=(const CloneEventLog&) = delete;

    std::vector<std::string> heard;

private:
    class Reactor : public PvEditorReactor
    {
    public:
        explicit Reactor(std::vector<std::string>& log) : m_log(log) {}

        void deepCloneStarting(PvDbDatabase&, PvDbIdMapping&) override { m_log.push_back("clone starting"); }
        void writeBlockObjectsStarting(PvDbDatabase&, PvDbIdMapping&) override { m_log.push_back("objects starting"); }
        void deepCloneTranslationStarting(PvDbIdMapping&) override { m_log.push_back("translation starting"); }
        void deepCloneAborted(PvDbIdMapping&) override { m_log.push_back("clone aborted"); }
        void deepCloneEnded(PvDbIdMapping&) override { m_log.push_back("clone ended"); }
        void xrefBindStarting(PvDbDatabase&, PvStringView, PvDbDatabase&) override { m_log.push_back("bind starting"); }
        void xrefBindTranslating(PvDbDatabase&, PvDbDatabase&) override { m_log.push_back("bind translating"); }
        void xrefBindAborted(PvDbDatabase*) override { m_log.push_back("bind aborted"); }
        void xrefBindEnded(PvDbDatabase&) override { m_log.push_back("bind ended"); }

    private:
        std::vector<std::string>& m_log;
    };

    PvSmartPtr<Reactor> m_reactor = pvCreate<Reactor>(heard);
};
