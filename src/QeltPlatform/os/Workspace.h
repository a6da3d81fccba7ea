#pragma once

// The front application.

#include <QString>

#include <optional>

namespace qelt::os
{

struct RunningApp {
    // Desktop-file id when one is known, else the window class.
    QString bundleId;
    QString name;
    qint32 pid = 0;
    // A terminal emulator: Control-C there interrupts the running program, and
    // select-all selects the screen, not an input field.
    bool isTerminal = false;
    bool operator==(const RunningApp&) const = default;
};

class Workspace
{
public:
    virtual ~Workspace() = default;
    virtual std::optional<RunningApp> frontmostApplication() = 0;
};

} // namespace qelt::os
