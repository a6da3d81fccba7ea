#include "common/TestEnvironment.h"

#include "QeltCore/Log.h"
#include "QeltCore/UserDefaults.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qelt::test
{

void prepareEnvironment()
{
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
