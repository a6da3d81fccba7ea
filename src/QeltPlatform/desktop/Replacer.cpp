#include "QeltPlatform/desktop/Replacer.h"

#include "QeltCore/Strings.h"
#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/os/Platform.h"

namespace qelt
{

namespace
{
constexpr auto kFetchPoll = std::chrono::milliseconds(15);

// Whether the focus still belongs to the process the text came from. Without
// a known source there is nothing to compare and the write goes ahead.
bool focusStillInSource(std::optional<qint32> pid)
{
    if (!pid) {
        return true;
    }
    const auto front = os::current().workspace().frontmostApplication();
    return front && front->pid == *pid;
}
} // namespace

QString Replacer::rawValue(Path path)
{
    switch (path) {
    case Path::ax:
        return QStringLiteral("ax");
    case Path::paste:
        return QStringLiteral("paste");
    case Path::copyOnly:
        return QStringLiteral("copyOnly");
    case Path::failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<Replacer::Path> Replacer::pathFromRawValue(const QString& text)
{
    for (Path path : { Path::ax, Path::paste, Path::copyOnly, Path::failed }) {
        if (rawValue(path) == text) {
            return path;
        }
    }
    return std::nullopt;
}

QString Replacer::copyMessage()
{
    return TrPlatform::tr("已复制，按 Ctrl+V 粘贴");
}

bool Replacer::writeViaAX(const QString& text, const os::ElementRef& focused)
{
    if (!focused) {
        return false;
    }
    if (!AX::isSettable(focused, AXAttribute::selectedText)) {
        return false;
    }
    if (!AX::setValue(focused, AXAttribute::selectedText, os::AXValue(text))) {
        return false;
    }
    const auto value = AX::string(focused, AXAttribute::value);
    if (!value) {
        return true;
    }
    // A toolkit that took the length in another unit pads the text with NULs
    // (or cuts it): that is not the text asked for, and the user's document
    // must not keep it unnoticed.
    if (value->contains(QChar(u'\0'))) {
        return false;
    }
    // Some toolkits store line breaks in their own form; compare in one form.
    auto normalized = [](QString s) { return s.replace(QLatin1String("\r\n"), QLatin1String("\n")); };
    return normalized(*value).contains(normalized(text));
}

QCoro::Task<Replacer::Outcome> Replacer::replace(
    QString text, AppProfile profile, std::optional<qint32> pid, CancelToken token) const
{
    const auto settle = pasteSettleDelay;
    const auto grace = fetchGrace;
    auto& platform = os::current();
    auto& pasteboard = platform.generalPasteboard();
    const auto start = platform.clock().now();
    auto elapsed = [&] { return elapsedMs(start, platform.clock().now()); };

    WriteStrategy strategy = profile.effectiveWriteStrategy();
    // One focus lookup serves every question below: it can be slow.
    const auto focused = strategy != WriteStrategy::copyOnly ? AX::focusedElement() : AX::Element();
    // The result never lands in another application than its source, and no
    // key is ever typed into a terminal.
    if (strategy != WriteStrategy::copyOnly && (!focusStillInSource(pid) || AX::focusIsTerminal(focused))) {
        strategy = WriteStrategy::copyOnly;
    }

    if (strategy == WriteStrategy::copyOnly) {
        PasteboardGuard::writeTransient(text, pasteboard);
        co_return Outcome { Path::copyOnly, elapsed(), copyMessage() };
    }
    if (strategy == WriteStrategy::axPreferred && writeViaAX(text, focused)) {
        co_return Outcome { Path::ax, elapsed(), std::nullopt };
    }

    const auto saved = PasteboardGuard::snapshot(pasteboard);
    PasteboardGuard::writeTransient(text, pasteboard);
    if (pid && !AX::canPaste(*pid)) {
        co_return Outcome { Path::copyOnly, elapsed(), copyMessage() };
    }
    KeySynthesizer::commandV();
    co_await platform.scheduler().sleep(settle, token);
    // Putting the user's pasteboard back before the target has fetched our
    // data would paste the old content instead. The key is already on its way,
    // so this wait does not end on cancellation; it is bounded by the grace.
    const auto graceEnd = platform.clock().now() + grace;
    while (pasteboard.fetchCount() == 0 && platform.clock().now() < graceEnd) {
        co_await platform.scheduler().sleep(kFetchPoll);
    }
    PasteboardGuard::restore(saved, pasteboard);
    co_return Outcome { Path::paste, elapsed(), std::nullopt };
}

} // namespace qelt
