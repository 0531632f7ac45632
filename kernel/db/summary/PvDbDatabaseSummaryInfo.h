/// A drawing's document properties: eight descriptive texts and a list of custom name and value pairs.
#pragma once

#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

#include <vector>

class PvDbDatabase;
class PvDbDwgFiler;

/// What `pvDbGetSummaryInfo` hands out is a detached copy: a change reaches the drawing only through
/// `pvDbPutSummaryInfo`. Custom keys need not be unique, and are compared exactly, code unit by code unit.
class PvDbDatabaseSummaryInfo : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbDatabaseSummaryInfo, PvRxObject);

    struct CustomProperty {
        PvString key;
        PvString value;
        bool operator==(const CustomProperty&) const = default;
    };

    const PvString& title() const { return m_title; }
    void setTitle(const PvString& text) { m_title = text; }
    const PvString& subject() const { return m_subject; }
    void setSubject(const PvString& text) { m_subject = text; }
    const PvString& author() const { return m_author; }
    void setAuthor(const PvString& text) { m_author = text; }
    const PvString& keywords() const { return m_keywords; }
    void setKeywords(const PvString& text) { m_keywords = text; }
    const PvString& comments() const { return m_comments; }
    void setComments(const PvString& text) { m_comments = text; }
    const PvString& lastSavedBy() const { return m_lastSavedBy; }
    void setLastSavedBy(const PvString& text) { m_lastSavedBy = text; }
    const PvString& revisionNumber() const { return m_revisionNumber; }
    void setRevisionNumber(const PvString& text) { m_revisionNumber = text; }
    const PvString& hyperlinkBase() const { return m_hyperlinkBase; }
    void setHyperlinkBase(const PvString& text) { m_hyperlinkBase = text; }

    int numCustomProperties() const { return static_cast<int>(m_custom.size()); }
    /// Appends, also when the key is there already.
    void addCustomProperty(const PvString& key, const PvString& value);
    /// The first pair with the key. False when there is none.
    bool removeCustomProperty(PvStringView key);
    /// InvalidIndex outside the list.
    void removeCustomProperty(int index);
    /// The value of the first pair with the key; empty, and false, when there is none.
    bool customProperty(PvStringView key, PvString& value) const;
    /// InvalidIndex outside the list.
    const CustomProperty& customProperty(int index) const;
    /// Replaces the value of the first pair with the key, or appends the pair.
    void setCustomProperty(const PvString& key, const PvString& value);
    /// Grows the list with empty pairs up to the index. InvalidIndex below 0.
    void setCustomProperty(int index, const PvString& key, const PvString& value);

    PvDbDatabase* database() const { return m_database; }
    void setDatabase(PvDbDatabase* database) { m_database = database; }

    /// The texts and the pairs; not the database. Nothing happens unless the source is summary information.
    void copyFrom(const PvRxObject& source) override;

    /// The texts and pairs in the order of the undo record.
    void write(PvDbDwgFiler& filer) const;
    void read(PvDbDwgFiler& filer);

private:
    std::size_t checkedIndex(int index) const;

    PvString m_title;
    PvString m_subject;
    PvString m_author;
    PvString m_keywords;
    PvString m_comments;
    PvString m_lastSavedBy;
    PvString m_revisionNumber;
    PvString m_hyperlinkBase;
    std::vector<CustomProperty> m_custom;
    PvDbDatabase* m_database = nullptr;
};

using PvDbDatabaseSummaryInfoPtr = PvSmartPtr<PvDbDatabaseSummaryInfo>;

/// A copy of the drawing's properties, bound to it; empty when it has none. NullObjectPointer without a database.
PvDbDatabaseSummaryInfoPtr pvDbGetSummaryInfo(PvDbDatabase* database);
/// Copies the properties into their drawing, which records the former ones for undo. NullObjectPointer without
/// properties, NoDatabase when they belong to no drawing.
void pvDbPutSummaryInfo(const PvDbDatabaseSummaryInfo* info);

/// Files up to R2000 keep the properties in the xrecord "DWGPROPS" of the named objects dictionary. After a load they
/// move into the drawing's properties, and the xrecord goes.
void pvDbSummaryInfoFromDwgProps(PvDbDatabase& database);
/// Before a save to one of those versions they go back into the xrecord; at most ten pairs fit.
void pvDbSummaryInfoToDwgProps(PvDbDatabase& database);

/// Replays the undo record of `pvDbPutSummaryInfo`.
void pvDbApplySummaryInfoUndo(PvDbDatabase& database, PvDbDwgFiler& filer);
