#pragma once

// Sends a prepared request and turns its server-sent-event reply into a
// CompletionStream, line by line as the bytes arrive.

#include "QeltLLM/CompletionStream.h"
#include "QeltLLM/LLMSession.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qelt::SSEStreamer
{

// Payload in, text piece (or none) out.
using Extract = std::function<std::optional<QString>(const QString& payload)>;
// Whether a payload is the dialect's own end-of-message event (the stream
// still reads on until "[DONE]" or the end of the reply).
using EndEvent = std::function<bool(const QString& payload)>;

// Starts the request at once, on the calling thread's session. The stream
// yields the non-empty pieces in order, ends normally at "[DONE]" or at the end
// of the reply, and fails with an LLMError otherwise (status errors through
// LLMSession::error with the first ~2000 characters of the body).
std::unique_ptr<CompletionStream> stream(const LLMRequest& request, Extract extract, EndEvent endEvent = {});

} // namespace qelt::SSEStreamer
