#pragma once

// Shared set-up and small helpers for every test suite.

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace qelt::test
{

// Switches Qt's standard paths to test mode (nothing touches the user's real
// folders), gives the process a standard settings document of its own, and
// mutes the system log so that test runs do not flood syslog.
void prepareEnvironment();

// Collects the log lines written while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& fragment) const;

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace qelt::test
