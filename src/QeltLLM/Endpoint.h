#pragma once

// Request addresses are built from the base address's components, never by
// joining texts: a base without host ("https://", the free endpoint before the
// user fills it in) is refused before anything is sent, so that a key never
// travels to a host made up of a path ("https://" + "chat/completions").

#include "QeltLLM/LLMError.h"

#include <QStringList>
#include <QUrl>

#include <expected>

namespace qelt::Endpoint
{

// The base with the path components appended after its own path (one slash
// between them, whatever the base ends with); fails when the base has no host.
[[nodiscard]] std::expected<QUrl, LLMError> url(const QUrl& base, const QStringList& components);

// The refusal of a base without host.
LLMError missingHost();

} // namespace qelt::Endpoint
