#pragma once

// Accessibility through AT-SPI. The focused element is the one that last
// announced its focus, as screen readers track it (or that the last lookup
// found), when it belongs to the window manager's active window and still has
// the focus; else it is looked up below that window's AT-SPI application. Every AT-SPI call is bounded by a
// 300 ms time-out, and a lookup as a whole by the same time, so a frozen
// application never freezes us; the application root a lookup found serves
// the next one. Password fields
// never give their text away. Offsets are converted between our UTF-16 units
// and the unit the application's toolkit counts.

#include "QeltPlatform/os/Accessibility.h"

#include <memory>

namespace qelt::os::x11
{

class X11Accessibility final : public Accessibility
{
public:
    X11Accessibility();
    ~X11Accessibility() override;
    X11Accessibility(const X11Accessibility&) = delete;
    X11Accessibility& operator=(const X11Accessibility&) = delete;

    ElementRef systemWide() override;
    ElementRef applicationElement(qint32 pid) override;
    std::optional<AXValue> copyValue(const ElementRef& element, const QString& attribute) override;
    std::optional<AXValue> copyParameterized(
        const ElementRef& element, const QString& attribute, const AXValue& parameter) override;
    bool setValue(const ElementRef& element, const QString& attribute, const AXValue& value) override;
    Settability settability(const ElementRef& element, const QString& attribute) override;
    std::optional<qint32> processId(const ElementRef& element) override;
    quint64 addFocusObserver(std::function<void()> handler) override;
    void removeFocusObserver(quint64 key) override;

    // AT-SPI role name ("push button") to the role vocabulary of the desktop
    // code ("AXPushButton"); the editable roles get their usual names.
    static QString roleName(const QString& atspiRoleName, bool multiLine);

    // Switches the accessibility bus on, so that applications started after
    // us expose their interfaces. Returns whether the bus accepted it.
    static bool setBusFlag(const char* property, bool on);

    // Whether a write into a text landed as asked: the text read back from
    // where it went is the asked text (no NUL, nothing cut or padded), and the
    // text's length changed by exactly the replaced and inserted lengths.
    static bool writeLanded(const QString& asked, const std::optional<QString>& readBack, qint64 lengthBefore,
        qint64 lengthAfter, qint64 replacedLength, qint64 askedLength);

private:
    struct FocusEvents;
    std::optional<AXValue> focusedElement();
    bool m_ready = false;
    ElementRef m_systemWide;
    std::unique_ptr<FocusEvents> m_focusEvents;
    quint64 m_nextObserverKey = 1; // keys handed out without AT-SPI
};

} // namespace qelt::os::x11
