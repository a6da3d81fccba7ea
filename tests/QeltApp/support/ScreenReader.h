#pragma once

// A screen reader's listeners on the desktop's accessibility bus
// (data/screen-reader-listener.py): for the focus, text and window events of
// every application, from when it is made until it goes. The registry tells
// every application that someone listens; Qt's accessibility bridge then
// hands each key on only after asking the listeners.

#include <QProcess>

namespace qelt::test
{

class ScreenReader
{
public:
    // Returns once every listener is registered, or the listener failed.
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool listening() const
    {
        return m_listening;
    }
    // What it said, for a message when it is not listening.
    QString said() const
    {
        return m_said;
    }

private:
    QProcess m_process;
    bool m_listening = false;
    QString m_said;
};

} // namespace qelt::test
