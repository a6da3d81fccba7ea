#include "QeltPlatform/desktop/TextCapture.h"

#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"
#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/desktop/LateCopy.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/os/Platform.h"

namespace qelt
{

QString TextCapture::CaptureError::description() const
{
    switch (kind) {
    case Kind::tooLong:
        return TrPlatform::tr("选到了 %1 个字符，不像一条消息 —— Ctrl+A 在这里可能是「全选整篇/整屏」").arg(count);
    case Kind::empty:
        return TrPlatform::tr("输入框是空的");
    case Kind::pasteboardUnchanged:
        return TrPlatform::tr("没抓到文本（app 可能不响应合成的 Ctrl+C）");
    case Kind::readOnlyFocus:
        return TrPlatform::tr("焦点处是只读的（终端这类地方 Ctrl+A 选的是整屏内容，不是输入框）");
    case Kind::partial:
        return TrPlatform::tr("只复制到输入框的一部分（Ctrl+A 没有及时生效），没有改写");
    case Kind::clipboardUnanswered:
        return TrPlatform::tr("放着剪贴板的 app 没有回应，没有改写（剪贴板和输入框都没动）");
    }
    return {};
}

bool TextCapture::restoreSelection(const os::ElementRef& element, const std::optional<os::TextRange>& range)
{
    return element && range && AX::setValue(element, AXAttribute::selectedTextRange, os::AXValue(*range));
}

namespace
{
// The pause between select-all and copy where the select-all cannot be seen.
constexpr auto kChordGap = std::chrono::milliseconds(20);
// How often a select-all is looked for, and after how long it is typed again
// (a select-all that reached the application while it was busy elsewhere, or
// our own key grab, is lost).
constexpr auto kSelectAllPoll = std::chrono::milliseconds(25);
constexpr auto kSelectAllAgain = std::chrono::milliseconds(600);

// Whether the field's selection shows the select-all.
enum class Selected { all, notYet, unknown };
struct SelectionSeen {
    Selected selected = Selected::unknown;
    std::optional<QString> text;
};

// A unit of accessibility work.
SelectionSeen lookAtSelection(const TextCapture::Field& field)
{
    if (!field.element) {
        return {};
    }
    auto text = AX::string(field.element, AXAttribute::value);
    const auto range = AX::selectedRange(field.element);
    if (!text || !range) {
        return {};
    }
    const bool whole = range->location == 0 && range->length >= text->size();
    // A field of several elements (a word processor's paragraphs) selects
    // all of the focused one, or at least changes its selection.
    const bool changed = range->length > 0 && range != field.before;
    return { whole || changed ? Selected::all : Selected::notYet, std::move(text) };
}
} // namespace

TextCapture::Field TextCapture::fieldOf(const os::ElementRef& focused, std::optional<qint32> pid)
{
    if (AX::string(focused, AXAttribute::value)) {
        return { focused, AX::selectedRange(focused) };
    }
    const AX::Element text = pid ? AX::focusedTextElement(*pid) : AX::Element();
    if (text && AX::string(text, AXAttribute::value)) {
        return { text, AX::selectedRange(text) };
    }
    return { focused, std::nullopt };
}

QCoro::Task<TextCapture::SelectAll> TextCapture::selectAll(Field field, CancelToken token)
{
    auto& platform = os::current();
    Clock& clock = platform.clock();
    if (!KeySynthesizer::commandA(token)) {
        co_return SelectAll {};
    }
    const auto typed = clock.now();
    co_await platform.scheduler().sleep(kChordGap, token);
    // Named, not a temporary of the co_await: GCC 12 destroys such a
    // temporary twice.
    const auto look = [field] { return lookAtSelection(field); };
    SelectionSeen seen = co_await platform.accessibility().run(look);
    bool typedAgain = false;
    while (seen.selected == Selected::notYet && !token.isCancelled() && clock.now() - typed < selectAllTimeout) {
        if (!typedAgain && clock.now() - typed >= kSelectAllAgain) {
            KeySynthesizer::commandA(token);
            typedAgain = true;
        }
        co_await platform.scheduler().sleep(kSelectAllPoll, token);
        seen = co_await platform.accessibility().run(look);
    }
    co_return SelectAll { true, std::move(seen.text) };
}

QCoro::Task<std::expected<TextCapture::Outcome, TextCapture::CaptureError>> TextCapture::captureAll(
    CancelToken token) const
{
    // Copy the settings: the value may be gone while we wait.
    const auto timeout = captureTimeout;
    const auto delay = restoreDelay;
    const auto limit = maxCharacters;

    auto& platform = os::current();
    const auto start = platform.clock().now();

    // A terminal would take Control-C as an interrupt and select-all as the
    // whole screen; a password field is never read.
    struct Focus {
        AX::Element element;
        bool refused = false;
        std::optional<os::TextRange> selection;
        Field field;
    };
    const auto front = platform.workspace().frontmostApplication();
    const std::optional<qint32> pid = front ? std::optional(front->pid) : std::nullopt;
    Focus focus = co_await platform.accessibility().run([pid] {
        const auto focused = AX::focusedElement();
        const auto role = AX::role(focused);
        if (AX::focusIsReadOnly(focused) || role == AXRole::terminal || role == AXRole::secureTextField) {
            return Focus { focused, true, std::nullopt, {} };
        }
        return Focus { focused, false, AX::selectedRange(focused), fieldOf(focused, pid) };
    });
    // The keys go where the keyboard is, which a window just opened may hold
    // before it is told in front.
    const auto keyboard = platform.workspace().keyboardFocusApplication();
    if (focus.refused || (front && front->isTerminal) || (keyboard && keyboard->isTerminal)) {
        co_return std::unexpected(CaptureError::readOnlyFocus());
    }
    // The element that claims the focus has no text, and the one with the
    // text was not found in the time a lookup has (a busy desktop, a large
    // interface such as KDE's editor): it is looked for again before
    // anything is typed, as the user's selection is known only from there.
    for (int again = 0; again < TextCapture::fieldLookupsAgain && focus.element && !focus.field.before; ++again) {
        const auto lookAgain = [focused = focus.element, pid] { return fieldOf(focused, pid); };
        focus.field = co_await platform.accessibility().run(lookAgain);
    }
    // A copy typed for a selection read that the application has not taken
    // yet, and it shows nothing: keys typed now would land with it whenever
    // it answers, and select the whole field then.
    if (pid && LateCopy::awaits(*pid) && !focus.field.before && !focus.selection) {
        log::write(QStringLiteral("整段改写：上次打给这个 app 的复制键它还没收下，不再打键"));
        co_return std::unexpected(CaptureError::pasteboardUnchanged());
    }
    // The selection goes back where the select-all takes it: in the field,
    // which may be another element than the one that claims the focus (KDE's
    // editor announces it on its frame).
    const Field field = focus.field.before ? focus.field : Field { focus.element, focus.selection };
    const std::optional<os::TextRange> userSelection = field.before;
    auto& pasteboard = platform.generalPasteboard();
    // Read while the event loop goes on: an application that holds the
    // clipboard and does not answer holds up nothing else (a quit among
    // them), and no key is typed unless the clipboard can be given back.
    const std::optional<PasteboardGuard::Snapshot> saved = co_await PasteboardGuard::save(pasteboard, token);
    if (!saved) {
        co_return std::unexpected(
            token.isCancelled() ? CaptureError::pasteboardUnchanged() : CaptureError::clipboardUnanswered());
    }
    const SelectAll selected = co_await selectAll(focus.field, token);
    // Stopped before anything was typed: nothing to put back.
    if (!selected.typed) {
        co_return std::unexpected(CaptureError::pasteboardUnchanged());
    }
    const std::optional<QString>& fieldText = selected.text;
    const bool copyTyped = KeySynthesizer::commandC(token);
    bool changed = false;
    if (copyTyped) {
        changed = co_await PasteboardGuard::waitForChange(saved->changeCount, timeout, pasteboard, token);
    }
    std::optional<QString> copied;
    if (changed) {
        copied = co_await pasteboard.readPlainText(PasteboardGuard::readTimeout, token);
    }
    co_await platform.scheduler().sleep(delay, token);
    // A copy still to come is known only by the field's text, as
    // accessibility showed it.
    const bool known = fieldText && !unicode::trimmed(*fieldText).isEmpty();
    // Taken back while nothing has changed, the pasteboard would refuse a
    // copy the application has still to take (an X11 application dates it by
    // its key), the copy that tells when the select-all before it has
    // landed. One that could not be known is refused that way on purpose: it
    // would take the user's place.
    const bool landed = pasteboard.changeCount() != saved->changeCount;
    if (landed || (copyTyped && !known)) {
        PasteboardGuard::restore(*saved, pasteboard);
    }
    // Left selected, the whole field would go with the next key the user
    // types while the answer comes, or after a failure.
    // Named, not a temporary of the co_await: GCC 12 destroys such a
    // temporary twice.
    const auto restore = [field] { return restoreSelection(field.element, field.before); };
    const bool restored = co_await platform.accessibility().run(restore);

    if (!changed) {
        // Keys the application has not answered yet land when it does: the
        // user's pasteboard and the field's selection go back then too.
        if (!landed) {
            const auto same = [](const QString& one, const QString& other) {
                return unicode::comparableFieldText(one) == unicode::comparableFieldText(other);
            };
            LateCopy::watch({ pasteboard.changeCount(), copyTyped && known, known ? *fieldText : QString(),
                std::nullopt, same, *saved, field, pid });
        }
        co_return std::unexpected(CaptureError::pasteboardUnchanged());
    }
    const QString text = unicode::trimmed(copied.value_or(QString()));
    // Less than the field holds is never taken for the whole field: the
    // write-back would replace all of it with the rewrite of a part.
    if (fieldText && unicode::comparableFieldText(text).size() < unicode::comparableFieldText(*fieldText).size()) {
        co_return std::unexpected(CaptureError::partial());
    }
    if (text.isEmpty()) {
        co_return std::unexpected(CaptureError::empty());
    }
    const qint64 count = unicode::graphemeCount(text);
    if (count > limit) {
        co_return std::unexpected(CaptureError::tooLong(count));
    }
    co_return Outcome { text, elapsedMs(start, platform.clock().now()), true, userSelection,
        restored ? field : Field {} };
}

} // namespace qelt
