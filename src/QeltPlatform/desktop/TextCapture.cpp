#include "QeltPlatform/desktop/TextCapture.h"

#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"
#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/desktop/KeySynthesizer.h"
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
    }
    return {};
}

bool TextCapture::restoreSelection(const os::ElementRef& element, const std::optional<os::TextRange>& range)
{
    return element && range && AX::setValue(element, AXAttribute::selectedTextRange, os::AXValue(*range));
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
    };
    const Focus focus = co_await platform.accessibility().run([] {
        const auto focused = AX::focusedElement();
        const auto role = AX::role(focused);
        if (AX::focusIsReadOnly(focused) || role == AXRole::terminal || role == AXRole::secureTextField) {
            return Focus { focused, true, std::nullopt };
        }
        return Focus { focused, false, AX::selectedRange(focused) };
    });
    const auto front = platform.workspace().frontmostApplication();
    if (focus.refused || (front && front->isTerminal)) {
        co_return std::unexpected(CaptureError::readOnlyFocus());
    }
    const AX::Element focused = focus.element;

    const std::optional<os::TextRange> userSelection = focus.selection;
    auto& pasteboard = platform.generalPasteboard();
    const auto saved = PasteboardGuard::snapshot(pasteboard);
    KeySynthesizer::commandA();
    co_await platform.scheduler().sleep(std::chrono::milliseconds(20), token);
    KeySynthesizer::commandC();
    const bool changed = co_await PasteboardGuard::waitForChange(saved.changeCount, timeout, pasteboard, token);
    std::optional<QString> copied;
    if (changed) {
        copied = co_await pasteboard.readPlainText(PasteboardGuard::readTimeout, token);
    }
    co_await platform.scheduler().sleep(delay, token);
    PasteboardGuard::restore(saved, pasteboard);
    // Left selected, the whole field would go with the next key the user
    // types while the answer comes, or after a failure.
    // Named, not a temporary of the co_await: GCC 12 destroys such a
    // temporary twice.
    const auto restore = [focused, userSelection] { restoreSelection(focused, userSelection); };
    co_await platform.accessibility().run(restore);

    if (!changed) {
        co_return std::unexpected(CaptureError::pasteboardUnchanged());
    }
    const QString text = unicode::trimmed(copied.value_or(QString()));
    if (text.isEmpty()) {
        co_return std::unexpected(CaptureError::empty());
    }
    const qint64 count = unicode::graphemeCount(text);
    if (count > limit) {
        co_return std::unexpected(CaptureError::tooLong(count));
    }
    co_return Outcome { text, elapsedMs(start, platform.clock().now()), true, userSelection };
}

} // namespace qelt
