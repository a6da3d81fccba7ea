#pragma once

// Answers of an OpenAI-compatible chat service as the loopback server streams
// them: one server-sent event per piece of the answer, then the end marker.

#include "QeltLLM/support/LoopbackServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qelt::test
{

// One event carrying `content` as the next piece of the answer.
QByteArray chatEvent(const QString& content);
// The event that ends the answer.
QByteArray chatEnd();
// Each piece, and then the end, written `pauseMs` after the one before.
ScriptedReply chatStream(const QStringList& contents, int pauseMs = 0);
// The first piece at once, the second `pauseMs` later, the end right after it:
// a reply that is still on its way for a known time.
ScriptedReply chatPair(const QString& first, const QString& second, int pauseMs);
// The texts of the messages a chat request sends, one after the other, each
// ending with a line break.
QString chatMessages(const RecordedRequest& request);

} // namespace qelt::test
