#include "common/TestEnvironment.h"

#include "QeltCore/Log.h"
#include "QeltCore/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace qelt::test
{

void prepareEnvironment()
{
    // Every test program lives in a home folder of its own, removed when it
    // ends, set before anything resolves a path: Qt's standard paths (their
    // test mode included, which only moves them into the home's .qttest),
    // the autostart entry, and every program a test starts (the clipboard
    // tools, editors, qelt itself) keep their files there, never in the
    // user's home. The XDG folders follow the home: a test that gives a
    // program a home of its own gives it all of them.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/qelt-test-home-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "no home folder for the tests: %s\n", qPrintable(home.errorString()));
        std::exit(1);
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* folder : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" }) {
        qunsetenv(folder);
    }
    QStandardPaths::setTestModeEnabled(true);
    log::setSystemLogEnabled(false);
    // The test-mode config folder is one for every test process and every run:
    // a setting stored through the standard instance would be where the next
    // process starts from. Each process gets a document of its own instead,
    // removed when the process ends.
    static QTemporaryDir settingsFolder(QDir::tempPath() + QStringLiteral("/qelt-test-settings-XXXXXX"));
    if (settingsFolder.isValid()) {
        UserDefaults::setStandardFilePath(settingsFolder.filePath(QStringLiteral("defaults.json")));
    }
}

int runStatus(int testResult)
{
    if (testResult == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) {
        return skippedExitCode;
    }
    return testResult;
}

LogCapture::LogCapture()
{
    log::setSink([this](const QString& line) {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
    });
}

LogCapture::~LogCapture()
{
    log::setSink({});
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool LogCapture::contains(const QString& fragment) const
{
    std::lock_guard lock(m_mutex);
    for (const QString& line : m_lines) {
        if (line.contains(fragment)) {
            return true;
        }
    }
    return false;
}

} // namespace qelt::test
