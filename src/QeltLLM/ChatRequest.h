#pragma once

// What the two HTTP providers share: the refusals that come before anything is
// sent, and the JSON number checks of their bodies.

#include "QeltLLM/CompletionRequest.h"
#include "QeltLLM/CompletionStream.h"
#include "QeltLLM/LLMSession.h"
#include "QeltLLM/ProviderConfig.h"

#include <expected>
#include <memory>

namespace qelt::ChatRequest
{

inline constexpr std::chrono::milliseconds timeout { 60'000 };

// Whether the request's values can be written as JSON (a temperature that is
// not a finite number cannot).
bool isSerialisable(const CompletionRequest& request);
// A key that would break the header it travels in (a line break or another
// control character inside it) cannot be sent.
bool isSendableKey(const QString& apiKey);
// The decoding failure of a body that cannot be built.
LLMError bodyFailure();

} // namespace qelt::ChatRequest
