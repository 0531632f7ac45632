#include "kernel/db/fields/PvFdFieldEngine.h"

#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxDictionary.h"

#include <algorithm>

PV_DEFINE_CLASS(PvFdFieldEngine);

namespace {

/// Adds once, at the end.
template <class T>
void addOnce(PvArray<T*>& list, T* item)
{
    if (item && std::ranges::find(list, item) == list.end())
        list.push_back(item);
}

template <class T>
void removeFirst(PvArray<T*>& list, T* item)
{
    if (const auto found = std::ranges::find(list, item); found != list.end())
        list.erase(found);
}

} // namespace

void PvFdFieldResult::setFieldValue(const PvValue* value)
{
    if (value)
        m_value = *value;
    else
        m_value.reset();
}

void PvFdFieldResult::setEvaluationStatus(std::int32_t status, std::int32_t errorCode, PvStringView message)
{
    m_status = status;
    m_errorCode = errorCode;
    m_errorMessage = message;
}

void PvFdFieldEngine::registerEvaluatorLoader(PvFdFieldEvaluatorLoader* loader)
{
    addOnce(m_loaders, loader);
}

void PvFdFieldEngine::unregisterEvaluatorLoader(PvFdFieldEvaluatorLoader* loader)
{
    removeFirst(m_loaders, loader);
}

PvFdFieldEvaluatorLoader* PvFdFieldEngine::evaluatorLoaderAt(std::size_t index) const
{
    return index < m_loaders.size() ? m_loaders[index] : nullptr;
}

PvFdFieldEvaluator* PvFdFieldEngine::getEvaluator(PvStringView evaluatorId) const
{
    for (PvFdFieldEvaluatorLoader* loader : m_loaders) {
        if (PvFdFieldEvaluator* evaluator = loader->getEvaluator(evaluatorId))
            return evaluator;
    }
    return nullptr;
}

PvFdFieldEvaluator* PvFdFieldEngine::findEvaluator(const PvDbField& field, PvStringView code) const
{
    for (PvFdFieldEvaluatorLoader* loader : m_loaders) {
        if (PvFdFieldEvaluator* evaluator = loader->findEvaluator(field, code))
            return evaluator;
    }
    return nullptr;
}

void PvFdFieldEngine::registerFieldReactor(PvFdFieldReactor* reactor)
{
    addOnce(m_reactors, reactor);
}

void PvFdFieldEngine::unregisterFieldReactor(PvFdFieldReactor* reactor)
{
    removeFirst(m_reactors, reactor);
}

void PvFdFieldEngine::start()
{
    pvServiceDictionary().putAt(kServiceName, pvCreate<PvFdFieldEngine>());
}

void PvFdFieldEngine::stop()
{
    pvServiceDictionary().remove(kServiceName);
}

PvSmartPtr<PvFdFieldEngine> pvFieldEngine()
{
    return pvStrictCast<PvFdFieldEngine>(pvServiceDictionary().getAt(PvFdFieldEngine::kServiceName));
}
