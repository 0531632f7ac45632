/// What the node cache knows of a material: its traits, taken once, and what each view's device made of it.
#pragma once

#include "kernel/gi/traits/PvGiMaterialTraits.h"
#include "kernel/gs/model/PvGsNode.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <map>

class PvDbStub;
class PvRxObject;

class PvGsMaterialNode final : public PvGsNodeWithoutGraphics
{
public:
    PvGsMaterialNode(PvGsModel& model, PvDbStub* materialId) : m_model(model), m_materialId(materialId) {}

    PvGsNodeKind nodeType() const override { return PvGsNodeKind::Material; }
    PvGsModel& model() const override { return m_model; }
    PvDbStub* materialId() const { return m_materialId; }
    const PvGiMaterialTraitsData& traits() const { return m_traits; }
    bool hasTraits() const { return m_hasTraits; }
    /// Whether per-view data was asked for since the traits were last brought up to date.
    bool isPerViewDataRequested() const { return m_perViewDataRequested; }

    /// Takes the material's traits, unless they are still valid.
    void updateTraits(PvGsBaseVectorizer& vectorizer);
    /// Forgets the traits and what every view made of them: they are taken again when next used.
    void invalidateTraits();

    /// What the device of a view made of the material: none, and in need of being made, at first.
    struct PerViewData {
        bool needsRefresh = true;
        PvSmartPtr<PvRxObject> deviceData;
    };
    /// The entry of the vectorizer's view, made when there is none.
    PerViewData& perViewData(const PvGsBaseVectorizer& vectorizer);
    /// True for a view without an entry.
    bool needsRefresh(const PvGsBaseVectorizer& vectorizer) const;
    void clearRefresh(const PvGsBaseVectorizer& vectorizer);
    /// Null for a view without an entry.
    PvRxObject* deviceData(const PvGsBaseVectorizer& vectorizer) const;
    void setDeviceData(const PvGsBaseVectorizer& vectorizer, PvSmartPtr<PvRxObject> data);

    /// Makes the material current in the vectorizer, taking its traits again when they are no longer valid; none when
    /// the material no longer opens.
    void display(PvGsDisplayContext& context) override;
    void invalidateAll() override { invalidateTraits(); }

private:
    const PerViewData* findPerViewData(const PvGsBaseVectorizer& vectorizer) const;

    PvGsModel& m_model;
    PvDbStub* const m_materialId;
    PvGiMaterialTraitsData m_traits;
    bool m_hasTraits = false;
    bool m_perViewDataRequested = false;
    std::map<const PvGsView*, PerViewData> m_perView;
};
