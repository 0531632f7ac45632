/// What every filer knows: why objects are being filed, for which database and in which file version.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/DwgVersion.h"
#include "kernel/runtime/text/PvCodePageIndex.h"

class PvDbAuditInfo;
class PvDbDatabase;
class PvDbFilerController;

/// The base of the DWG and DXF filers. A new filer serves no database and uses the newest file version.
class PvDbFiler
{
public:
    enum FilerType {
        kFileFiler,
        kCopyFiler,
        kUndoFiler,
        kBagFiler,
        kIdXlateFiler,
        kPageFiler,
        kDeepCloneFiler,
        kIdFiler,
        kPurgeFiler,
        kWblockCloneFiler,
    };

    static constexpr int kNewestMaintenanceRelease = 8;

    PvDbFiler(const PvDbFiler&) = delete;
    PvDbFiler& operator=(const PvDbFiler&) = delete;
    virtual ~PvDbFiler() = default;

    FilerType filerType() const { return m_type; }
    bool isFileFiler() const { return m_type == kFileFiler; }

    DwgVersion version() const { return m_version; }
    int maintenanceRelease() const { return m_maintenanceRelease; }
    void setVersion(DwgVersion version, int maintenanceRelease = 0)
    {
        m_version = version;
        m_maintenanceRelease = maintenanceRelease;
    }

    PvDbDatabase* database() const { return m_database; }
    void setDatabase(PvDbDatabase* database) { m_database = database; }
    /// Of texts before R2007: the database's, or the system's without one.
    PvCodePageIndex codePage() const;
    /// Whether texts are Unicode, as they are from R2007 on.
    bool hasUnicodeText() const { return m_version >= DwgVersion::R2007Beta; }

    /// The loader or database pass that drives this filer, if any.
    PvDbFilerController* controller() const { return m_controller; }
    void setController(PvDbFilerController* controller) { m_controller = controller; }

    /// Where repairs are reported during a recovering load; otherwise null.
    PvDbAuditInfo* auditInfo() const { return m_auditInfo; }
    void setAuditInfo(PvDbAuditInfo* auditInfo) { m_auditInfo = auditInfo; }

    /// The object that a loader is reading: it is named in warnings, and owns what it lists as owned.
    PvDbObjectId currentObject() const { return m_currentObject; }
    void setCurrentObject(PvDbObjectId id) { m_currentObject = id; }

    /// Reports damage in the current object that the reader has put right: to the audit if there is one, otherwise
    /// as a warning to the host, which gets only the first text. A filer that reads tentatively may hold it back.
    virtual void reportRepair(PvStringView value, PvStringView validation, PvStringView repair) const;

protected:
    explicit PvDbFiler(FilerType type, PvDbDatabase* database = nullptr) : m_type(type), m_database(database) {}

private:
    FilerType m_type;
    DwgVersion m_version = DwgVersion::R2013;
    int m_maintenanceRelease = kNewestMaintenanceRelease;
    PvDbDatabase* m_database;
    PvDbFilerController* m_controller = nullptr;
    PvDbAuditInfo* m_auditInfo = nullptr;
    PvDbObjectId m_currentObject;
};
