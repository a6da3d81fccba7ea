#pragma once

// The API keys of the configured services, as the roads need them: whether a
// service has one, and the engine settings of a service with its key.

#include "QeltLLM/ServiceInstance.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltPlatform/engine/RewriteEngine.h"

namespace qelt
{

class ServiceKeys
{
public:
    explicit ServiceKeys(const ServiceStore& store)
        : m_store(store)
    {
    }

    // Whether a key is stored for the service.
    bool hasKey(const ServiceInstance& instance) const
    {
        return m_store.apiKey(instance).has_value();
    }
    // The engine settings of the service, with its key (empty without one).
    RewriteEngine::Settings settings(const ServiceInstance& instance) const
    {
        return RewriteEngine::Settings { instance.config(), m_store.apiKey(instance).value_or(QString()), 1024 };
    }

private:
    const ServiceStore& m_store;
};

} // namespace qelt
