#pragma once

// Every key pressed and released on the display, as the X server hands raw
// input to any client that asks for it: the keys a test types and those a
// program posts alike, each with the server's own time, in the order the
// server took them. A test tells from it in which order keys reached the
// applications, whoever was busy or stopped meanwhile.

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

struct _XDisplay;

namespace qelt::test
{

class DisplayKeys
{
public:
    struct Key {
        unsigned long time = 0; // the server's, in milliseconds
        unsigned int keycode = 0;
        bool pressed = false;
    };

    // Listens from now on, on a connection of its own; nothing is heard
    // without a display.
    DisplayKeys();
    ~DisplayKeys();
    DisplayKeys(const DisplayKeys&) = delete;
    DisplayKeys& operator=(const DisplayKeys&) = delete;

    bool listening() const
    {
        return m_display != nullptr;
    }
    // What was heard so far, in the server's order.
    QList<Key> keys() const;
    // The keycode of a key by its name ("Escape", "a", "Control_L"); 0 when
    // the keyboard has none.
    unsigned int keycode(const char* name) const;
    // The keys heard, from `from` on, as "name±@time" words for a message.
    QString describe(qsizetype from = 0) const;

private:
    void listen();

    // Read on the listening thread alone; names are looked up on another.
    ::_XDisplay* m_display = nullptr;
    ::_XDisplay* m_names = nullptr;
    int m_opcode = -1;
    std::atomic<bool> m_stop = false;
    mutable std::mutex m_mutex;
    QList<Key> m_keys;
    std::thread m_thread;
};

} // namespace qelt::test
