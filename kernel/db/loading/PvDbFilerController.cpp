#include "kernel/db/loading/PvDbFilerController.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>

using Flag = PvDbStub::Flag;

PvDbFilerController::~PvDbFilerController()
{
    if (!m_database)
        return;
    endProgress();
    clearPassMarks();
    if (m_database->file().controller == this)
        m_database->file().controller = nullptr;
}

void PvDbFilerController::setDatabase(PvDbDatabase& database)
{
    m_database = &database;
    database.file().controller = this;
}

PvDbClassList& PvDbFilerController::classList() const
{
    return m_database->feature<PvDbClassList>();
}

void PvDbFilerController::attach(PvDbFiler& filer)
{
    filer.setController(this);
    filer.setDatabase(m_database);
    filer.setVersion(m_version.version, m_version.maintenanceRelease);
    filer.setAuditInfo(m_auditInfo);
}

void PvDbFilerController::beginPass(PvDbDatabase& database, PvStringView progressMessage)
{
    m_database = &database;
    clearPassMarks();
    startProgress(progressMessage);
}

void PvDbFilerController::beginSave(PvDbDatabase& database)
{
    m_version = database.file().contentVersion;
    beginPass(database, pvFormatMessage(PvMessage::SavingTo, m_stream ? m_stream->fileName() : PvString()));
}

void PvDbFilerController::clearPassMarks()
{
    for (PvDbStub& stub : m_database->stubs()) {
        stub.set(Flag::Visited, false);
        stub.set(Flag::HardReferenced, false);
    }
}

void PvDbFilerController::startProgress(PvStringView message)
{
    m_meter = &m_database->appServices()->progressMeter();
    m_meter->start(message);
    m_meter->setLimit(m_database->approxNumObjects());
}

void PvDbFilerController::meterProgress()
{
    if (m_meter)
        m_meter->meterProgress();
}

void PvDbFilerController::endProgress()
{
    if (m_meter)
        std::exchange(m_meter, nullptr)->stop();
}

void PvDbFilerController::addReference(PvDbObjectId id, PvDbReferenceType type)
{
    if (!id || type == PvDbReferenceType::SoftPointer)
        return;
    if (type == PvDbReferenceType::HardPointer) {
        id.stub()->set(Flag::HardReferenced);
    } else if (!id.isErased() && !id.stub()->has(Flag::Visited)) {
        id.stub()->set(Flag::Visited);
        m_pendingIds.push_back(id);
    }
}

PvDbObjectId PvDbFilerController::takePendingId()
{
    if (m_pendingIds.empty())
        return {};
    const PvDbObjectId id = m_pendingIds.front();
    m_pendingIds.pop_front();
    return id;
}

void PvDbFilerController::loadPendingOwners(PvDbObjectId id)
{
    if (!id || id.stub()->owner() || isRoot(id))
        return;
    m_waitingForOwner.push_back(id);
    // Within a load that this controller runs already, the loop below waits for this one's owner too.
    if (m_waitingForOwner.size() > 1)
        return;
    const PvScopeExit done([&] { m_waitingForOwner.clear(); });
    while (!m_pendingIds.empty() && hasObjectWaitingForOwner()) {
        if (const PvDbObjectId candidate = takePendingId(); candidate.isPagedOut())
            candidate.openObject();
    }
}

bool PvDbFilerController::hasObjectWaitingForOwner()
{
    std::erase_if(m_waitingForOwner, [](PvDbObjectId id) { return id.stub()->owner() != nullptr; });
    return !m_waitingForOwner.empty();
}

bool PvDbFilerController::isRoot(PvDbObjectId id) const
{
    return m_database &&
           std::ranges::any_of(kRootObjects, [&](PvDbWellKnown which) { return m_database->storedId(which) == id; });
}

void PvDbFilerController::reportFileDamage(PvStringView value, PvMessage repair, bool isFixed) const
{
    reportFileDamage(value, {}, pvMessageText(repair), isFixed);
}

void PvDbFilerController::reportFileDamage(PvStringView value, PvStringView validation, PvStringView repair,
                                           bool isFixed) const
{
    PvDbAuditInfo* info = auditInfo();
    if (!info)
        return;
    info->errorsFound(1);
    if (isFixed)
        info->errorsFixed(1);
    info->printError(pvMessageText(PvMessage::DwgFile), value, validation, repair);
}
