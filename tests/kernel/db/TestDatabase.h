/// A database with nothing but a named objects dictionary, or with nothing at all, in a running kernel whose host
/// records the warnings.
#pragma once

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/host/PvDwgModule.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"

/// Keeps the kernel started for as long as it lives.
class RunningKernel
{
public:
    RunningKernel() { pvDbInitialize(pvSystemServices()); }
    ~RunningKernel() { pvDbUninitialize(); }
    RunningKernel(const RunningKernel&) = delete;
    RunningKernel& operator=(const RunningKernel&) = delete;
};

class RecordingHost : public PvDbHostAppServices
{
public:
    std::vector<std::string> warnings;

protected:
    void showWarning(PvStringView message) override { warnings.push_back(PvString(message).toUtf8()); }
};

/// Use it as a local variable, or as a second base of a test fixture.
class TestDatabase
{
public:
    TestDatabase();

    /// A new, closed object that has no owner.
    template <class T = PvDbPlaceHolder>
    PvDbObjectId add()
    {
        return database->addPvDbObject(pvCreate<T>().get());
    }
    PvDbDictionaryPtr root(PvDbOpenMode mode = PvDbOpenMode::Write) const;

    void beginUndoStep() { beginUndoStep(*database); }
    void undo() { undo(*database); }
    static void beginUndoStep(PvDbDatabase& database);
    static void undo(PvDbDatabase& database);

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);

protected:
    struct Empty {};
    explicit TestDatabase(Empty);
};

/// A test database that holds no object yet and records no undo, as the host reads a file into: a DWG file's objects
/// take the handles that it gives them, and a DWG reader refuses a database that holds any.
struct EmptyTestDatabase : TestDatabase {
    EmptyTestDatabase() : TestDatabase(Empty{}) {}
};

/// The code of the error that the call throws, or Ok.
template <class Call>
PvResult errorOf(const Call& call)
{
    try {
        call();
        return PvResult::Ok;
    } catch (const PvError& error) {
        return error.code();
    }
}

/// A chain as text to compare, one "code=value" for each item.
std::vector<std::string> groupsIn(const PvSmartPtr<PvResBuf>& chain);
