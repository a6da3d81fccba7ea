#include "QeltPlatform/desktop/LateCopy.h"

#include "QeltCore/Log.h"
#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/os/Platform.h"

#include <memory>

namespace qelt::LateCopy
{

namespace
{
// How often the pasteboard is looked at: a change count, asked of nobody.
constexpr auto kLook = std::chrono::milliseconds(250);
// A large field's copy may take a busy application minutes to hand over, as
// long as a rewrite waits for its answers.
constexpr auto kRead = std::chrono::minutes(5);

struct State {
    Watch watch;
    TimePoint end;
    quint64 borrows = 0;
};

// The selection goes back only while it is the whole field, as our select-all
// left it: one the user has made since is theirs. A unit of accessibility
// work.
void putSelectionBack(const TextCapture::Field& field, bool written)
{
    if (!field.element) {
        return;
    }
    const auto value = AX::string(field.element, AXAttribute::value);
    const auto range = AX::selectedRange(field.element);
    if (!value || !range || range->location != 0 || range->length < value->size()) {
        return;
    }
    const os::TextRange back = !written && field.before ? *field.before : os::TextRange { qint64(value->size()), 0 };
    AX::setValue(field.element, AXAttribute::selectedTextRange, os::AXValue(back));
}

QCoro::Task<> settle(std::shared_ptr<State> state)
{
    auto& platform = os::current();
    auto& pasteboard = platform.generalPasteboard();
    const qint64 changed = pasteboard.changeCount();
    const auto copied = co_await pasteboard.readPlainText(kRead);
    // Whatever came meanwhile is not the copy that was read.
    if (!copied || PasteboardGuard::borrowCount() != state->borrows || pasteboard.changeCount() != changed) {
        co_return;
    }
    const Watch& watch = state->watch;
    const bool found = watch.same(*copied, watch.found);
    const bool written = !found && watch.written && watch.same(*copied, *watch.written);
    if (!found && !written) {
        co_return;
    }
    PasteboardGuard::restore(watch.back, pasteboard);
    // Named, not a temporary of the co_await: GCC 12 destroys such a
    // temporary twice.
    const auto putBack = [field = watch.field, written] { putSelectionBack(field, written); };
    co_await platform.accessibility().run(putBack);
    log::write(QStringLiteral("晚到的复制已落地，剪贴板和输入框的选择已放回"));
}

void look(const std::shared_ptr<State>& state)
{
    auto& platform = os::current();
    if (PasteboardGuard::borrowCount() != state->borrows) {
        return;
    }
    if (platform.generalPasteboard().changeCount() != state->watch.changeCount) {
        settle(state);
        return;
    }
    if (platform.clock().now() >= state->end) {
        return;
    }
    platform.scheduler().after(kLook, [state] { look(state); });
}
} // namespace

void watch(Watch watch)
{
    auto& platform = os::current();
    const TimePoint end = platform.clock().now() + watch.span;
    look(std::make_shared<State>(State { std::move(watch), end, PasteboardGuard::borrowCount() }));
}

} // namespace qelt::LateCopy
