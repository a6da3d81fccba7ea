#pragma once

// Small helpers to drive coroutines and streams from synchronous tests: they
// spin the event loop until the awaited work is done.

#include "QeltLLM/CompletionStream.h"
#include "QeltLLM/LLMError.h"

#include "common/WaitUntil.h"

#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qelt::test
{

struct Collected {
    QStringList pieces;
    std::optional<LLMError> error;
    bool sawEndMarker = false;

    QString text() const
    {
        return pieces.join(QString());
    }
};

QCoro::Task<Collected> collect(std::unique_ptr<CompletionStream> stream);
// Reads the whole stream, running the event loop meanwhile.
Collected collectNow(std::unique_ptr<CompletionStream> stream);

template <typename T> T awaitNow(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// Runs the event loop for a while (lets the server see what happened).
void spin(int milliseconds);

} // namespace qelt::test
