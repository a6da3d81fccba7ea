#pragma once

// Asks a service's endpoint which models it offers: GET {base}/models, either
// of the two common reply shapes, names sorted.

#include "QeltLLM/LLMError.h"
#include "QeltLLM/ProviderConfig.h"

#include <QStringList>

#include <QCoro/QCoroTask>

#include <expected>

namespace qelt::ModelLister
{

QCoro::Task<std::expected<QStringList, LLMError>> list(ProviderConfig config, QString apiKey);

} // namespace qelt::ModelLister
