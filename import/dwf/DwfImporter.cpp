#include "import/dwf/DwfImporter.h"

#include "import/dwf/DwfImportRun.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"

#include <ranges>
#include <vector>

PV_DEFINE_CLASS(DwfImporter);

namespace {

/// What an import adds to a drawing and changes in it, as one transaction, recorded only so that a failed import can
/// take it all back. Where no undo will replay it, no undo step or transaction of the host holding it, the sheets'
/// entities are not recorded, which would nearly double the time of an import: the objects that a failed import made
/// and that the transaction did not take back are erased. A drawing that records no undo loses only those.
class ImportTransaction
{
public:
    explicit ImportTransaction(PvDbDatabase& database)
        : m_database(database), m_firstNew(database.stubs().size()),
          m_unrecordedEntities(database.activeTransactionCount() == 0 && !database.undoState().canUndo())
    {
        m_database.beginTransaction();
    }
    /// Leaving on an error takes back what the import did; the error that leaves is the one that the host hears of.
    ~ImportTransaction()
    {
        if (m_done)
            return;
        try {
            takeBack();
        } catch (...) {
            // Only a host's failure to hear a warning comes here, while another error already leaves.
        }
    }
    ImportTransaction(const ImportTransaction&) = delete;
    ImportTransaction& operator=(const ImportTransaction&) = delete;

    bool unrecordedEntities() const { return m_unrecordedEntities; }

    void keep()
    {
        m_done = true;
        m_database.endTransaction();
    }

    /// A failure while taking back is a warning: the failure that is being handled is the one that the host hears of.
    void takeBack()
    {
        m_done = true;
        try {
            m_database.abortTransaction();
            eraseWhatIsLeft();
        } catch (const PvError& error) {
            m_database.warning(PvString(u"What the DWF import made could not be taken back: ") + error.description());
        }
    }

private:
    void eraseWhatIsLeft()
    {
        std::vector<PvDbObjectId> made;
        for (PvDbStub& stub : m_database.stubs() | std::views::drop(m_firstNew))
            made.push_back(&stub);
        for (const PvDbObjectId id : made | std::views::reverse) {
            if (const PvDbObjectPtr object = id.openObject(PvDbOpenMode::Write))
                object->erase();
        }
    }

    PvDbDatabase& m_database;
    /// The stubs are in the order of their making: those from here on are the import's.
    std::size_t m_firstNew;
    bool m_unrecordedEntities;
    bool m_done = false;
};

} // namespace

DwfImporter::DwfImporter() : m_properties(pvCreate<DwfProperties>()) {}

PvDwfImporter::Result DwfImporter::import()
{
    m_failureReason.clear();
    DwfSettings& s = settings();
    if (!s.database)
        return Result::NoDatabase;
    // What the drawing's own file still holds is read before the import adds to it.
    s.database->loadPendingObjects();
    // A package named by its path is read from a copy of one state of its file, as a drawing is.
    PvSmartPtr<PvStreamBuf> stream = s.stream;
    if (!stream)
        stream = pvOpenFileCopy(s.dwfPath);
    if (!stream)
        return Result::BadFile;
    ImportTransaction changes(*s.database);
    Result result = Result::Failure;
    {
        // The run lets go of what it holds open before its changes are kept or taken back.
        DwfImportRun run(s, *stream, changes.unrecordedEntities());
        // A file that another program changes while it is read fails as such, whatever the import made of it.
        result = pvReadUnchanged(*stream, [&] { return run.import(); });
        m_failureReason = run.failureReason();
    }
    if (result == Result::Success)
        changes.keep();
    else
        changes.takeBack();
    return result;
}
