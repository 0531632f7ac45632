/// The per-scale data that annotative objects keep: what every kind has in common, and its tie to an annotation
/// scale.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/annotation/PvDbObjectContext.h"

/// One representation of an annotative object, for one context. It is an ordinary database object, owned through
/// the "AcDbContextDataManager" dictionaries of the object's extension dictionary. Its tie to its context is the id
/// of a scale object; the context itself is looked up by that scale's name and cached.
///
/// A data class files its own fields in `readContextDwgFields` and `writeContextDwgFields`, after its parent's, so
/// that the owning object's context data manager can file the data inside the object's own record.
class PvDbObjectContextData : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbObjectContextData, PvDbObject);

public:
    /// The version of the record that a new object writes.
    static constexpr std::int16_t kClassVersion = 3;

    /// The data of the object's default scale, whose values are the object's own.
    bool isDefaultContextData() const { return checked(m_isDefault); }
    void setIsDefaultContextData(bool isDefault);
    std::int16_t classVersion() const { return checked(m_classVersion); }
    /// The scale object of the context.
    PvDbObjectId scaleId() const { return checked(m_scaleId); }

    /// Null when the scale object cannot be opened or its collection has no context of that name.
    PvDbObjectContextPtr context() const;
    /// Whether `context` gives one with the same identifier.
    bool matchesContext(const PvDbObjectContext& other) const;
    /// Caches the context, which must not be null, and takes its identifier as the scale id.
    void setContext(PvDbObjectContext* context);
    /// Drops the cache; the next `context` resolves the scale id again.
    void releaseContext() { m_context = nullptr; }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

    /// The fields from the class version on, without those of every object.
    virtual void readContextDwgFields(PvDbDwgFiler& filer);
    virtual void writeContextDwgFields(PvDbDwgFiler& filer) const;

    /// As a file gives it: the context is resolved when next asked for.
    void setScaleIdFromFile(PvDbObjectId id)
    {
        m_scaleId = id;
        m_context = nullptr;
    }

protected:
    PvDbObjectContextData() = default;
    void doComposeForLoad(const PvDbConversion& from) override;
    /// The collection in which the context is looked up.
    virtual PvStringView contextCollectionName() const { return kAnnotationScalesCollection; }

private:
    PvDbObjectContextPtr resolveContext() const;

    /// Written to DXF as the file version has it, and then kept so.
    mutable std::int16_t m_classVersion = kClassVersion;
    /// Carried by every filer but the file filer; nothing else reads it.
    bool m_isCarried = true;
    bool m_isDefault = false;
    mutable PvDbObjectContextPtr m_context;
    PvDbObjectId m_scaleId;
};

using PvDbObjectContextDataPtr = PvSmartPtr<PvDbObjectContextData>;

/// Sets a value that an annotative entity keeps per scale: in the data of the current scale, through `setInData`,
/// and in the entity's own field where that data is the default one or there is none.
template <class Data, class Value, class SetInData>
void pvDbSetAtScale(Data* current, Value& own, const Value& value, SetInData&& setInData)
{
    if (current)
        setInData(*current, value);
    if (!current || current->isDefaultContextData())
        own = value;
}

/// Context data tied to an annotation scale. Objects of this very class file only the common fields.
class PvDbAnnotScaleObjectContextData : public PvDbObjectContextData
{
    PV_DECLARE_CLASS(PvDbAnnotScaleObjectContextData, PvDbObjectContextData);

public:
    PvDbAnnotScaleObjectContextData() = default;

    /// The ratio of the scale object, 0 for one without drawing units. NullObjectPointer, leaving `factor` as it
    /// was, when the scale cannot be opened.
    PvResult getScale(double& factor) const;

    /// Data classes go on reading their groups under the same marker.
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// Files before R2000 keep the data only while SAVEROUNDTRIP is on, DXF files as proxies; without it, it is lost.
    void doDecomposeForSave(const PvDbConversion& to) override;
    Replacement replacementForSave(const PvDbConversion& to) override;
};
