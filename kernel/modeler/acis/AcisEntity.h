/// The base of every record of a model, the attribute base, the records of unknown class, and the record factory.
#pragma once

#include "kernel/modeler/acis/AcisStream.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ACIS {

class File;
class Attrib;

/// One record. The model makes and owns it (`File::make`).
class ENTITY
{
public:
    explicit ENTITY(File& file) : m_file(&file) {}
    virtual ~ENTITY() = default;
    ENTITY(const ENTITY&) = delete;
    ENTITY& operator=(const ENTITY&) = delete;

    File& file() const { return *m_file; }
    /// For a record that moves to another model.
    void setFile(File& file) { m_file = &file; }
    /// The position in the model's record table after a load or an edit; the filed number while a file is read or
    /// written.
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    int historyIndex() const { return m_historyIndex; }

    /// The full type name as filed: the class words joined by "-", the most derived first, after the words of an
    /// unknown prefix.
    std::string filedName(int version) const;
    /// The name of the class alone; empty for a record of unknown class.
    virtual std::string typeName(int version) const = 0;

    /// Reads or writes the fields that follow the record's name, in filing order.
    virtual void transfer(AUXStream& stream);
    /// Turns every pointer from a filed index into the record, checking that it is of the kind the field takes.
    virtual void resolve();

    Attrib* attribute() const;
    AUXPointer& attributePointer() { return m_attribute; }
    /// Links a free attribute at the end of the chain: AttributeInUse for one that is linked already.
    void attachAttribute(Attrib& attribute);
    /// Unlinks an attribute of the chain, which stays in the model's table; the attributes that hang off it are
    /// destroyed. Invalid for one that is not in the chain.
    void detachAttribute(Attrib& attribute);
    /// Unlinks every attribute of the chain that passes the test, as detachAttribute does, in one walk of the chain;
    /// answers them. The caller destroys them or links them elsewhere.
    std::vector<Attrib*> removeAttributes(const std::function<bool(const Attrib&)>& isRemoved);

    /// What followed the fields of the class: kept for a record whose name begins with words of no known class.
    bool hasUnknownPart() const { return m_hasUnknownPart; }
    const std::string& unknownPrefix() const { return m_unknownPrefix; }
    const TokenList& unknownTokens() const { return m_unknownTokens; }
    void setUnknownPrefix(std::string prefix)
    {
        m_unknownPrefix = std::move(prefix);
        m_hasUnknownPart = true;
    }
    void transferUnknownPart(AUXStream& stream);

protected:
    /// Resolves a pointer to a record that must be of class Target (or null): another kind is invalid data.
    template <class Target>
    void resolveAs(AUXPointer& pointer);

private:
    void resolveTo(AUXPointer& pointer);

    File* m_file;
    int m_index = -1;
    AUXPointer m_attribute;
    std::int32_t m_historyIndex = -1;
    bool m_hasUnknownPart = false;
    std::string m_unknownPrefix;
    TokenList m_unknownTokens;
};

/// Destroys the attributes that hang off a record, and theirs in turn, leaving their slots in the model's table
/// empty; each is met once however their chains are linked.
void destroyAttributesOf(ENTITY& owner);

/// The target of a resolved pointer, or null.
ENTITY* targetOf(const AUXPointer& pointer);
/// The index that a pointer files as: its target's index, or the filed index of an unresolved one.
int indexForWrite(const AUXPointer& pointer);

/// The base of every attribute: the chain of attributes of one owner.
class Attrib : public ENTITY
{
public:
    using ENTITY::ENTITY;
    std::string typeName(int) const override { return "attrib"; }
    void transfer(AUXStream& stream) override;
    void resolve() override;

    Attrib* next() const { return static_cast<Attrib*>(targetOf(m_next)); }
    Attrib* previous() const { return static_cast<Attrib*>(targetOf(m_previous)); }
    ENTITY* owner() const { return targetOf(m_owner); }
    void setNext(Attrib* next) { m_next = next; }
    void setPrevious(Attrib* previous) { m_previous = previous; }
    void setOwner(ENTITY* owner) { m_owner = owner; }

private:
    AUXPointer m_next;
    AUXPointer m_previous;
    AUXPointer m_owner;
};

/// A record with a pattern pointer: the topology, geometry and point records.
class ENTITYPatTemplate : public ENTITY
{
public:
    using ENTITY::ENTITY;
    void transfer(AUXStream& stream) override;
    void resolve() override;

private:
    AUXPointer m_pattern;
};

/// A record whose name names no known class: its fields after the base are kept as tokens.
class UnknownEntity : public ENTITY
{
public:
    using ENTITY::ENTITY;
    std::string typeName(int) const override { return {}; }
};

/// The header record that models of version 20800 and later begin with.
class AsmHeader : public ENTITY
{
public:
    static constexpr std::string_view kDefaultVersionText = "208.0.4.7009";
    using ENTITY::ENTITY;
    std::string typeName(int) const override { return "asmheader"; }
    void transfer(AUXStream& stream) override;
    const std::string& versionText() const { return m_versionText; }

private:
    std::string m_versionText{kDefaultVersionText};
};

/// What ends a record list instead of a record.
enum class RecordOutcome { Record, EndOfData, HistoryData, EndOfAsmData };

/// Reads the next record into the model; null with the outcome for an end marker.
ENTITY* readRecord(AUXStreamIn& stream, RecordOutcome& outcome);
void writeRecord(ENTITY& record, AUXStreamOut& stream);

/// A record of the class that `name` names exactly, registered in the model; null for a name of no class.
ENTITY* createRecord(File& file, std::string_view name);

} // namespace ACIS

#include "kernel/modeler/acis/AcisEntity.inl"
