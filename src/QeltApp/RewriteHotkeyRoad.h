#pragma once

// The rewrite of the focused input field, from the rewrite hotkey or the
// double tap of a modifier: the whole field is captured, rewritten in the
// application's default profile and written back, unless the user types or
// clicks in between.

#include "QeltApp/RoadContext.h"
#include "QeltPlatform/input/InterruptMonitor.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qelt
{

class ModifierHoldMonitor;
class ModifierTapMonitor;
class SecureInputWatcher;

class RewriteHotkeyRoad final : public QObject
{
    Q_OBJECT

public:
    // The gesture monitors whose pending gestures a press of the hotkey ends.
    struct Gestures {
        ModifierHoldMonitor& hold;
        ModifierTapMonitor& tap;
    };

    RewriteHotkeyRoad(
        RoadContext context, SecureInputWatcher& secureInput, Gestures gestures, QObject* parent = nullptr);
    ~RewriteHotkeyRoad() override;

    void trigger();
    // Stops watching for the user's input (quitting).
    void stop();

    InterruptMonitor& interrupts()
    {
        return m_interrupts;
    }

Q_SIGNALS:
    // A run needs a service and none is configured.
    void settingsNeeded();
    // A rewrite begins: an image road's capture session and its panel end.
    void started();

private:
    // The run of one press: it asks accessibility where it belongs and
    // carries on when the answers come.
    QCoro::Task<> run();

    RoadContext m_context;
    SecureInputWatcher& m_secureInput;
    Gestures m_gestures;
    InterruptMonitor m_interrupts;
    // The latest press's run; an earlier one goes on by itself.
    std::optional<QCoro::Task<>> m_run;
    // How many rewrites have been started: a run cancelled while its write
    // waited still reports, and leaves a later one's monitor and note alone.
    quint64 m_rewrites = 0;
};

} // namespace qelt
