#include "QeltPlatform/desktop/SelectionReader.h"

#include "QeltCore/Log.h"
#include "QeltCore/Unicode.h"
#include "QeltCore/context/LanguageHeuristic.h"
#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/desktop/LanguageDetector.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/os/Platform.h"

namespace qelt
{

namespace
{
struct PathName {
    SelectionReader::Path path;
    const char* raw;
};
constexpr PathName kPathNames[] = {
    { SelectionReader::Path::ax, "ax" },
    { SelectionReader::Path::axRange, "axRange" },
    { SelectionReader::Path::axEnhanced, "axEnhanced" },
    { SelectionReader::Path::clipboard, "clipboard" },
    { SelectionReader::Path::ocr, "ocr" },
    { SelectionReader::Path::none, "none" },
};

constexpr auto kEnhancedSettle = std::chrono::milliseconds(100);
constexpr double kMinimumOCRSide = 4;

SelectionInfo axSelection(const AX::Element& element, const QString& text, bool editable)
{
    const bool formatting = AX::role(element) == AXRole::textArea;
    return SelectionInfo(text, LanguageDetector::detect(text), editable, editable, formatting);
}
} // namespace

QString SelectionReader::rawValue(Path path)
{
    for (const auto& entry : kPathNames) {
        if (entry.path == path) {
            return QString::fromLatin1(entry.raw);
        }
    }
    return {};
}

std::optional<SelectionReader::Path> SelectionReader::pathFromRawValue(const QString& text)
{
    for (const auto& entry : kPathNames) {
        if (text == QLatin1String(entry.raw)) {
            return entry.path;
        }
    }
    return std::nullopt;
}

std::optional<std::pair<SelectionInfo, SelectionReader::Path>> SelectionReader::readViaAX()
{
    const auto focused = AX::focusedElement();
    if (!focused) {
        return std::nullopt;
    }
    // Text that takes typing is editable, whether or not its text can be set
    // directly: a paste reaches it.
    const os::Settability settability = AX::settability(focused, AXAttribute::selectedText);
    const bool editable = AXRole::isEditable(AX::role(focused))
        && (settability == os::Settability::settable || settability == os::Settability::editableByKeys);
    const auto selected = AX::string(focused, AXAttribute::selectedText);
    if (selected && !selected->isEmpty()) {
        return std::pair { axSelection(focused, *selected, editable), Path::ax };
    }
    const auto range = AX::selectedRange(focused);
    if (range && range->length > 0) {
        const auto text = AX::string(focused, *range);
        if (text && !text->isEmpty()) {
            return std::pair { axSelection(focused, *text, editable), Path::axRange };
        }
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> SelectionReader::freshPrimary(TimePoint since, Duration timeout, CancelToken token)
{
    auto& primary = os::current().primarySelection();
    const auto changed = primary.lastChange();
    if (!changed || *changed < since || !primary.isOwnedByFrontApplication()) {
        co_return std::nullopt;
    }
    auto text = co_await primary.readText(timeout, token);
    if (!text || text->isEmpty()) {
        co_return std::nullopt;
    }
    co_return text;
}

QCoro::Task<std::optional<QString>> SelectionReader::readViaClipboard(
    TimePoint since, bool acceptsSyntheticCopy, CancelToken token) const
{
    const auto timeout = clipboardTimeout;
    if (token.isCancelled()) {
        co_return std::nullopt;
    }
    auto& platform = os::current();

    // The PRIMARY selection already holds what the user selected: no key is
    // typed and the clipboard stays as it is.
    if (auto text = co_await freshPrimary(since, timeout, token)) {
        co_return text;
    }
    if (token.isCancelled()) {
        co_return std::nullopt;
    }

    // Control-C would interrupt the program running in a terminal, and run a
    // command of an application that takes it as its own; a password field
    // is never read.
    if (!acceptsSyntheticCopy || AX::focusIsTerminal() || AX::focusIsSecure()) {
        co_return std::nullopt;
    }
    auto& pasteboard = platform.generalPasteboard();
    const auto saved = PasteboardGuard::snapshot(pasteboard);
    KeySynthesizer::commandC();
    const bool changedPasteboard
        = co_await PasteboardGuard::waitForChange(saved.changeCount, timeout, pasteboard, token);
    if (!changedPasteboard) {
        co_return std::nullopt;
    }
    const auto text = pasteboard.plainText();
    PasteboardGuard::restore(saved, pasteboard);
    co_return text;
}

QCoro::Task<std::optional<QString>> SelectionReader::readViaOCR(QRectF rect) const
{
    if (!recognizer) {
        log::write(QStringLiteral("OCR 兜底失败：%1").arg(QStringLiteral("text recognition is not available")));
        co_return std::nullopt;
    }
    const auto recognise = recognizer;
    const auto result = co_await recognise(rect, ocrLanguages);
    if (!result) {
        log::write(QStringLiteral("OCR 兜底失败：%1").arg(result.error()));
        co_return std::nullopt;
    }
    co_return *result;
}

QCoro::Task<SelectionReader::Outcome> SelectionReader::read(AppProfile profile, std::optional<qint32> pid,
    std::optional<QRectF> selectionRect, CancelToken token, std::optional<TimePoint> gestureBegan) const
{
    // Copy the settings: the reader may be changed while this read waits.
    const SelectionReader settings = *this;
    auto& platform = os::current();
    auto& clock = platform.clock();
    const auto start = clock.now();
    const auto finish = [&](std::optional<SelectionInfo> selection, Path path, bool applied) {
        return Outcome { std::move(selection), path, elapsedMs(start, clock.now()), applied };
    };

    if (profile.readStrategy == ReadStrategy::blocked) {
        co_return Outcome { std::nullopt, Path::none, 0, false };
    }

    const TimePoint since = gestureBegan
        ? *gestureBegan
        : start - std::chrono::duration_cast<TimePoint::duration>(settings.primaryLookBack);
    const auto fromClipboard = [&](const QString& text, bool applied) {
        const bool paste = pid ? AX::canPaste(*pid) : false;
        return finish(
            SelectionInfo(text, LanguageHeuristic::detect(text), false, paste, false), Path::clipboard, applied);
    };
    // Some terminals place their accessibility offsets wrongly (a double-
    // clicked word read as the characters beside it); the selection the
    // application published itself says what the user chose, and where the
    // accessibility text differs from it, that text is not trusted.
    const auto checked = [&](std::pair<SelectionInfo, Path> found, Path path, bool applied) -> QCoro::Task<Outcome> {
        const auto published = co_await freshPrimary(since, settings.clipboardTimeout, token);
        if (published && unicode::trimmed(*published) != unicode::trimmed(found.first.text)) {
            co_return fromClipboard(*published, applied);
        }
        co_return finish(std::move(found.first), path, applied);
    };

    if (auto found = readViaAX()) {
        const Path path = found->second;
        co_return co_await checked(std::move(*found), path, false);
    }

    bool applied = false;
    if (profile.readStrategy == ReadStrategy::axEnhanced && !profile.enhancedAXApplied && pid) {
        if (AX::enableEnhancedAccessibility(*pid)) {
            applied = true;
            co_await platform.scheduler().sleep(kEnhancedSettle, token);
            if (auto found = readViaAX()) {
                co_return co_await checked(std::move(*found), Path::axEnhanced, true);
            }
        }
    }

    co_await platform.scheduler().sleep(settings.clipboardFallbackSettleDelay, token);
    if (auto found = readViaAX()) {
        const Path path = found->second;
        co_return co_await checked(std::move(*found), path, applied);
    }

    const auto copied = co_await settings.readViaClipboard(since, profile.acceptsSyntheticCopy, token);
    if (copied && !copied->isEmpty()) {
        co_return fromClipboard(*copied, applied);
    }

    if (profile.readStrategy == ReadStrategy::ocr && selectionRect && selectionRect->width() > kMinimumOCRSide
        && selectionRect->height() > kMinimumOCRSide) {
        const auto recognised = co_await settings.readViaOCR(*selectionRect);
        if (recognised) {
            co_return finish(SelectionInfo(*recognised, LanguageHeuristic::detect(*recognised), false, false, false),
                Path::ocr, applied);
        }
    }

    co_return finish(std::nullopt, Path::none, applied);
}

} // namespace qelt
