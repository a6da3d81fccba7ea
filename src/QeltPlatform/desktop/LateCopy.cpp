#include "QeltPlatform/desktop/LateCopy.h"

#include "QeltCore/Log.h"
#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/os/Platform.h"

#include <algorithm>
#include <memory>
#include <set>

namespace qelt::LateCopy
{

namespace
{
// A large field's copy may take a busy application minutes to hand over, as
// long as a rewrite waits for its answers.
constexpr auto kRead = std::chrono::minutes(5);

struct State {
    Watch watch;
    quint64 borrows = 0;
    // A copy of ours may still come.
    bool copyPending = false;
    // The selection our select-all makes is still to be put back, or, once
    // it has been, another select-all of ours may still land (`settling`).
    bool selectionPending = false;
    bool putBack = false;
    // What woke the watch since it last looked.
    bool pasteboardChanged = false;
    bool selectionChanged = false;
    // The copy that follows a select-all seen to land is no longer waited
    // for.
    bool copyOverdue = false;
    bool busy = false;
    bool ended = false;
    // The application answered a ping sent after our key: it has taken it.
    bool keyTaken = false;
    quint64 pasteboardObserver = 0;
    quint64 selectionObserver = 0;
    quint64 processObserver = 0;
    quint64 inputObserver = 0;
    quint64 borrowObserver = 0;
    Timer limit;
    Timer grace;
    Timer settling;
};

// The watches that may still see a copy of ours land. Main thread only.
std::set<const State*> live;

// What the field's selection shows, and what became of it.
enum class Seen {
    // The whole field, as our select-all leaves it (left as it is).
    whole,
    // The same, now put back.
    putBack,
    // The same, and it cannot be put back.
    stuck,
    // As before our select-all, or our keys are not all in: not yet.
    before,
    // Something else: the user's.
    other,
    // Not told (the application does not answer).
    unknown,
};

enum class Put {
    // Only looks.
    no,
    // Puts back a whole-field selection, unless a write may still land over it.
    unlessAWriteMayLand,
    // Puts it back: everything sent has landed.
    yes,
};

// The selection goes back only while it is the whole field, as our select-all
// left it: one the user has made since is theirs. Where it goes: the user's
// selection before the select-all, or the end of the text when the field
// holds what was written (or the user's selection is not known). A unit of
// accessibility work.
Seen putSelectionBack(const Watch& watch, Put put)
{
    const TextCapture::Field& field = watch.field;
    if (!field.element) {
        return Seen::other;
    }
    const auto value = AX::string(field.element, AXAttribute::value);
    const auto range = AX::selectedRange(field.element);
    if (!value || !range) {
        return Seen::unknown;
    }
    const bool written = watch.written && watch.same(*value, *watch.written);
    const os::TextRange back = !written && field.before ? *field.before : os::TextRange { qint64(value->size()), 0 };
    const bool whole = range->location == 0 && range->length >= value->size() && !value->isEmpty();
    if (!whole) {
        return *range == back ? Seen::before : Seen::other;
    }
    if (put == Put::no) {
        return Seen::whole;
    }
    // Selected for a write that has not landed: it takes the selection's
    // place when it does.
    if (put == Put::unlessAWriteMayLand && watch.written && !written) {
        return Seen::before;
    }
    return AX::setValue(field.element, AXAttribute::selectedTextRange, os::AXValue(back)) ? Seen::putBack : Seen::stuck;
}

void end(const std::shared_ptr<State>& state)
{
    if (state->ended) {
        return;
    }
    state->ended = true;
    live.erase(state.get());
    auto& platform = os::current();
    if (state->pasteboardObserver) {
        platform.generalPasteboard().removeChangeObserver(state->pasteboardObserver);
    }
    if (state->selectionObserver) {
        platform.accessibility().removeSelectionObserver(state->selectionObserver);
    }
    if (state->processObserver) {
        platform.workspace().removeProcessEndObserver(state->processObserver);
    }
    if (state->inputObserver) {
        platform.workspace().removeInputHandledObserver(state->inputObserver);
    }
    if (state->borrowObserver) {
        PasteboardGuard::removeBeforeBorrow(state->borrowObserver);
    }
    state->limit.cancel();
    state->grace.cancel();
    state->settling.cancel();
}

QCoro::Task<> wake(std::shared_ptr<State> state);

// Runs `then` on the state after `duration`, unless the timer runs already.
void after(Timer& timer, const std::shared_ptr<State>& state, void (*then)(State&))
{
    if (timer.isActive()) {
        return;
    }
    const std::weak_ptr<State> weak = state;
    timer = os::current().scheduler().after(copyGrace, [weak, then] {
        if (const auto held = weak.lock()) {
            then(*held);
            wake(held);
        }
    });
}

// Once the select-all has landed, its copy follows at once or not at all: it
// is waited for a moment longer, and then no more (a copy of the whole field
// the user makes later is theirs).
void awaitCopyBriefly(const std::shared_ptr<State>& state)
{
    if (!state->copyPending) {
        return;
    }
    after(state->grace, state, [](State& held) {
        held.copyOverdue = true;
        held.selectionChanged = held.selectionPending;
    });
}

// What is seen of the selection, whether it was put back or not.
void saw(const std::shared_ptr<State>& state, Seen seen)
{
    switch (seen) {
    case Seen::whole:
        awaitCopyBriefly(state);
        return;
    case Seen::putBack:
        if (!state->putBack) {
            log::write(QStringLiteral("晚到的全选已落地，输入框的选择已放回"));
        }
        state->putBack = true;
        awaitCopyBriefly(state);
        // Another select-all of ours may land right after this one.
        after(state->settling, state, [](State& held) { held.selectionPending = false; });
        return;
    case Seen::stuck:
        log::write(QStringLiteral("晚到的全选已落地，输入框的选择没能放回"));
        state->selectionPending = false;
        return;
    case Seen::other:
        state->selectionPending = false;
        return;
    case Seen::before:
    case Seen::unknown:
        return;
    }
}

// A copy known by its maker that has landed: the pasteboard moved since the
// watch last looked, and holds our copy.
bool landedFromItsMaker(const State& state)
{
    const Watch& watch = state.watch;
    return watch.typedAt && watch.pid && os::current().generalPasteboard().changeCount() != watch.changeCount
        && isOurCopy(*watch.pid, *watch.typedAt);
}

// Our copy landed, and nothing is to go back in the field: the pasteboard
// gets back what the run left there.
void putBackTheCopy(State& state)
{
    auto& pasteboard = os::current().generalPasteboard();
    state.copyPending = false;
    PasteboardGuard::restore(state.watch.back, pasteboard);
    state.watch.changeCount = pasteboard.changeCount();
    log::write(QStringLiteral("晚到的复制已落地，剪贴板已放回"));
}

// Something reached the pasteboard: our copy, or another one first.
QCoro::Task<> settleCopy(std::shared_ptr<State> state)
{
    auto& platform = os::current();
    auto& pasteboard = platform.generalPasteboard();
    const qint64 changed = pasteboard.changeCount();
    Watch& watch = state->watch;
    bool ours = false;
    // Whether what came can be kept for the user, should ours land later.
    bool keepable = true;
    if (watch.typedAt) {
        // Told by who made it, before anything else can take the pasteboard.
        ours = landedFromItsMaker(*state);
        if (ours) {
            // A copy of the user's own that the application took right after
            // our key follows ours at once: it is given its moment.
            co_await platform.scheduler().sleep(settleBeforePuttingBack);
            if (state->ended || PasteboardGuard::borrowCount() != state->borrows) {
                co_return;
            }
            if (pasteboard.changeCount() != changed && !landedFromItsMaker(*state)) {
                // Ours came, and another one after it: that one stays.
                state->copyPending = false;
                watch.changeCount = pasteboard.changeCount();
                log::write(QStringLiteral("晚到的复制之后紧跟着别的复制，剪贴板留着后来的"));
                co_return;
            }
        }
    } else {
        const auto copied = co_await pasteboard.readPlainText(kRead);
        if (state->ended || PasteboardGuard::borrowCount() != state->borrows || pasteboard.changeCount() != changed) {
            // Whatever came meanwhile is looked at next.
            co_return;
        }
        ours = copied && (watch.same(*copied, watch.found) || (watch.written && watch.same(*copied, *watch.written)));
        keepable = copied.has_value();
    }
    if (ours && !state->selectionPending) {
        putBackTheCopy(*state);
        co_return;
    }
    watch.changeCount = changed;
    // A copy of the application's that is not ours was made for a key or
    // click after ours: it has taken our key.
    if (!ours && watch.typedAt && watch.pid && pasteboard.isOwnedBy(*watch.pid)) {
        state->keyTaken = true;
    }
    if (!ours) {
        // Another copy came first (the user's own): it is what the pasteboard
        // holds from now on, and what it is to hold again should ours still
        // land (a copy dated when it is made lands whenever it is made). Our
        // select-all says itself when it lands.
        if (keepable) {
            // Read while the event loop goes on: the application that made
            // the copy may not answer.
            const quint64 borrows = PasteboardGuard::borrowCount() + 1;
            const std::optional<PasteboardGuard::Snapshot> back = co_await PasteboardGuard::save(pasteboard);
            // Another run of ours took over meanwhile: the watch ends.
            if (state->ended || PasteboardGuard::borrowCount() != borrows) {
                co_return;
            }
            state->borrows = borrows;
            if (pasteboard.changeCount() != changed) {
                co_return;
            }
            if (back) {
                state->watch.back = *back;
            } else {
                // What it copied cannot be given back: our copy, should it
                // still land, is left where it lands.
                log::write(QStringLiteral("用户自己的复制没能存下（那个 app 没有回应），晚到的复制不再收回"));
                state->copyPending = false;
            }
        }
        state->selectionChanged = state->selectionPending;
        co_return;
    }
    state->copyPending = false;
    PasteboardGuard::restore(watch.back, pasteboard);
    watch.changeCount = pasteboard.changeCount();
    if (!state->selectionPending || state->putBack) {
        log::write(QStringLiteral("晚到的复制已落地，剪贴板已放回"));
        co_return;
    }
    // Everything sent before it has landed: whatever the selection shows now
    // is final.
    state->selectionPending = false;
    // Named, not a temporary of the co_await: GCC 12 destroys such a
    // temporary twice.
    const auto putBack = [watch] { return putSelectionBack(watch, Put::yes); };
    const Seen seen = co_await platform.accessibility().run(putBack);
    log::write(seen == Seen::stuck ? QStringLiteral("晚到的复制已落地，剪贴板已放回，输入框的选择没能放回")
                                   : QStringLiteral("晚到的复制已落地，剪贴板和输入框的选择已放回"));
}

// The selection changed: while a copy is to follow the select-all, it is
// only looked at; else put back once our keys are in.
QCoro::Task<> lookAtSelection(std::shared_ptr<State> state)
{
    const Put put = state->copyPending && !state->copyOverdue ? Put::no : Put::unlessAWriteMayLand;
    const auto look = [watch = state->watch, put] { return putSelectionBack(watch, put); };
    const Seen seen = co_await os::current().accessibility().run(look);
    if (!state->ended) {
        saw(state, seen);
    }
}

// Handles what woke the watch, one thing at a time, until nothing more has;
// ends it once nothing is left to come.
QCoro::Task<> wake(std::shared_ptr<State> state)
{
    if (state->busy) {
        co_return;
    }
    state->busy = true;
    auto& platform = os::current();
    while (!state->ended) {
        // Another run of ours took over the pasteboard and the field.
        if (PasteboardGuard::borrowCount() != state->borrows) {
            end(state);
            break;
        }
        // Once the selection is back, a copy long overdue is not ours.
        if (state->copyOverdue && !state->selectionPending) {
            state->copyPending = false;
        }
        if (!state->copyPending && !state->selectionPending) {
            end(state);
            break;
        }
        const bool pasteboardMoved = state->pasteboardChanged && state->copyPending
            && platform.generalPasteboard().changeCount() != state->watch.changeCount;
        state->pasteboardChanged = false;
        if (pasteboardMoved) {
            co_await settleCopy(state);
            continue;
        }
        if (state->selectionChanged && state->selectionPending) {
            state->selectionChanged = false;
            co_await lookAtSelection(state);
            continue;
        }
        break;
    }
    state->busy = false;
}
} // namespace

void watch(Watch watch)
{
    auto& platform = os::current();
    auto state = std::make_shared<State>();
    state->watch = std::move(watch);
    state->borrows = PasteboardGuard::borrowCount();
    state->copyPending = state->watch.copyTyped;
    state->selectionPending = state->watch.field.element != nullptr;
    if (!state->copyPending && !state->selectionPending) {
        return;
    }
    // A copy whose maker is not known cannot be told from the user's.
    if (state->watch.typedAt && !state->watch.pid) {
        return;
    }
    const std::weak_ptr<State> weak = state;
    // The observers hold the state: it lives as long as anything can wake it.
    if (state->copyPending) {
        state->pasteboardObserver = platform.generalPasteboard().addChangeObserver([state] {
            state->pasteboardChanged = true;
            wake(state);
        });
    }
    if (state->selectionPending && state->watch.pid) {
        state->selectionObserver = platform.accessibility().addSelectionObserver(*state->watch.pid, [state] {
            state->selectionChanged = true;
            wake(state);
        });
    }
    if (state->watch.pid) {
        state->processObserver = platform.workspace().addProcessEndObserver(*state->watch.pid, [weak] {
            if (const auto held = weak.lock(); held && !held->ended) {
                log::write(QStringLiteral("等着晚到按键的应用已经退出，不再等它"));
                end(held);
            }
        });
    }
    if (state->copyPending && state->watch.typedAt) {
        live.insert(state.get());
        // The application has taken our key once it answers a ping sent
        // after it: its copy may still come later (a browser's page copies
        // in a process of its own), but more keys may go to it.
        state->inputObserver = platform.workspace().addInputHandledObserver(*state->watch.pid, [weak] {
            if (const auto held = weak.lock(); held && !held->ended) {
                held->inputObserver = 0;
                held->keyTaken = true;
            }
        });
        // Another run of ours is about to borrow the pasteboard: our copy,
        // landed and not yet put back, goes back first, or the run would
        // take it for the user's content and give it back as such. Only
        // while no other run has begun since: after that, what the
        // application copies may be that run's own.
        state->borrowObserver = PasteboardGuard::addBeforeBorrow([weak](quint64 borrow) {
            const auto held = weak.lock();
            if (held && !held->ended && held->copyPending && borrow == held->borrows + 1 && landedFromItsMaker(*held)) {
                putBackTheCopy(*held);
            }
        });
    }
    state->limit = platform.scheduler().after(state->watch.span, [weak] {
        if (const auto held = weak.lock()) {
            end(held);
        }
    });
    // What landed before the watch began is looked at now: a copy already
    // on the pasteboard, or a select-all that will say nothing more.
    state->pasteboardChanged = state->copyPending;
    state->selectionChanged = state->selectionPending;
    wake(state);
}

bool isOurCopy(qint32 pid, os::ServerTime typedAt)
{
    auto& platform = os::current();
    auto& pasteboard = platform.generalPasteboard();
    if (!pasteboard.isOwnedBy(pid)) {
        return false;
    }
    const std::optional<os::ServerTime> claimed = pasteboard.claimDate();
    const std::optional<os::ServerTime> dated = claimed ? claimed : platform.input().serverNow();
    if (!dated || dated->before(typedAt)) {
        return false;
    }
    return !platform.input().userPressedBetween(typedAt, *dated);
}

bool awaits(qint32 pid)
{
    return std::any_of(live.begin(), live.end(),
        [pid](const State* state) { return state->copyPending && !state->keyTaken && state->watch.pid == pid; });
}

} // namespace qelt::LateCopy
