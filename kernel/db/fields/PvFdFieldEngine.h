/// The service through which fields find the evaluators that compute them. Evaluators come from loaders that a
/// host registers; without any, fields keep the values that their drawing stored.
#pragma once

#include "kernel/db/fields/PvValue.h"
#include "kernel/runtime/PvRxObject.h"

class PvDbDatabase;
class PvDbField;
class PvDbObject;

/// What an evaluator reports of one evaluation.
class PvFdFieldResult
{
public:
    /// With none, the value forgets its kind.
    void setFieldValue(const PvValue* value);
    void setEvaluationStatus(std::int32_t status, std::int32_t errorCode = 0, PvStringView message = {});

    const PvFieldValue& value() const { return m_value; }
    std::int32_t status() const { return m_status; }
    std::int32_t errorCode() const { return m_errorCode; }
    const PvString& errorMessage() const { return m_errorMessage; }

private:
    PvFieldValue m_value;
    std::int32_t m_status = 1;
    std::int32_t m_errorCode = 0;
    PvString m_errorMessage;
};

class PvFdFieldEvaluator
{
public:
    virtual ~PvFdFieldEvaluator() = default;
    virtual void initialize(PvDbObject& field) = 0;
    virtual PvResult evaluate(PvDbField& field, PvDbDatabase* database, PvFdFieldResult& result) = 0;
};

class PvFdFieldEvaluatorLoader
{
public:
    virtual ~PvFdFieldEvaluatorLoader() = default;
    virtual PvFdFieldEvaluator* getEvaluator(PvStringView evaluatorId) = 0;
    virtual PvFdFieldEvaluator* findEvaluator(const PvDbField& field, PvStringView code) = 0;
};

/// Kept in the engine's list; nothing notifies it here.
class PvFdFieldReactor
{
public:
    virtual ~PvFdFieldReactor() = default;
};

/// Lists loaders and reactors without owning them: they must outlive their registration.
class PvFdFieldEngine : public PvRxObject
{
    PV_DECLARE_CLASS(PvFdFieldEngine, PvRxObject);

public:
    static constexpr PvStringView kServiceName = u"FieldEngine";

    /// Once each, at the end.
    void registerEvaluatorLoader(PvFdFieldEvaluatorLoader* loader);
    void unregisterEvaluatorLoader(PvFdFieldEvaluatorLoader* loader);
    std::size_t evaluatorLoaderCount() const { return m_loaders.size(); }
    /// Null beyond the count.
    PvFdFieldEvaluatorLoader* evaluatorLoaderAt(std::size_t index) const;
    /// The first that a loader gives, asked in the order of registration.
    PvFdFieldEvaluator* getEvaluator(PvStringView evaluatorId) const;
    PvFdFieldEvaluator* findEvaluator(const PvDbField& field, PvStringView code) const;

    void registerFieldReactor(PvFdFieldReactor* reactor);
    void unregisterFieldReactor(PvFdFieldReactor* reactor);

    /// Puts an engine into the service dictionary, and takes it out again.
    static void start();
    static void stop();

private:
    PvArray<PvFdFieldEvaluatorLoader*> m_loaders;
    PvArray<PvFdFieldReactor*> m_reactors;
};

/// Null while the service is not there; throws NotThatKindOfClass for a service of another class.
PvSmartPtr<PvFdFieldEngine> pvFieldEngine();
