#include "kernel/gs/model/PvGsMetafileHolder.h"

namespace {

using Fact = PvGiViewDependency;
using Form = PvGsMetafileHolder::Form;

/// The regeneration types that the array by regeneration type holds, from its first entry.
constexpr PvGiRegenType kFirstRegenType = PvGiRegenType::StandardDisplay;
constexpr PvGiRegenType kLastRegenType = PvGiRegenType::Render;

} // namespace

PvGsMetafileHolder::PvGsMetafileHolder(PvGsMetafileHolder&& other) noexcept
    : m_form(std::exchange(other.m_form, Form::Single)), m_regenType(other.m_regenType),
      m_isRegenTypeAware(std::exchange(other.m_isRegenTypeAware, false)), m_single(std::move(other.m_single)),
      m_entries(std::exchange(other.m_entries, {}))
{}

PvGsMetafileHolder& PvGsMetafileHolder::operator=(PvGsMetafileHolder&& other) noexcept
{
    if (this != &other) {
        m_form = std::exchange(other.m_form, Form::Single);
        m_regenType = other.m_regenType;
        m_isRegenTypeAware = std::exchange(other.m_isRegenTypeAware, false);
        m_single = std::move(other.m_single);
        m_entries = std::exchange(other.m_entries, {});
    }
    return *this;
}

std::optional<std::size_t> PvGsMetafileHolder::regenTypeIndex(PvGiRegenType regenType)
{
    if (regenType < kFirstRegenType || regenType > kLastRegenType)
        return std::nullopt;
    return static_cast<std::size_t>(regenType) - static_cast<std::size_t>(kFirstRegenType);
}

PvGsEntityMetafile* PvGsMetafileHolder::find(std::int32_t localId) const
{
    if (m_form != Form::ByViewport || localId < 0 || static_cast<std::size_t>(localId) >= m_entries.size())
        return nullptr;
    return m_entries[static_cast<std::size_t>(localId)].get();
}

PvGiViewDependencies PvGsMetafileHolder::awareFlags(std::size_t index) const
{
    switch (m_form) {
    case Form::Single:
    case Form::ForRegenType: return m_single ? m_single->awareFlags : PvGiViewDependencies();
    case Form::ByRegenType:
        return m_isRegenTypeAware ? PvGiViewDependencies{Fact::RegenType, Fact::RenderMode}
                                  : PvGiViewDependencies{Fact::RenderMode};
    case Form::ByViewport: break;
    }
    const PvSmartPtr<Metafile>& entry = m_entries[index];
    return entry ? entry->awareFlags : PvGiViewDependencies();
}

void PvGsMetafileHolder::setAt(std::size_t index, PvSmartPtr<Metafile> metafile)
{
    if (!isArray())
        return;
    if (index >= m_entries.size())
        m_entries.resize(index + 1);
    m_entries[index] = std::move(metafile);
}

void PvGsMetafileHolder::setSingle(PvSmartPtr<Metafile> metafile)
{
    release();
    m_single = std::move(metafile);
}

void PvGsMetafileHolder::setForRegenType(PvSmartPtr<Metafile> metafile, PvGiRegenType regenType)
{
    const std::optional<std::size_t> index = regenTypeIndex(regenType);
    if (!index)
        return;
    if (m_form == Form::ForRegenType && m_regenType != regenType)
        toRegenTypeArray();
    if (m_form == Form::ByRegenType) {
        setAt(*index, metafile);
    } else if (m_form == Form::ForRegenType) {
        m_single = metafile;
        m_isRegenTypeAware = false;
    } else if (m_form == Form::Single) {
        setSingle(metafile);
    } else {
        return;
    }
    if (!metafile)
        return;
    if (m_form == Form::Single) {
        m_form = Form::ForRegenType;
        m_regenType = regenType;
    }
    m_isRegenTypeAware = metafile->awareFlags.has(Fact::RegenType);
}

void PvGsMetafileHolder::toRegenTypeArray()
{
    if (isArray())
        return;
    PvArray<PvSmartPtr<Metafile>> entries;
    if (m_form == Form::ForRegenType && m_single) {
        const std::size_t index = *regenTypeIndex(m_regenType);
        entries.resize(index + 1);
        entries[index] = m_single;
    }
    release();
    m_entries = std::move(entries);
    m_form = Form::ByRegenType;
}

void PvGsMetafileHolder::toViewportArray(std::int32_t highestId, std::span<const ViewInUse> views)
{
    if (m_form == Form::ByViewport)
        return;
    if (highestId < 0) {
        release();
        m_form = Form::ByViewport;
        return;
    }
    const std::size_t count = static_cast<std::size_t>(highestId) + 1;
    PvArray<PvSmartPtr<Metafile>> entries(count);
    if (!isEmpty() && !(isArray() && m_entries.empty())) {
        for (const ViewInUse& view : views) {
            const std::optional<std::size_t> typeIndex = regenTypeIndex(view.regenType);
            if (view.localId < 0 || static_cast<std::size_t>(view.localId) >= count || !typeIndex)
                continue;
            PvSmartPtr<Metafile>& entry = entries[static_cast<std::size_t>(view.localId)];
            if (m_form == Form::ByRegenType && *typeIndex < m_entries.size())
                entry = m_entries[*typeIndex];
            else if (m_form == Form::ForRegenType && m_regenType == view.regenType)
                entry = m_single;
        }
    }
    release();
    m_entries = std::move(entries);
    m_form = Form::ByViewport;
}

void PvGsMetafileHolder::release()
{
    m_form = Form::Single;
    m_regenType = kFirstRegenType;
    m_isRegenTypeAware = false;
    m_single = nullptr;
    m_entries.clear();
}

std::size_t PvGsMetafileHolder::prune(const std::function<bool(const Metafile&)>& isReusable)
{
    if (!isArray()) {
        if (m_single && !isReusable(*m_single))
            release();
        return m_single ? 1 : 0;
    }
    std::size_t kept = 0;
    for (PvSmartPtr<Metafile>& entry : m_entries) {
        if (entry && !isReusable(*entry))
            entry = nullptr;
        kept += entry ? 1 : 0;
    }
    if (kept == 0)
        release();
    return kept;
}
