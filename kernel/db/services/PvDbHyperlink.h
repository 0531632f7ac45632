/// Hyperlinks of entities, block records and fields: a target, a text to show for it and a place inside it. They are
/// kept in the object's extended data under "PE_URL".
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/PvString.h"

class PvDbObject;

class PvDbHyperlink
{
public:
    PvDbHyperlink() = default;
    PvDbHyperlink(PvStringView name, PvStringView description, PvStringView subLocation)
        : m_name(name), m_description(description), m_subLocation(subLocation)
    {}
    virtual ~PvDbHyperlink() = default;
    PvDbHyperlink(const PvDbHyperlink&) = default;
    PvDbHyperlink& operator=(const PvDbHyperlink&) = default;

    virtual PvString name() const { return m_name; }
    virtual void setName(PvStringView name) { m_name = name; }
    virtual PvString description() const { return m_description; }
    virtual void setDescription(PvStringView description) { m_description = description; }
    virtual PvString subLocation() const { return m_subLocation; }
    virtual void setSubLocation(PvStringView subLocation) { m_subLocation = subLocation; }
    /// The description; without one, the name followed by " - " and the sub-location, if there is one.
    virtual PvString displayString() const;
    /// As the extended data gave it; zero for a hyperlink made here.
    virtual int nestedLevel() const { return m_nestedLevel; }
    virtual void setNestedLevel(int level) { m_nestedLevel = level; }

private:
    PvString m_name;
    PvString m_description;
    PvString m_subLocation;
    int m_nestedLevel = 0;
};

/// An ordered list. Indexes out of range give InvalidIndex, but for `insertAt` past the end, which does nothing.
class PvDbHyperlinkCollection : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbHyperlinkCollection, PvRxObject);

public:
    virtual void addHead(PvStringView name, PvStringView description, PvStringView subLocation);
    virtual void addTail(PvStringView name, PvStringView description, PvStringView subLocation);
    virtual void insertAt(int index, PvStringView name, PvStringView description, PvStringView subLocation);
    virtual void removeHead();
    virtual void removeTail();
    virtual void removeAt(int index);
    virtual int count() const { return static_cast<int>(m_links.size()); }
    /// Changeable in place, until the collection changes.
    virtual PvDbHyperlink* item(int index);
    const PvDbHyperlink* item(int index) const { return &m_links[checkedIndex(index)]; }

private:
    std::size_t checkedIndex(int index) const;

    PvArray<PvDbHyperlink> m_links;
};

/// Reads and writes the hyperlinks of the objects that carry them. The database module attaches one instance to the
/// entities, the fields and the block table records; `pvQuery<PvDbEntityHyperlinkPE>(object)` finds it.
class PvDbEntityHyperlinkPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbEntityHyperlinkPE, PvRxObject);

public:
    /// The hyperlinks of the objects of the path, in its order; with `oneOnly`, those of the first object that has
    /// one, and of that object only the first.
    virtual PvSmartPtr<PvDbHyperlinkCollection> getHyperlinkCollection(const PvDbObjectIdArray& path,
                                                                       bool oneOnly) const;
    virtual PvSmartPtr<PvDbHyperlinkCollection> getHyperlinkCollection(const PvDbObject& object, bool oneOnly) const;
    /// Replaces the object's hyperlinks, registering "PE_URL" in its database.
    virtual void setHyperlinkCollection(PvDbObject& object, const PvDbHyperlinkCollection& collection) const;
    virtual int getHyperlinkCount(const PvDbObjectIdArray& path) const;
    virtual int getHyperlinkCount(const PvDbObject& object) const;
    virtual bool hasHyperlink(const PvDbObjectIdArray& path) const;
    virtual bool hasHyperlink(const PvDbObject& object) const;
};

/// For the database module's start and end.
void pvDbAttachHyperlinkProtocol();
void pvDbDetachHyperlinkProtocol();
