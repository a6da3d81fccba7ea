#include "QeltLLM/support/StreamHelpers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace qelt::test
{

QCoro::Task<Collected> collect(std::unique_ptr<CompletionStream> stream)
{
    Collected collected;
    while (std::optional<QString> piece = co_await stream->next()) {
        collected.pieces.append(*piece);
    }
    collected.error = stream->error();
    collected.sawEndMarker = stream->sawEndMarker();
    co_return collected;
}

Collected collectNow(std::unique_ptr<CompletionStream> stream)
{
    return QCoro::waitFor(collect(std::move(stream)));
}

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace qelt::test
