/// An id that names an object through the block references that reach it: the references from the outside in, then
/// the object, the leaf. It survives into nested blocks and into the drawings of external references, and gives the
/// transform that carries the leaf's block coordinates out to the first reference's space.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvResult.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <vector>

class PvDbDatabase;
class PvDbDwgFiler;
class PvDbDxfFiler;
class PvDbIdMapping;

/// What an id of a path belongs to.
enum class PvDbPathDatabase : std::uint8_t {
    Own = 1,   ///< the database of the path
    Other = 2, ///< another one, such as that of an external reference
};

struct PvDbPathElement {
    /// Zero for the paths made here; what a file gave stays as it was.
    std::uint8_t flags = 0;
    PvDbPathDatabase database = PvDbPathDatabase::Own;
    PvDbObjectId id;

    bool operator==(const PvDbPathElement&) const = default;
};

/// The ways of naming an object through others.
class PvDbCompoundObjectIdImpl : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbCompoundObjectIdImpl, PvRxObject);

public:
    virtual bool isEqualPath(const PvDbCompoundObjectIdImpl& other) const = 0;
    /// Null for an empty path.
    virtual PvDbObjectId firstId() const = 0;
    /// InvalidIndex for an empty path.
    virtual PvDbObjectId lastId() const = 0;
    /// A plain id: fewer than two elements.
    virtual bool isSingleId() const = 0;

    virtual void readDwgPath(PvDbDwgFiler& filer) = 0;
    virtual void writeDwgPath(PvDbDwgFiler& filer) const = 0;
    /// BadDxfSequence at the first group that is not the one expected; the elements read until then stay.
    virtual PvResult readDxfPath(PvDbDxfFiler& filer) = 0;
    virtual void writeDxfPath(PvDbDxfFiler& filer) const = 0;

    virtual void setSingleId(PvDbObjectId id) = 0;
    /// A null database stands for the leaf's.
    virtual void setLeafWithContainers(PvDbObjectId leaf, const PvDbObjectIdArray& containers,
                                       PvDbDatabase* database) = 0;
    /// A null database stands for that of the first id.
    virtual void setFromIds(const PvDbObjectIdArray& ids, PvDbDatabase* database) = 0;
    /// The containers, then the leaf.
    virtual PvDbObjectIdArray allIds() const = 0;
    virtual PvDbObjectIdArray containerIds() const = 0;
    /// Replaces each id that the mapping maps to another; true when any changed.
    virtual bool remapIds(const PvDbIdMapping& mapping) = 0;
    /// From the leaf's block to the space of the first reference; the identity for a plain id. NotThatKindOfClass
    /// for a container that is not a block reference.
    virtual PvGeMatrix3d containerTransform() const = 0;
};

/// The path as block references and a leaf.
class PvDbImpBlockRefPathObjectId : public PvDbCompoundObjectIdImpl
{
    PV_DECLARE_CLASS(PvDbImpBlockRefPathObjectId, PvDbCompoundObjectIdImpl);

public:
    const std::vector<PvDbPathElement>& path() const { return m_path; }
    /// Shares the path of another of this kind; takes the ids of a compound id of any other.
    void copyPath(const PvRxObject& source, PvDbDatabase* database);

    bool isEqualPath(const PvDbCompoundObjectIdImpl& other) const override;
    PvDbObjectId firstId() const override;
    PvDbObjectId lastId() const override;
    bool isSingleId() const override { return m_path.size() < 2; }
    void readDwgPath(PvDbDwgFiler& filer) override;
    void writeDwgPath(PvDbDwgFiler& filer) const override;
    PvResult readDxfPath(PvDbDxfFiler& filer) override;
    void writeDxfPath(PvDbDxfFiler& filer) const override;
    void setSingleId(PvDbObjectId id) override;
    void setLeafWithContainers(PvDbObjectId leaf, const PvDbObjectIdArray& containers, PvDbDatabase* database) override;
    void setFromIds(const PvDbObjectIdArray& ids, PvDbDatabase* database) override;
    PvDbObjectIdArray allIds() const override;
    PvDbObjectIdArray containerIds() const override;
    bool remapIds(const PvDbIdMapping& mapping) override;
    PvGeMatrix3d containerTransform() const override;

private:
    std::vector<PvDbPathElement> m_path;
};

/// What clients hold: a compound id owns its way of naming, which is null until one is given.
class PvDbCompoundObjectId : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbCompoundObjectId, PvRxObject);

public:
    PvDbCompoundObjectIdImpl* impl() const { return m_impl.get(); }
    void setImpl(PvSmartPtr<PvDbCompoundObjectIdImpl> impl) { m_impl = std::move(impl); }

private:
    PvSmartPtr<PvDbCompoundObjectIdImpl> m_impl;
};

/// The three classes, for the database module to register.
PvRxClassList pvDbCompoundObjectIdClasses();
