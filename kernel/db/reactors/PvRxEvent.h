/// Events that concern every database of the process, and the reactors that hear them.
#pragma once

#include "kernel/db/reactors/PvReactorList.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

#include <mutex>

class PvDbDatabase;
class PvDbIdMapping;

class PvRxEventReactor : public PvRxObject
{
    PV_DECLARE_CLASS(PvRxEventReactor, PvRxObject);

public:
    virtual void databaseConstructed(PvDbDatabase&) {}
    virtual void databaseToBeDestroyed(PvDbDatabase&) {}

    virtual void partialOpenNotice(PvDbDatabase&) {}
    /// A drawing file is about to be read into the database.
    virtual void fileLoadStarting(PvDbDatabase&) {}
    /// A DWG file has been opened and its header variables read; its objects are yet to be read.
    virtual void fileOpened(PvDbDatabase&, PvStringView /*fileName*/) {}
    virtual void dxfLoadStarting(PvDbDatabase&) {}
    virtual void dxfLoadAborted(PvDbDatabase&) {}
    virtual void dxfLoadEnded(PvDbDatabase&) {}
    virtual void databaseLoaded(PvDbDatabase&) {}
    /// The database was written to the file of that name.
    virtual void databaseSaved(PvDbDatabase&, PvStringView /*fileName*/) {}

    virtual void deepCloneStarting(PvDbDatabase& /*destination*/, PvDbIdMapping&) {}
    virtual void writeBlockObjectsStarting(PvDbDatabase& /*source*/, PvDbIdMapping&) {}
    virtual void deepCloneTranslationStarting(PvDbIdMapping&) {}
    virtual void deepCloneAborted(PvDbIdMapping&) {}
    virtual void deepCloneEnded(PvDbIdMapping&) {}
};

/// An event reactor that also hears of every change of a system variable.
class PvEditorReactor : public PvRxEventReactor
{
    PV_DECLARE_CLASS(PvEditorReactor, PvRxEventReactor);

public:
    virtual void sysVarWillChange(PvDbDatabase&, PvStringView /*name*/) {}
    virtual void sysVarChanged(PvDbDatabase&, PvStringView /*name*/) {}

    /// A referenced drawing has been read and is about to be bound into the host.
    virtual void xrefBindStarting(PvDbDatabase& /*host*/, PvStringView /*storedPath*/, PvDbDatabase& /*drawing*/) {}
    /// Its named records are bound; its ids are about to be translated.
    virtual void xrefBindTranslating(PvDbDatabase& /*host*/, PvDbDatabase& /*drawing*/) {}
    /// A binding that started failed; the drawing is null when it could not be read.
    virtual void xrefBindAborted(PvDbDatabase* /*drawing*/) {}
    virtual void xrefBindEnded(PvDbDatabase& /*host*/) {}
};

/// Any thread may use it. One event is delivered at a time; a reactor may fire further ones.
class PvRxEvent
{
public:
    /// Does nothing for a reactor that is already there.
    void addReactor(PvSmartPtr<PvRxEventReactor> reactor);
    void removeReactor(PvSmartPtr<PvRxEventReactor> reactor);

    /// Tells the reactors that have the event: `pvSystemEvents().fire(&PvEditorReactor::sysVarChanged, db, name)`.
    template <class Reactor, class... Parameters, class... Arguments>
    void fire(void (Reactor::*event)(Parameters...), Arguments&&... arguments)
    {
        const std::lock_guard lock(m_mutex);
        m_reactors.notify([&](PvRxEventReactor& reactor) {
            if (Reactor* listener = pvCast<Reactor>(&reactor))
                (listener->*event)(arguments...);
        });
    }

private:
    std::recursive_mutex m_mutex;
    PvReactorList<PvSmartPtr<PvRxEventReactor>> m_reactors;
};

PvRxEvent& pvSystemEvents();
