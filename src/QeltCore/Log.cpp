#include "QeltCore/Log.h"

#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace qelt::log
{

namespace
{

struct LogState {
    std::mutex mutex;
    std::function<void(const QString&)> sink;
    bool systemLog = true;
    bool opened = false;
};

LogState& state()
{
    static LogState s;
    return s;
}

} // namespace

void write(const QString& text)
{
    QString line = QStringLiteral("[qelt] ") + text;
    // One diagnostic is one line, whatever the values it carries.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray utf8 = line.toUtf8();

    LogState& s = state();
    std::function<void(const QString&)> sink;
    {
        std::lock_guard lock(s.mutex);
        if (s.systemLog) {
            if (!s.opened) {
                openlog("qelt", LOG_PID, LOG_USER);
                s.opened = true;
            }
            syslog(LOG_NOTICE, "%s", utf8.constData());
        }
        sink = s.sink;
    }
    std::fprintf(stderr, "%s\n", utf8.constData());
    if (sink) {
        sink(line);
    }
}

void setSink(std::function<void(const QString&)> sink)
{
    std::lock_guard lock(state().mutex);
    state().sink = std::move(sink);
}

void setSystemLogEnabled(bool enabled)
{
    std::lock_guard lock(state().mutex);
    state().systemLog = enabled;
}

} // namespace qelt::log
