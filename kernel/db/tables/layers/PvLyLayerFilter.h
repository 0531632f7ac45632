/// The tree of named layer filters that a drawing keeps in its layer table's extension dictionary: property filters
/// that select layers by an expression, groups that list layers, and the built-in "All" and "All Used Layers".
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/tables/layers/PvLyFilterExpression.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <memory>

class PvDbDatabase;
class PvDbDxfFiler;
class PvDbLayerTableRecord;

/// A property filter: the layers for which its expression holds, every layer while it has none.
class PvLyLayerFilter : public PvRxObject
{
    PV_DECLARE_CLASS(PvLyLayerFilter, PvRxObject);

public:
    PvLyLayerFilter() = default;
    PvLyLayerFilter(const PvLyLayerFilter&) = delete;
    PvLyLayerFilter& operator=(const PvLyLayerFilter&) = delete;

    virtual PvString name() const { return m_name; }
    /// False, changing nothing, for a name with "$", "#" or "*".
    virtual bool setName(PvStringView name);
    virtual bool allowRename() const { return true; }

    PvLyLayerFilter* parent() const { return m_parent; }
    const PvArray<PvSmartPtr<PvLyLayerFilter>>& nestedFilters() const { return m_nested; }
    /// The filter becomes this one's child.
    virtual void addNested(PvSmartPtr<PvLyLayerFilter> filter);
    /// The first occurrence; the filter keeps its parent.
    virtual void removeNested(const PvLyLayerFilter* filter);
    virtual PvResult buildNested() { return PvResult::Ok; }

    virtual bool isBuiltIn() const { return false; }
    virtual bool allowNested() const { return true; }
    virtual bool allowDelete() const { return true; }
    virtual bool isUnresolved() const { return false; }
    virtual bool isLayerGroup() const { return false; }

    virtual bool filterLayer(const PvDbLayerTableRecord& layer) const;
    /// As it was last set.
    const PvString& filterExpression() const { return m_expressionText; }
    /// Empty text drops the expression. Text that does not parse gives InvalidInput and changes nothing.
    virtual PvResult setFilterExpression(PvStringView text);
    const PvLyBoolExpr* expression() const { return m_expression.get(); }
    bool isSameFilter(const PvLyLayerFilter* other) const { return other == this; }

    /// The filter's own items of its stored xrecord. Reading takes what it can and answers Ok.
    virtual PvResult readFrom(PvDbDxfFiler& filer);
    virtual void writeTo(PvDbDxfFiler& filer) const;

protected:
    void setNameInternal(PvStringView name) { m_name = name; }
    /// An expression that is shown and not evaluated.
    void setShownExpression(PvStringView text);

private:
    PvString m_name;
    PvLyLayerFilter* m_parent = nullptr;
    PvArray<PvSmartPtr<PvLyLayerFilter>> m_nested;
    PvString m_expressionText;
    std::unique_ptr<PvLyBoolExpr> m_expression;
    /// The drawing it was read from, whose settings the expression reads; null for a filter made in memory.
    PvDbDatabase* m_database = nullptr;
};

/// "All": every layer.
class PvLyRootFilter : public PvLyLayerFilter
{
    PV_DECLARE_CLASS(PvLyRootFilter, PvLyLayerFilter);

public:
    PvLyRootFilter() { setNameInternal(u"All"); }
    bool allowRename() const override { return false; }
    bool allowDelete() const override { return false; }
    bool isBuiltIn() const override { return true; }
    bool filterLayer(const PvDbLayerTableRecord&) const override { return true; }
};

/// "All Used Layers": the layers that are in use. Its expression is shown, not evaluated.
class PvLyInUseFilter : public PvLyLayerFilter
{
    PV_DECLARE_CLASS(PvLyInUseFilter, PvLyLayerFilter);

public:
    PvLyInUseFilter();
    bool allowRename() const override { return false; }
    bool allowDelete() const override { return false; }
    bool isBuiltIn() const override { return true; }
    bool filterLayer(const PvDbLayerTableRecord& layer) const override;
};

/// A group: the layers whose ids it lists.
class PvLyLayerGroup : public PvLyLayerFilter
{
    PV_DECLARE_CLASS(PvLyLayerGroup, PvLyLayerFilter);

public:
    bool isLayerGroup() const override { return true; }
    bool filterLayer(const PvDbLayerTableRecord& layer) const override;
    PvResult readFrom(PvDbDxfFiler& filer) override;
    void writeTo(PvDbDxfFiler& filer) const override;

    /// Duplicates are kept.
    void addLayerId(PvDbObjectId id) { m_layerIds.push_back(id); }
    /// The first occurrence, if there is one.
    void removeLayerId(PvDbObjectId id);
    const PvDbObjectIdArray& layerIds() const { return m_layerIds; }

private:
    PvDbObjectIdArray m_layerIds;
};

/// Reads the tree of a drawing, and writes it back. No caller of the system binds one to a drawing; a host that
/// wants one makes it for its database.
class PvLyLayerFilterManager : public PvRxObject
{
    PV_DECLARE_CLASS(PvLyLayerFilterManager, PvRxObject);

public:
    explicit PvLyLayerFilterManager(PvDbDatabase& database) : m_database(database) {}

    /// The tree that `setFilters` gave; before that a new one each time, read from the drawing: the stored tree, or
    /// else the older flat list of filters, beneath "All" and its "All Used Layers". NotThatKindOfClass for an entry
    /// that is not an xrecord, or a stored class that is not a layer filter; a damaged filter is skipped.
    void getFilters(PvSmartPtr<PvLyLayerFilter>& root, PvSmartPtr<PvLyLayerFilter>& current) const;
    /// Keeps the tree and stores it in the drawing in place of what it had, the older list included.
    void setFilters(PvSmartPtr<PvLyLayerFilter> root, PvSmartPtr<PvLyLayerFilter> current);

private:
    PvDbDatabase& m_database;
    PvSmartPtr<PvLyLayerFilter> m_root;
    PvSmartPtr<PvLyLayerFilter> m_current;
};

/// The classes of the filters, for the database module to register.
PvRxClassList pvLyLayerFilterClasses();
