#pragma once

// Shared set-up and small helpers for every test suite.

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace qelt::test
{

// Gives the process a folder of its own, removed however it ends, that holds
// its home, its standard settings document and its TMPDIR (the programs it
// starts inherit the home and TMPDIR); switches Qt's standard paths to test
// mode, and mutes the system log so that test runs do not flood syslog.
// Nothing touches the user's home, and nothing stays in the TMPDIR the
// program was given.
void prepareEnvironment();

// A run whose tests passed while one or more skipped ends with this status
// (QELT_TEST_SKIPPED_EXIT_CODE, which ctest is told to read as a skip). ctest
// judges a skip by the status alone, never by the output: a parent that shows
// its child's output on failure must not read as skipped, and a parent whose
// child skipped sees a status other than 0.
inline constexpr int skippedExitCode = QELT_TEST_SKIPPED_EXIT_CODE;

// The status a test program ends with, from GoogleTest's result.
int runStatus(int testResult);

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
