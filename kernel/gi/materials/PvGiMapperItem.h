/// The mapper entries with which a renderer draws one object in one material, and what they were set up from, so that
/// the next object may reuse them.
#pragma once

#include "kernel/gi/materials/PvGiMapperItemEntry.h"
#include "kernel/gi/traits/PvGiMaterialTraits.h"

#include <array>
#include <optional>

/// The diffuse channel. An object mapper, where given, overrides the material's; without an object transform the
/// entry keeps the one it has.
class PvGiMapperItem : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiMapperItem, PvRxObject);

    /// Only the diffuse channel; a material without a diffuse map leaves the item without an entry.
    void setFromMaterial(const PvGiMaterialTraitsData& traits, const PvGiMapper* objectMapper = nullptr,
                         const PvGeMatrix3d* objectTransform = nullptr);
    const PvSmartPtr<PvGiMapperItemEntry>& entry() const { return m_entry; }

    /// Sets up every channel that the item has, and remembers what it was set up from.
    virtual void set(const PvGiMaterialTraitsData& traits, std::int32_t key, const PvGiMapper* objectMapper = nullptr,
                     const PvGeMatrix3d* objectTransform = nullptr);

    // Each of these reaches only the entries that follow what it names.
    virtual void setModelTransform(const PvGeMatrix3d& transform, bool updateNow);
    virtual void setObjectExtents(const PvGeExtents3d& extents, bool updateNow);
    virtual void setObjectPoints(std::span<const PvGePoint3d> points, bool updateNow);
    virtual void setObjectTransform(const PvGeMatrix3d& transform, bool updateNow);
    virtual void setVertexTransform(const PvGeMatrix3d& transform, bool updateNow);

    bool sameModelTransform(const PvGeMatrix3d& transform) const { return m_modelTransform == transform; }
    /// Whether the item was set up with this key, this object mapper or none, and this model transform when given.
    bool matches(std::int32_t key, const PvGiMapper* objectMapper = nullptr,
                 const PvGeMatrix3d* modelTransform = nullptr) const;
    /// Like matches, but whatever object mapper the item was set up with.
    bool matchesKey(std::int32_t key, const PvGeMatrix3d* modelTransform = nullptr) const;

    /// True without an entry.
    virtual bool hasObjectMapper() const;
    virtual bool isObjectAutoTransform() const;
    virtual bool isModelAutoTransform() const;
    virtual bool dependsOnGeometry() const;
    virtual bool takesOriginFromGeometry() const;
    virtual void setInputOrigin(const PvGePoint3d& origin);
    virtual void setInputOriginFromPoints(std::span<const PvGePoint3d> points);
    /// With `onlyFromGeometry`, only entries that take their origin from the geometry.
    virtual void setInputTransform(const PvGeMatrix3d& transform, bool onlyFromGeometry);

    /// NotApplicable for a source of another class.
    void copyFrom(const PvRxObject& source) override;

protected:
    using Entry = PvSmartPtr<PvGiMapperItemEntry>;

    /// The channel's entry from its map, or none when the material lacks the map.
    static void setUpChannel(Entry& entry, const PvGiMaterialTraitsData& traits, PvGiMaterialChannel channel,
                             const PvGiMapper* objectMapper, const PvGeMatrix3d* objectTransform);
    static void followModel(PvGiMapperItemEntry& entry, const PvGeMatrix3d& transform, bool updateNow);

private:
    Entry m_entry;
    std::optional<PvGiMapper> m_objectMapper;
    std::int32_t m_key = 0;
    PvGeMatrix3d m_modelTransform;
};

/// Also an entry for each further channel, asked for by its PvGiMaterialChannel. What the item remembers is the diffuse
/// channel's.
class PvGiMapperRenderItem final : public PvGiMapperItem
{
    PV_DECLARE_CLASS(PvGiMapperRenderItem, PvGiMapperItem);

    /// InvalidInput for the diffuse channel, which is the item's own, or for anything that is not one channel.
    void setChannelFromMaterial(PvGiMaterialChannel channel, const PvGiMaterialTraitsData& traits,
                                const PvGiMapper* objectMapper = nullptr,
                                const PvGeMatrix3d* objectTransform = nullptr);
    /// The diffuse channel's is entry().
    const PvSmartPtr<PvGiMapperItemEntry>& channelMapper(PvGiMaterialChannel channel) const;

    void set(const PvGiMaterialTraitsData& traits, std::int32_t key, const PvGiMapper* objectMapper = nullptr,
             const PvGeMatrix3d* objectTransform = nullptr) override;
    void setModelTransform(const PvGeMatrix3d& transform, bool updateNow) override;
    void setObjectExtents(const PvGeExtents3d& extents, bool updateNow) override;
    void setObjectPoints(std::span<const PvGePoint3d> points, bool updateNow) override;
    void setObjectTransform(const PvGeMatrix3d& transform, bool updateNow) override;
    void setVertexTransform(const PvGeMatrix3d& transform, bool updateNow) override;
    /// Only when every entry has one.
    bool hasObjectMapper() const override;
    /// These four when any entry does.
    bool isObjectAutoTransform() const override;
    bool isModelAutoTransform() const override;
    bool dependsOnGeometry() const override;
    bool takesOriginFromGeometry() const override;
    void setInputOrigin(const PvGePoint3d& origin) override;
    void setInputOriginFromPoints(std::span<const PvGePoint3d> points) override;
    void setInputTransform(const PvGeMatrix3d& transform, bool onlyFromGeometry) override;

    void copyFrom(const PvRxObject& source) override;

private:
    template <class Test>
    bool anyChannel(Test test) const;
    template <class Change>
    void eachChannel(Change change);

    std::array<Entry, 6> m_channels;
};
