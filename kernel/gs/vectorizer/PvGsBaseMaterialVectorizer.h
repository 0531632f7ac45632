/// The vectorizer of devices that shade with materials and textures: before each primitive it makes the material's item
/// and the texture mapping of the primitive current.
#pragma once

#include "kernel/gi/materials/PvGiMapperItem.h"
#include "kernel/gi/materials/PvGiMaterialItem.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

class PvGsMaterialNode;

#include <memory>
#include <optional>
#include <vector>

/// A device builds its material items in createMaterialItem and applies them in applyMaterialItem. Mapping that needs
/// the extents of a drawable not yet measured can wait: the mapper's state is kept in a delayed entry, with the
/// device's own entries after it, and all are played in order once the drawable has been drawn and measured.
class PvGsBaseMaterialVectorizer : public PvGsBaseVectorizer
{
public:
    enum class MaterialOption : std::uint32_t {
        TextureMapping = 0x1,   ///< Keeps a mapper item.
        MaterialItems = 0x2,    ///< Builds and applies material items.
        MapperPerChannel = 0x4, ///< The mapper item has a mapper for each channel of a material.
        DelayedMapping = 0x10,  ///< Mapping that needs a drawable's extents waits until it has been drawn.
    };
    using MaterialOptions = PvFlags<MaterialOption>;

    /// What the vectorizer plays once the drawable has been drawn.
    class DelayCacheEntry
    {
    public:
        enum class Kind {
            Mapping = 0, ///< The mapper's state, taken again.
            Device = 1,  ///< Whatever the device put off.
        };

        virtual ~DelayCacheEntry() = default;
        virtual Kind entryKind() const { return Kind::Device; }
        /// A device's own entry asks the device to play it.
        virtual void apply(PvGsBaseMaterialVectorizer& vectorizer) { vectorizer.playDelayCacheEntry(*this); }
    };

    PvGsBaseMaterialVectorizer(PvGsView& view, MaterialOptions options);
    ~PvGsBaseMaterialVectorizer() override;

    MaterialOptions materialOptions() const { return m_options; }
    /// Never while mappings wait for the extents of what is drawn: a drawable passed over unopened tells them nothing.
    bool mayPassOverChildren() override
    {
        return !m_options.has(MaterialOption::DelayedMapping) && PvGsBaseVectorizer::mayPassOverChildren();
    }
    /// A change to the mapping options makes a new mapper item, or drops it.
    void setMaterialOptions(MaterialOptions options);
    /// The mapper item, with the current drawable's data given to it first when `update` is set.
    const PvSmartPtr<PvGiMapperItem>& mapperItem(bool update);
    bool hasMaterialItem() const { return m_materialItem != nullptr; }
    const PvSmartPtr<PvGiMaterialItem>& currentMaterialItem() const { return m_materialItem; }
    void setCurrentMaterialItem(PvSmartPtr<PvGiMaterialItem> item) { m_materialItem = std::move(item); }
    void resetCurrentMaterialItem() { m_materialItem.reset(); }
    /// Whether mapping waits for the drawable's extents.
    bool isMappingDelayed() const;
    /// The list owns it, and plays it after the delayed mapping before it.
    void addDelayCacheEntry(std::unique_ptr<DelayCacheEntry> entry);
    /// Whether every mapper that the item keeps is set.
    bool hasMappers() const;
    /// What a primitive without a material is drawn in.
    const PvGiMaterialTraitsData& defaultMaterialTraits() const { return m_defaultTraits; }

    /// Makes the material of `materialId`, or the default one for none, current. A material node keeps its traits
    /// and the item made for this vectorizer's view. Nothing happens in an extents pass.
    void processMaterial(PvDbStub* materialId, PvGsMaterialNode* node = nullptr);
    void processMaterialNode(PvDbStub* materialId, PvGsNode* node) override;

    void beginViewVectorization() override;
    void endViewVectorization() override;
    void beginMetafile(PvRxObject& metafile) override;
    bool endMetafile(PvRxObject& metafile) override;
    /// Before each primitive.
    void onTraitsModified() override;

protected:
    /// A transform for the mapper, where the device has one.
    virtual std::optional<PvGeMatrix3d> getMappingTransform() const { return std::nullopt; }
    /// A view that does not shade needs no material.
    virtual bool skipMaterial(PvDbStub* materialId) const;
    virtual void resetMaterialItem() {}
    virtual PvSmartPtr<PvGiMaterialItem> createMaterialItem(PvGiMaterialItem* /*previous*/, PvDbStub* /*materialId*/,
                                                            const PvGiMaterialTraitsData& /*traits*/)
    {
        return nullptr;
    }
    virtual void applyMaterialItem(PvGiMaterialItem* /*item*/, PvDbStub* /*materialId*/) {}
    virtual void playDelayCacheEntry(DelayCacheEntry& /*entry*/) {}
    virtual void delayCacheEntryAdded() {}
    virtual void delayCacheFlushed(const PvGiDrawable& /*drawable*/) {}
    /// The extents that the current model keeps of the drawable, from any view; false when it knows none.
    virtual bool cachedDrawableExtents(const PvGiDrawable& drawable, PvGeExtents3d& extents);
    /// Measured, by drawing it when there is no other way; false when it draws nothing.
    virtual bool computeDrawableExtents(const PvGiDrawable& drawable, PvGeExtents3d& extents);

    bool doDraw(PvGiAttributes attributes, const PvGiDrawable& drawable) override;

private:
    class DelayedMapping;

    /// What the mapper item was last set up for.
    struct MappingKey {
        std::optional<PvGiMapper> mapper;
        PvDbStub* material = nullptr;

        bool operator==(const MappingKey&) const = default;
    };

    PvSmartPtr<PvGiMapperItem> createMapperItem() const;
    /// A new mapper item, set up for nothing yet.
    void replaceMapperItem();
    void updateMapper();
    void setUpMapping(PvDbStub* materialId, const PvGiMaterialTraitsData& traits);
    void setUpMaterialItem(PvDbStub* materialId, const PvGiMaterialTraitsData& traits, PvGsMaterialNode* node);
    /// The item for a material: the node's when it is still valid for this view, else a new one.
    PvSmartPtr<PvGiMaterialItem> materialItemOf(PvDbStub* materialId, const PvGiMaterialTraitsData& traits,
                                                PvGsMaterialNode* node);
    void flushDelayedEntries(const PvGiDrawable& drawable);

    MaterialOptions m_options;
    bool m_materialProcessed = false;
    bool m_mapperNeedsUpdate = false;
    const PvGiDrawable* m_lastDrawable = nullptr;
    PvGeExtents3d m_drawableExtents;
    bool m_extentsValid = false;
    bool m_extentsSeen = false;
    std::optional<MappingKey> m_delayedKey;
    /// What the mapper item holds now.
    MappingKey m_currentKey;
    std::vector<std::unique_ptr<DelayCacheEntry>> m_delayed;
    PvSmartPtr<PvGiMaterialItem> m_materialItem;
    /// The material that the current item was made for.
    PvDbStub* m_itemMaterial = nullptr;
    PvSmartPtr<PvGiMapperItem> m_mapperItem;
    PvGiMaterialTraitsData m_defaultTraits;
    PvSmartPtr<PvGiMaterialItem> m_defaultItem;
};
