#pragma once

// Sends a prepared request and turns its server-sent-event reply into a
// CompletionStream, line by line as the bytes arrive.

#include "QeltLLM/CompletionStream.h"
#include "QeltLLM/LLMSession.h"
#include "QeltLLM/SSEParser.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qelt::SSEStreamer
{

// Payload in, what it says out: its text piece, whether it is the dialect's
// own end-of-message event (the stream still reads on until "[DONE]" or the
// end of the reply), and the failure it reports in the middle of the stream.
using Read = std::function<SSEParser::Event(const QString& payload)>;

// Starts the request at once, on the calling thread's session. The stream
// yields the non-empty pieces in order and ends normally at "[DONE]", or at
// the end of a reply that carried the dialect's end event. It fails with an
// LLMError otherwise: status errors through LLMSession::error with the first
// ~2000 characters of the body; an error reported mid-stream with that error;
// a reply that ends without its end marker is cut off (a network error), and
// one without a single event is no model's event stream (a decoding error).
// Pieces yielded before a failure stay yielded: the consumer must not use a
// partial answer from a failed stream.
std::unique_ptr<CompletionStream> stream(const LLMRequest& request, Read read);

} // namespace qelt::SSEStreamer
