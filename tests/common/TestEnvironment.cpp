#include "common/TestEnvironment.h"

#include "QeltCore/Log.h"

#include <QStandardPaths>

namespace qelt::test
{

void prepareEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    log::setSystemLogEnabled(false);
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
