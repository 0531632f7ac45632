#include "tests/kernel/db/TestDatabase.h"

#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "kernel/db/values/PvResBuf.h"

#include <sstream>

TestDatabase::TestDatabase()
{
    database->storeId(PvDbWellKnown::NamedObjectsDictionary, add<PvDbDictionary>());
    database->disableUndoRecording(false);
}

TestDatabase::TestDatabase(Empty) {}

PvDbDictionaryPtr TestDatabase::root(PvDbOpenMode mode) const
{
    return database->getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(mode);
}

void TestDatabase::beginUndoStep(PvDbDatabase& database)
{
    database.beginUndoStep();
}

void TestDatabase::undo(PvDbDatabase& database)
{
    database.undo();
}

std::vector<std::string> groupsIn(const PvResBufPtr& chain)
{
    PvDbAsciiDxfFiler filer;
    for (const PvResBuf& item : PvResBufChain(chain))
        filer.writeResBuf(item);

    std::vector<std::string> groups;
    std::istringstream lines(std::string(filer.contents()));
    for (std::string code, value; std::getline(lines, code) && std::getline(lines, value);)
        groups.push_back(std::to_string(std::stoi(code)) + "=" +
                         PvString::fromUtf8(value).trimLeft().trimRight(u'\r').toUtf8());
    return groups;
}
