/// A std::vector whose element access is checked, since so many indexes come from files.
#pragma once

#include "kernel/runtime/PvResult.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

/// A bad index throws InvalidIndex; a size that no array could have throws OutOfMemory.
template <class T>
class PvArray : public std::vector<T>
{
    using Base = std::vector<T>;

public:
    using Base::Base;
    using typename Base::const_reference;
    using typename Base::reference;

    PvArray() = default;
    PvArray(Base elements) : Base(std::move(elements)) {}
    explicit PvArray(std::size_t count) : Base(checkedSize(count)) {}

    template <class Element, std::size_t Extent>
    requires std::is_same_v<std::remove_const_t<Element>, T>
    explicit PvArray(std::span<Element, Extent> elements) : Base(elements.begin(), elements.end()) {}

    reference operator[](std::size_t index) { return Base::operator[](checkedIndex(index)); }
    const_reference operator[](std::size_t index) const { return Base::operator[](checkedIndex(index)); }
    reference at(std::size_t index) { return (*this)[index]; }
    const_reference at(std::size_t index) const { return (*this)[index]; }
    reference front() { return (*this)[0]; }
    const_reference front() const { return (*this)[0]; }
    reference back() { return (*this)[this->size() - 1]; }
    const_reference back() const { return (*this)[this->size() - 1]; }

    void reserve(std::size_t count) { Base::reserve(checkedSize(count)); }
    void resize(std::size_t count) { Base::resize(checkedSize(count)); }
    void resize(std::size_t count, const T& fill) { Base::resize(checkedSize(count), fill); }

    void pop_back()
    {
        checkedIndex(0);
        Base::pop_back();
    }

    /// An index equal to the size appends.
    void insertAt(std::size_t index, T value)
    {
        if (index > this->size())
            pvThrowError(PvResult::InvalidIndex);
        this->insert(this->begin() + index, std::move(value));
    }

    void removeAt(std::size_t index) { this->erase(this->begin() + checkedIndex(index)); }

    /// The elements may be the array's own.
    void append(std::span<const T> elements)
    {
        const std::less<const T*> precedes;
        if (precedes(elements.data(), this->data()) || !precedes(elements.data(), this->data() + this->size())) {
            this->insert(this->end(), elements.begin(), elements.end());
            return;
        }
        const std::size_t first = elements.data() - this->data();
        for (std::size_t i = 0; i < elements.size(); ++i)
            this->push_back(Base::operator[](first + i));
    }

    template <class Value>
    bool contains(const Value& value) const
    {
        return std::find(this->begin(), this->end(), value) != this->end();
    }

    /// Removes the first element equal to the value, and tells whether there was one.
    template <class Value>
    bool remove(const Value& value)
    {
        const auto found = std::find(this->begin(), this->end(), value);
        if (found == this->end())
            return false;
        this->erase(found);
        return true;
    }

private:
    std::size_t checkedIndex(std::size_t index) const
    {
        if (index >= this->size()) [[unlikely]]
            pvThrowError(PvResult::InvalidIndex);
        return index;
    }

    static std::size_t checkedSize(std::size_t count)
    {
        if (count > PTRDIFF_MAX / sizeof(T)) [[unlikely]]
            pvThrowError(PvResult::OutOfMemory);
        return count;
    }
};

using PvBinaryData = PvArray<std::uint8_t>;
