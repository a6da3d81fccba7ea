#pragma once

// Accessibility through AT-SPI, on the one thread that calls libatspi
// (atspi::Thread): `run` hands whole units of work there, and the calls below
// made from another thread are carried there and waited for. Focus events
// arrive there and reach the observers on the main thread. The focused element is the one that last
// announced its focus, as screen readers track it (or that the last lookup
// found), when it belongs to the window manager's active window and still has
// the focus; else it is looked up below that window's AT-SPI application.
// Every AT-SPI call is bounded by a 300 ms time-out, a lookup as a whole by the
// same time and a unit of work handed over by `run` by twice that, so a frozen
// application holds the AT-SPI thread for a moment and never the main one; the
// application root a lookup found serves the next one. A lookup that ends for
// lack of time says so (lookupsCutShort). The text that claims the focus, or
// holds a copied selection, is looked for first among the elements that
// announced the focus lately: an editor that hands the focus on to a frame or
// a list beside its text announced its text first. Password fields
// never give their text away. Offsets are converted between our UTF-16 units
// and the unit the application's toolkit counts.

#include "QeltPlatform/os/Accessibility.h"
#include "QeltPlatform/os/ObserverList.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;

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
    bool lastWriteUnanswered() override;
    bool lookupsCutShort() override;
    bool answers(const ElementRef& element) override;
    void setWaitsForAnswers(bool waits) override;
    std::optional<qint32> processId(const ElementRef& element) override;
    quint64 addFocusObserver(std::function<void()> handler) override;
    void removeFocusObserver(quint64 key) override;
    // Listens to the selection changes of every application while anyone
    // observes; only those of an observed process reach the main thread.
    quint64 addSelectionObserver(qint32 pid, std::function<void()> handler) override;
    void removeSelectionObserver(quint64 key) override;

    // Main thread, as the program ends, while the application object still
    // exists: the listeners are released on the AT-SPI thread while it and
    // the bus still stand, then that thread ends. Every question after it is
    // an absent answer, and nothing here touches the bus again.
    void shutDown();

    // AT-SPI role name ("push button") to the role vocabulary of the desktop
    // code ("AXPushButton"); the editable roles get their usual names.
    static QString roleName(const QString& atspiRoleName, bool multiLine);

    // How many times a caller on another thread has waited for the AT-SPI
    // thread: a call above made outside `run`.
    static quint64 waitedCalls();

    // Switches the accessibility bus on, so that applications started after
    // us expose their interfaces. Returns whether the bus accepted it.
    static bool setBusFlag(const char* property, bool on);

    // Whether a write into a text landed as asked: the text read back from
    // where it went is all the text grew by there (the length after less the
    // length before with the replaced part taken out is one of
    // `readBackLengths`, the lengths the text read back may have in the
    // application's unit), holds no NUL, and reads as the asked text in the
    // form every field's text is compared in (unicode::comparableFieldText:
    // an application may add marks the user does not read, U+FEFF after an
    // emoji, U+200B or U+2060 before a space).
    static bool writeLanded(const QString& asked, const std::optional<QString>& readBack, qint64 lengthBefore,
        qint64 lengthAfter, qint64 replacedLength, const std::vector<qint64>& readBackLengths);

    // A selection as Chromium reports it (`reported`) in a text (`whole`)
    // that holds a character beyond the basic plane, in characters as AT-SPI
    // counts them, as the rest of its text, its caret (`caret`, -1 where it
    // has none) and the selections it is given are. Chromium converts the
    // selection's offsets from its UTF-16 units to characters twice over:
    // each offset it gives is the number of characters before the UTF-16
    // unit whose index is the offset it means, which comes short by one for
    // each character beyond the basic plane before that unit. An offset whose
    // unit falls between the two halves of such a character it does not give
    // at all, and an empty range stands for the whole selection: nothing is
    // known of that selection but the caret. A report that the caret shows
    // to be counted as AT-SPI counts (an end at the caret, where the mended
    // one has none) is kept as it is.
    static std::optional<std::pair<int, int>> chromiumSelection(
        const QString& whole, std::pair<int, int> reported, int caret);

protected:
    bool hasThreadOfItsOwn() const override
    {
        return true;
    }
    void post(std::function<void()> work, std::function<void()> resume) override;

private:
    struct FocusEvents;
    struct SelectionEvents;
    std::optional<AXValue> focusedElement();
    // On the AT-SPI thread.
    void releaseListeners();
    void notifyFocusObservers();
    void notifySelectionObservers(qint32 pid);
    std::atomic<bool> m_ready = false;
    ElementRef m_systemWide;
    // On the AT-SPI thread.
    std::unique_ptr<FocusEvents> m_focusEvents;
    // On the main thread: where focus news is delivered, and to whom.
    std::unique_ptr<QObject> m_home;
    std::map<quint64, std::function<void()>> m_observers;
    quint64 m_nextObserverKey = 1;
    // On the main thread: the selection observers and their processes.
    ProcessObserverList m_selectionObservers;
    // On the AT-SPI thread, while there are selection observers.
    std::unique_ptr<SelectionEvents> m_selectionEvents;
};

} // namespace qelt::os::x11
