#include "QeltApp/support/ScreenReader.h"

#include "common/WaitUntil.h"

namespace qelt::test
{

ScreenReader::ScreenReader()
{
    m_process.start(
        QStringLiteral("/usr/bin/python3"), { QStringLiteral(QELT_APP_TEST_DATA "/screen-reader-listener.py") });
    QByteArray said;
    waitUntil(
        [&] {
            said += m_process.readAllStandardOutput();
            return said.contains("listening") || m_process.state() == QProcess::NotRunning;
        },
        60000, 20);
    m_listening = said.contains("listening");
    m_said = QString::fromUtf8(said + m_process.readAllStandardError());
}

ScreenReader::~ScreenReader()
{
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace qelt::test
