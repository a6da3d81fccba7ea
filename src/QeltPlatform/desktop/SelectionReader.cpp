#include "QeltPlatform/desktop/SelectionReader.h"

#include "QeltCore/Log.h"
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
    const bool editable = AXRole::isEditable(AX::role(focused)) && AX::isSettable(focused, AXAttribute::selectedText);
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

QCoro::Task<std::optional<QString>> SelectionReader::readViaClipboard(TimePoint since, CancelToken token) const
{
    const auto timeout = clipboardTimeout;
    if (token.isCancelled()) {
        co_return std::nullopt;
    }
    auto& platform = os::current();

    // The PRIMARY selection already holds what the user selected: no key is
    // typed and the clipboard stays as it is.
    auto& primary = platform.primarySelection();
    const auto changed = primary.lastChange();
    if (changed && *changed >= since && primary.isOwnedByFrontApplication()) {
        const auto text = co_await primary.readText(timeout, token);
        if (text && !text->isEmpty()) {
            co_return text;
        }
        if (token.isCancelled()) {
            co_return std::nullopt;
        }
    }

    // Control-C would interrupt the program running in a terminal, and a
    // password field is never read.
    if (AX::focusIsTerminal() || AX::focusIsSecure()) {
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

    if (auto found = readViaAX()) {
        co_return finish(std::move(found->first), found->second, false);
    }

    bool applied = false;
    if (profile.readStrategy == ReadStrategy::axEnhanced && !profile.enhancedAXApplied && pid) {
        if (AX::enableEnhancedAccessibility(*pid)) {
            applied = true;
            co_await platform.scheduler().sleep(kEnhancedSettle, token);
            if (auto found = readViaAX()) {
                co_return finish(std::move(found->first), Path::axEnhanced, true);
            }
        }
    }

    co_await platform.scheduler().sleep(settings.clipboardFallbackSettleDelay, token);
    if (auto found = readViaAX()) {
        co_return finish(std::move(found->first), found->second, applied);
    }

    const TimePoint since = gestureBegan
        ? *gestureBegan
        : start - std::chrono::duration_cast<TimePoint::duration>(settings.primaryLookBack);
    const auto copied = co_await settings.readViaClipboard(since, token);
    if (copied && !copied->isEmpty()) {
        const bool paste = pid ? AX::canPaste(*pid) : false;
        co_return finish(
            SelectionInfo(*copied, LanguageHeuristic::detect(*copied), false, paste, false), Path::clipboard, applied);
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
