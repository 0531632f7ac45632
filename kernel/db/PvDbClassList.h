/// The classes that one drawing uses beyond the fixed types of the format, with the numbers its file gives them.
#pragma once

#include "kernel/runtime/PvRxClass.h"
#include "kernel/runtime/PvString.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

/// A database's list is `database.feature<PvDbClassList>()`. Numbers never move, so a class may have several.
class PvDbClassList
{
public:
    static constexpr int kFirstNumber = 500;

    /// Enters what a file's class section says of one class, and answers what now stands for it: the database class
    /// of that name if there is one, else the record itself, which the list keeps alive. A number that is taken, or
    /// none, gives the next free one. Skipped numbers repeat the first class: InvalidIndex if there is none.
    const PvRxClass* registerFileClass(std::shared_ptr<const PvRxClass> record,
                                       std::optional<std::uint16_t> number = {});
    /// Enters a class whose objects the drawing holds. It takes the place of one of the same name.
    void addClass(const PvRxClass* rxClass);
    /// Enters a class of another drawing unless this one has its name, and answers the class that has it here.
    const PvRxClass* importClass(const PvRxClass* rxClass, const PvDbClassList& source);
    /// The class's number is given out again only if it was the last.
    void remove(PvStringView name);

    /// These two answer null when there is no such class.
    const PvRxClass* classByNumber(int number) const;
    const PvRxClass* classByName(PvStringView name) const;
    /// The latest number of the class. Throws InvalidKey for one that is not listed.
    int classNumber(const PvRxClass* rxClass) const;
    /// In the order of their numbers; null where one was removed.
    PvRxClassList classes() const { return m_classes; }

private:
    const PvRxClass* append(const PvRxClass* rxClass);
    std::size_t nextNumber() const { return kFirstNumber + m_classes.size(); }

    std::vector<const PvRxClass*> m_classes;
    std::unordered_map<PvString, std::size_t, PvStringHash, std::equal_to<>> m_positions;
    std::unordered_map<const PvRxClass*, std::shared_ptr<const PvRxClass>> m_records;
};
