/// The module "RecomputeDimBlock": it attaches to each dimension class the extension that builds its block anew.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/dimensions/PvDbDimensionRecomputePE.h"
#include "kernel/runtime/modules/PvRxModule.h"

#include <array>

class PvDbDimStyleTableRecord;

/// What the nine kinds share: the effective style, the run of the recomputor, and the block that receives what it
/// built. A kind adds only the recomputor it creates.
class PvDbDimRecomputePEImpl : public PvDbDimensionRecomputePE
{
public:
    using Factory = PvSmartPtr<PvDimRecomputor> (*)();

    explicit PvDbDimRecomputePEImpl(Factory factory) : m_factory(factory) {}

    void updateMeasurement(PvDbDimension& dimension) const override;
    bool recomputeDimBlock(PvDbDimension& dimension, PvDbDimensionObjectContextData* data) const override;
    PvString formatMeasurement(PvDbDimension& dimension, double measurement, PvStringView text) const override;
    PvSmartPtr<PvDimRecomputor> createRecomputor() const override;

private:
    /// Measures and builds the entities, and returns where their block is placed in the dimension's plane; PvError
    /// leaves nothing changed.
    PvGePoint2d build(PvDbDimension& dimension, PvDbDimensionObjectContextData* data, PvDbDimStyleTableRecord& style,
                      PvDbEntityPtrArray& entities) const;

    Factory m_factory;
};

class PvRecomputeDimBlockModule final : public PvRxModule
{
public:
    static constexpr PvStringView kName = u"RecomputeDimBlock";

    PvRecomputeDimBlockModule();

    /// NotInitializedYet when the database's module has not registered the dimension classes.
    void initApp() override;
    void uninitApp() override;

private:
    struct Kind {
        const PvRxClass* dimension;
        PvDbDimRecomputePEImpl::Factory factory;
    };
    static const std::array<Kind, 9> kKinds;

    /// One extension per kind, in the order of kKinds; a kind without a recomputor yet has none.
    std::array<PvSmartPtr<PvDbDimRecomputePEImpl>, 9> m_extensions;
    PvSmartPtr<PvRxModule> m_databaseModule;
};
