/// Where an audit, or the recovery of a damaged file, reports what it finds.
#pragma once

#include "kernel/db/PvDbError.h"

/// A host that wants to show the reports overrides `printError` and `printInfo`.
class PvDbAuditInfo
{
public:
    struct Message {
        PvString name;
        PvString value;
        PvString validation;
        PvString repair;
        std::uint32_t flags = 0;
    };

    virtual ~PvDbAuditInfo() = default;

    /// Whether what is found is to be repaired.
    bool fixErrors() const { return m_fixErrors; }
    void setFixErrors(bool fix) { m_fixErrors = fix; }

    int numErrors() const { return m_errors; }
    int numFixes() const { return m_fixes; }
    int numEntities() const { return m_entities; }
    void errorsFound(int count) { m_errors += count; }
    void errorsFixed(int count) { m_fixes += count; }
    void incNumEntities() { ++m_entities; }
    /// Whether a viewport's view has been repaired, so that the picture may differ from the one saved.
    bool isViewFixed() const { return m_isViewFixed; }
    void setViewFixed() { m_isViewFixed = true; }

    /// Prints and counts one error. True when the caller is to repair it, which is counted too.
    bool report(const PvDbObject* object, PvStringView value, PvStringView validation, PvStringView repair);
    /// Prints and counts one error that is repaired whatever `fixErrors` says, as a load mends what it cannot keep.
    void reportRepaired(PvStringView name, PvStringView value, PvStringView validation, PvStringView repair);

    virtual void printError(PvStringView /*name*/, PvStringView /*value*/, PvStringView /*validation*/,
                            PvStringView /*repair*/)
    {}
    /// A heading or a summary.
    virtual void printInfo(PvStringView /*line*/) {}

    /// For a report that one step begins and another completes.
    const Message& getLastInfo() const { return m_lastInfo; }
    void setLastInfo(Message message) { m_lastInfo = std::move(message); }

private:
    Message m_lastInfo;
    int m_errors = 0;
    int m_fixes = 0;
    int m_entities = 0;
    bool m_fixErrors = false;
    bool m_isViewFixed = false;
};
