/// Hears when a database's transactions begin, end and are aborted: see PvDbDatabase::addTransactionReactor.
#pragma once

#include "kernel/runtime/PvRxObject.h"

class PvDbDatabase;
class PvDbObject;

class PvDbTransactionReactor : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbTransactionReactor, PvRxObject);

    virtual void transactionWillStart(PvDbDatabase&) {}
    virtual void transactionStarted(PvDbDatabase&) {}
    virtual void transactionWillEnd(PvDbDatabase&) {}
    virtual void transactionEnded(PvDbDatabase&) {}
    virtual void transactionWillAbort(PvDbDatabase&) {}
    virtual void transactionAborted(PvDbDatabase&) {}
    /// Before the objects of the transaction are closed.
    virtual void outermostTransactionWillEnd(PvDbDatabase&) {}
    /// Within a transaction, the two objects have exchanged their ids.
    virtual void objectIdSwapped(const PvDbObject&, const PvDbObject&, PvDbDatabase&) {}

protected:
    PvDbTransactionReactor() = default;
};
