#pragma once

// Accessibility through AT-SPI. The focused element is found from the window
// manager's active window: its process, that process's AT-SPI application,
// and the focused element below it. Every AT-SPI call is bounded by a 300 ms
// time-out, so a frozen application never freezes us. Password fields never
// give their text away.

#include "QeltPlatform/os/Accessibility.h"

namespace qelt::os::x11
{

class X11Accessibility final : public Accessibility
{
public:
    X11Accessibility();

    ElementRef systemWide() override;
    ElementRef applicationElement(qint32 pid) override;
    std::optional<AXValue> copyValue(const ElementRef& element, const QString& attribute) override;
    std::optional<AXValue> copyParameterized(
        const ElementRef& element, const QString& attribute, const AXValue& parameter) override;
    bool setValue(const ElementRef& element, const QString& attribute, const AXValue& value) override;
    Settability settability(const ElementRef& element, const QString& attribute) override;
    std::optional<qint32> processId(const ElementRef& element) override;

    // AT-SPI role name ("push button") to the role vocabulary of the desktop
    // code ("AXPushButton"); the editable roles get their usual names.
    static QString roleName(const QString& atspiRoleName, bool multiLine);

    // Switches the accessibility bus on, so that applications started after
    // us expose their interfaces. Returns whether the bus accepted it.
    static bool setBusFlag(const char* property, bool on);

private:
    bool m_ready = false;
    ElementRef m_systemWide;
};

} // namespace qelt::os::x11
