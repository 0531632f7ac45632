/// How an entity node keeps its metafiles: one that serves every view, one for a regeneration type, one for each
/// regeneration type, or one for each of the model's view numbers.
#pragma once

#include "kernel/gs/model/PvGsEntityMetafile.h"

#include <functional>
#include <optional>

class PvGsMetafileHolder
{
public:
    using Metafile = PvGsEntityMetafile;

    enum class Form {
        /// Nothing, or one metafile for every view.
        Single,
        /// One metafile recorded for one regeneration type.
        ForRegenType,
        /// Indexed by regeneration type, from the standard display's.
        ByRegenType,
        /// Indexed by the model-local view number.
        ByViewport,
    };

    /// A view that takes part in an update, by its model-local number, with the regeneration type it draws in.
    struct ViewInUse {
        std::int32_t localId;
        PvGiRegenType regenType;
    };

    PvGsMetafileHolder() = default;
    PvGsMetafileHolder(const PvGsMetafileHolder&) = delete;
    PvGsMetafileHolder& operator=(const PvGsMetafileHolder&) = delete;
    PvGsMetafileHolder(PvGsMetafileHolder&& other) noexcept;
    PvGsMetafileHolder& operator=(PvGsMetafileHolder&& other) noexcept;

    Form form() const { return m_form; }
    bool isArray() const { return m_form == Form::ByRegenType || m_form == Form::ByViewport; }
    /// Neither a metafile nor an array, not even an empty one.
    bool isEmpty() const { return m_form == Form::Single && !m_single; }

    /// Of the single forms.
    const PvSmartPtr<Metafile>& single() const { return m_single; }
    /// That of a metafile of the form ForRegenType.
    PvGiRegenType singleRegenType() const { return m_regenType; }
    /// Whether the metafile of the form ForRegenType depends on the regeneration type.
    bool isSingleRegenTypeAware() const { return m_isRegenTypeAware; }

    /// Of the array forms.
    std::size_t size() const { return m_entries.size(); }
    /// InvalidIndex beyond the array.
    const PvSmartPtr<Metafile>& at(std::size_t index) const { return m_entries[index]; }
    /// That of the view's number in the form ByViewport; null beyond the array and in other forms.
    Metafile* find(std::int32_t localId) const;

    /// Single form: the metafile's, none when empty. By regeneration type: the regeneration type and, when the
    /// metafile of the form ForRegenType that it came from depended on it, the render mode, whatever the entries
    /// hold. By view number: those of the entry, which must be there (InvalidIndex).
    PvGiViewDependencies awareFlags(std::size_t index) const;

    /// Array forms: grows the array to hold the index, and replaces the entry.
    void setAt(std::size_t index, PvSmartPtr<Metafile> metafile);
    /// Releases what is held, and keeps the metafile for every view.
    void setSingle(PvSmartPtr<Metafile> metafile);
    /// For a view of that regeneration type: as a single metafile of that type, or in the array by type.
    void setForRegenType(PvSmartPtr<Metafile> metafile, PvGiRegenType regenType);
    /// No change to an array. A metafile for one regeneration type keeps its place; anything else is released.
    void toRegenTypeArray();
    /// One-way. The entries of the views that take part, whose numbers are at most `highestId`, come from the
    /// metafiles for their regeneration types; anything else is released.
    void toViewportArray(std::int32_t highestId, std::span<const ViewInUse> views);
    /// Empties the holder, of its array too.
    void release();
    /// Releases the metafiles that are not reusable, and the holder when none stays. Answers how many stay.
    std::size_t prune(const std::function<bool(const Metafile&)>& isReusable);

    /// Each metafile held, with its index in the array forms (0 in the single forms).
    template <class Visit>
    void forEach(Visit visit) const
    {
        if (!isArray()) {
            if (m_single)
                visit(std::size_t(0), *m_single);
            return;
        }
        for (std::size_t index = 0; index < m_entries.size(); ++index) {
            if (m_entries[index])
                visit(index, *m_entries[index]);
        }
    }

    /// The index of a regeneration type in the array by regeneration type; none for a type that has none.
    static std::optional<std::size_t> regenTypeIndex(PvGiRegenType regenType);

private:
    Form m_form = Form::Single;
    PvGiRegenType m_regenType = PvGiRegenType::StandardDisplay;
    bool m_isRegenTypeAware = false;
    PvSmartPtr<Metafile> m_single;
    PvArray<PvSmartPtr<Metafile>> m_entries;
};
