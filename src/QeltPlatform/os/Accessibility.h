#pragma once

// Reading and changing other applications' user interfaces. Elements and
// attributes are named as the desktop code expects them ("AXFocusedUIElement",
// "AXSelectedText", "AXValue", …; the constants of AXNames.h); each backend
// translates them to what its desktop offers. Every failure is an absent
// value, false or `unknown`: the callers above never see an accessibility
// error.

#include "QeltPlatform/os/AXNames.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace qelt::os
{

// An element of another application's interface. Opaque: only its backend
// looks inside.
class AXElement
{
public:
    virtual ~AXElement() = default;
};
using ElementRef = std::shared_ptr<const AXElement>;

// A character range: location and length (UTF-16 code units).
struct TextRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const TextRange&) const = default;
};

// Points, sizes and rectangles are in accessibility space: top-left of the
// primary screen, y growing downwards.
using AXValue
    = std::variant<QString, bool, qint64, double, ElementRef, QList<ElementRef>, TextRange, QPointF, QSizeF, QRectF>;

enum class Settability {
    settable,
    readOnly,
    // Takes typing (its state says editable) but offers no way to set its
    // text: a copy and a paste reach it (Chromium's text areas, KDE's editor).
    editableByKeys,
    unknown, // the query itself failed
};

class Accessibility
{
public:
    virtual ~Accessibility() = default;

    // The element from which the focused element is read ("AXFocusedUIElement").
    virtual ElementRef systemWide() = 0;
    // The application element of a process; nothing when the process exposes none.
    virtual ElementRef applicationElement(qint32 pid) = 0;

    virtual std::optional<AXValue> copyValue(const ElementRef& element, const QString& attribute) = 0;
    virtual std::optional<AXValue> copyParameterized(
        const ElementRef& element, const QString& attribute, const AXValue& parameter)
        = 0;
    virtual bool setValue(const ElementRef& element, const QString& attribute, const AXValue& value) = 0;
    virtual Settability settability(const ElementRef& element, const QString& attribute) = 0;
    // Whether the last text written by setValue on this thread was sent but
    // never answered, however long the application was waited for: it may
    // still take the write later, so nothing more may be written into it.
    virtual bool lastWriteUnanswered()
    {
        return false;
    }
    // Whether a lookup made in the current unit of work (see `run`) ended for
    // lack of time before it had looked everywhere: an application slow to
    // answer, not one without what was looked for. What it did not find may
    // be there all the same.
    virtual bool lookupsCutShort()
    {
        return false;
    }
    // Whether the element's application answers a question now. It takes
    // what it is sent in turn, so its answer says that it has taken all it
    // was sent before, a write left unanswered among it. An application
    // that is gone answers too: nothing it was sent can land any more.
    virtual bool answers(const ElementRef& element)
    {
        (void)element;
        return true;
    }
    // Set on the main thread. While false, a write no longer waits for an
    // application that does not answer (the user stopped waiting): it ends
    // at once, as unanswered, and nothing more is sent to the application.
    virtual void setWaitsForAnswers(bool waits)
    {
        (void)waits;
    }
    // The process that owns the element.
    virtual std::optional<qint32> processId(const ElementRef& element) = 0;

    // The handler runs on the main thread each time an element of any
    // application announces that it took or lost the keyboard focus. Returns a
    // key for removal.
    virtual quint64 addFocusObserver(std::function<void()> handler) = 0;
    virtual void removeFocusObserver(quint64 key) = 0;

    // The handler runs on the main thread each time a text of the process
    // announces that its selection changed. An application announces it only
    // while someone listens, and learns that someone does only when it takes
    // its messages: one that does not answer when the first observer comes
    // may take the keys it was sent before it learns of it, unheard. Costs
    // nothing while the selections stay as they are. Returns a key for
    // removal.
    virtual quint64 addSelectionObserver(qint32 pid, std::function<void()> handler) = 0;
    virtual void removeSelectionObserver(quint64 key) = 0;

    // Runs `work` where this desktop's accessibility calls belong and resumes
    // the caller on the main thread with its result. On X11 that is a thread
    // of its own, so that an application that does not answer holds that
    // thread, never the main one; the simulated desktop runs it at once.
    // `work` asks this object (or the AX helpers) directly and touches
    // nothing else of the main thread's; a unit of reading or writing runs as
    // a whole, not call by call. Elements may travel back as results, to be
    // handed to a later `run`. A `work` that holds more than plain values is
    // named before it is handed over, not built in the co_await expression:
    // GCC 12 destroys the temporaries of such an expression twice.
    template <class F> QCoro::Task<std::invoke_result_t<F&>> run(F work);

protected:
    // Whether `run` hands its work to another thread.
    virtual bool hasThreadOfItsOwn() const
    {
        return false;
    }
    // Runs `work` on that thread, then `resume` on the main thread.
    virtual void post(std::function<void()> work, std::function<void()> resume)
    {
        work();
        resume();
    }

private:
    struct Handoff {
        Accessibility* owner;
        std::function<void()> work;
        bool await_ready() const noexcept
        {
            return false;
        }
        void await_suspend(std::coroutine_handle<> caller)
        {
            owner->post(std::move(work), [caller] { caller.resume(); });
        }
        void await_resume() const noexcept
        {
        }
    };
};

template <class F> QCoro::Task<std::invoke_result_t<F&>> Accessibility::run(F work)
{
    using Result = std::invoke_result_t<F&>;
    if (!hasThreadOfItsOwn()) {
        if constexpr (std::is_void_v<Result>) {
            work();
            co_return;
        } else {
            co_return work();
        }
    }
    // The hand-off is named: GCC 12 destroys a temporary of a co_await
    // expression before it is done with it.
    if constexpr (std::is_void_v<Result>) {
        Handoff handoff { this, std::function<void()>(std::move(work)) };
        co_await handoff;
    } else {
        // Shared: written there, read here once the work has finished.
        auto result = std::make_shared<std::optional<Result>>();
        Handoff handoff { this, [result, work = std::move(work)]() mutable { result->emplace(work()); } };
        co_await handoff;
        co_return std::move(**result);
    }
}

} // namespace qelt::os
