#include "QeltPlatform/desktop/SelectionReader.h"

#include "QeltCore/Log.h"
#include "QeltCore/Unicode.h"
#include "QeltCore/context/LanguageHeuristic.h"
#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/desktop/LanguageDetector.h"
#include "QeltPlatform/desktop/LateCopy.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/desktop/SelectionBounds.h"
#include "QeltPlatform/desktop/TextCapture.h"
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

// Whether an element of the application that claims the focus holds a copied
// text as its selection, and whether it takes typing; whether the search for
// it ended for lack of time. A unit of accessibility work.
struct HeldBy {
    bool found = false;
    std::optional<bool> typing;
    bool cutShort = false;
};

// What one visit to the focused element found: its selected text, how it was
// read, whether it takes typing and formatting, and where the text is (in
// accessibility space). A unit of accessibility work: nothing of the main
// thread's is touched.
struct FocusedSelection {
    QString text;
    SelectionReader::Path path = SelectionReader::Path::ax;
    bool editable = false;
    bool formatting = false;
    std::optional<QRectF> bounds;
};

// The selected text of an element and how it was read: its selected text,
// else the string of its selected range. Everything the selection goes on to
// (the model, the records, the capsule's checks) takes the text as the field
// holds it, without the marks accessibility adds to it: this is where a
// selection read through accessibility leaves it. Nothing where nothing is
// selected. Part of a unit of accessibility work.
std::optional<std::pair<QString, SelectionReader::Path>> selectedTextOf(const AX::Element& element)
{
    const auto found = [](const std::optional<QString>& read,
                           SelectionReader::Path path) -> std::optional<std::pair<QString, SelectionReader::Path>> {
        QString text = read ? unicode::withoutAccessibilityMarks(*read) : QString();
        if (text.isEmpty()) {
            return std::nullopt;
        }
        return std::pair { std::move(text), path };
    };
    if (auto selected = found(AX::string(element, AXAttribute::selectedText), SelectionReader::Path::ax)) {
        return selected;
    }
    const auto range = AX::selectedRange(element);
    if (range && range->length > 0) {
        return found(AX::string(element, *range), SelectionReader::Path::axRange);
    }
    return std::nullopt;
}

// What the paragraphs around `paragraph` (AX::paragraphsAround), read as one,
// show selected, in the form texts are compared in; empty where they show
// nothing or the paragraph stands alone. A part of a unit of accessibility
// work.
QString selectedAcrossParagraphs(const AX::Element& paragraph)
{
    const AX::Element paragraphs = AX::paragraphsAround(paragraph);
    const auto joined = paragraphs ? selectedTextOf(paragraphs) : std::nullopt;
    return joined ? unicode::comparableFieldText(joined->first) : QString();
}

// Whether the paragraphs around `paragraph`, read as one, show a selection
// that runs on beyond the paragraph's own, `own`. Only a selection that
// reaches the paragraph's start or end can. A part of a unit of
// accessibility work.
bool runsOverParagraphs(const AX::Element& paragraph, const QString& own)
{
    const auto range = AX::selectedRange(paragraph);
    const auto value = AX::string(paragraph, AXAttribute::value);
    if (range && value && range->location > 0 && range->location + range->length < value->size()) {
        return false;
    }
    const QString across = selectedAcrossParagraphs(paragraph);
    return !across.isEmpty() && across != unicode::comparableFieldText(own);
}

// What the focused field shows of a selection: whether it answered at all,
// and whether it shows a caret in its text and nothing selected, nor do its
// paragraphs read as one. The field is the focused element's text, or the
// focused text of its application (`pid`) where the focus is announced
// beside it (KDE's editors). A selection that cannot be placed is told as
// unknown, never as the caret. A unit of accessibility work.
struct CaretShown {
    bool answered = false;
    bool caretOnly = false;
};

CaretShown caretShown(qint32 pid)
{
    const AX::Element focused = AX::focusedElement();
    if (!focused) {
        return {};
    }
    const TextCapture::Field field = TextCapture::fieldOf(AX::selectionHolder(focused), pid);
    const auto value = AX::string(field.element, AXAttribute::value);
    if (!value && !field.before) {
        return {};
    }
    const auto around = field.element == focused ? field.before : AX::selectedRange(focused);
    const bool caretOnly = value && !unicode::withoutAccessibilityMarks(*value).isEmpty() && field.before
        && field.before->length == 0 && (!around || around->length == 0)
        && selectedAcrossParagraphs(field.element).isEmpty();
    return { true, caretOnly };
}

std::optional<FocusedSelection> readFocusedSelection()
{
    // A web editor with a block a line holds the selection in the block.
    const auto focused = AX::selectionHolder(AX::focusedElement());
    if (!focused) {
        return std::nullopt;
    }
    // Text that takes typing is editable, whether or not its text can be set
    // directly (a paste reaches it), and whatever its role: a word
    // processor's paragraph is as editable as a text area. An element that
    // did not say so in time (a busy application) is judged by its role.
    const auto role = AX::role(focused);
    const bool editable = AX::takesTyping(focused).value_or(AXRole::isEditable(role));
    const bool formatting = role == AXRole::textArea;
    auto selected = selectedTextOf(focused);
    if (!selected) {
        return std::nullopt;
    }
    // A word processor's paragraph shows its own part of a selection over
    // several, and the document shows only the paragraphs on screen: where
    // its paragraphs, read as one, show more selected than the focused one,
    // the selection is read by copy, whole, never as the one paragraph.
    if (runsOverParagraphs(focused, selected->first)) {
        return std::nullopt;
    }
    return FocusedSelection { std::move(selected->first), selected->second, editable, formatting,
        SelectionBounds::axSelectionBounds(focused, true) };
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

QCoro::Task<std::optional<SelectionReader::Found>> SelectionReader::readViaAX()
{
    const auto read = co_await os::current().accessibility().run(readFocusedSelection);
    if (!read) {
        co_return std::nullopt;
    }
    const auto bounds = read->bounds ? std::optional(SelectionBounds::convertFromAXSpace(*read->bounds)) : std::nullopt;
    co_return Found { SelectionInfo(read->text, LanguageDetector::detect(read->text), read->editable, read->editable,
                          read->formatting),
        read->path, bounds };
}

quint64 SelectionReader::publishedChanges()
{
    return os::current().primarySelection().changeCount();
}

QCoro::Task<bool> SelectionReader::stillReadsAs(Outcome outcome, quint64 publishedChangesBefore)
{
    auto& platform = os::current();
    if (publishedChanges() != publishedChangesBefore) {
        co_return false;
    }
    const bool throughAccessibility
        = outcome.path == Path::ax || outcome.path == Path::axRange || outcome.path == Path::axEnhanced;
    if (!throughAccessibility || outcome.isEmpty()) {
        co_return true;
    }
    // Named, not a temporary of the co_await: GCC 12 destroys such a
    // temporary twice.
    const auto look = [] {
        const auto now = selectedTextOf(AX::selectionHolder(AX::focusedElement()));
        return now ? std::optional(now->first) : std::nullopt;
    };
    const std::optional<QString> now = co_await platform.accessibility().run(look);
    co_return now&& unicode::comparableFieldText(*now) == unicode::comparableFieldText(outcome.selection->text);
}

QCoro::Task<bool> SelectionReader::copyIsUnsafe()
{
    const auto role = co_await os::current().accessibility().run([] { return AX::role(AX::focusedElement()); });
    if (role == AXRole::terminal || role == AXRole::secureTextField) {
        co_return true;
    }
    // The key goes where the keyboard is, which a window just opened may
    // hold before it is told in front.
    auto& workspace = os::current().workspace();
    const auto front = workspace.frontmostApplication();
    const auto keyboard = workspace.keyboardFocusApplication();
    co_return (front && front->isTerminal) || (keyboard && keyboard->isTerminal);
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
    TimePoint since, bool acceptsSyntheticCopy, std::optional<qint32> pid, CancelToken token) const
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
    // (No co_await inside a condition: GCC 12 destroys the temporaries of a
    // short-circuited one wrongly.)
    if (!acceptsSyntheticCopy) {
        co_return std::nullopt;
    }
    if (co_await copyIsUnsafe()) {
        co_return std::nullopt;
    }
    // Where the focused field shows its caret and nothing selected, there is
    // nothing to copy: some editors copy the caret's whole line then, which
    // is no selection. Where a copy typed before is still awaited in an
    // application that shows nothing, it has not taken that key yet: another
    // one would land with it whenever it answers.
    // Named, not a temporary of the co_await: GCC 12 destroys such a
    // temporary twice.
    const auto look = [pid] { return pid ? caretShown(*pid) : CaretShown {}; };
    const CaretShown shown = co_await platform.accessibility().run(look);
    if (shown.caretOnly) {
        log::write(QStringLiteral("划选：输入框只有光标、没有选区，不打复制键"));
        co_return std::nullopt;
    }
    if (!pid || (LateCopy::awaits(*pid) && !shown.answered)) {
        if (pid) {
            log::write(QStringLiteral("划选：上次打给这个 app 的复制键它还没收下，不再打"));
        }
        co_return std::nullopt;
    }
    auto& pasteboard = platform.generalPasteboard();
    // No copy is typed unless the clipboard can be given back; an application
    // that holds it and does not answer holds up nothing else meanwhile.
    const std::optional<PasteboardGuard::Snapshot> saved = co_await PasteboardGuard::save(pasteboard, token);
    // Our copy is told by its maker and its date: without the server's clock
    // it could not be told from another.
    const std::optional<os::ServerTime> typedAt = platform.input().serverNow();
    if (!saved || !typedAt) {
        co_return std::nullopt;
    }
    KeySynthesizer::commandC();
    const bool changedPasteboard
        = co_await PasteboardGuard::waitForChange(saved->changeCount, timeout, pasteboard, token);
    const bool ours = changedPasteboard && LateCopy::isOurCopy(*pid, *typedAt);
    if (!ours) {
        // The application has not answered: its copy lands whenever it does
        // (a busy or stopped application), and the user's clipboard goes
        // back then. What came instead (another program's copy, or the
        // user's) is not the selection, and stays.
        if (changedPasteboard) {
            log::write(QStringLiteral("划选复制等来的是别的复制，不当作选区；那个 app 晚到的复制会被收回"));
        } else {
            log::write(QStringLiteral("划选复制没等到（应用没有及时回应），它晚到的复制会被收回（最多等 %1 分钟）")
                           .arg(std::chrono::duration_cast<std::chrono::minutes>(LateCopy::readCopySpan).count()));
        }
        LateCopy::Watch late;
        late.changeCount = saved->changeCount;
        late.copyTyped = true;
        late.back = *saved;
        late.pid = pid;
        late.typedAt = typedAt;
        late.span = LateCopy::readCopySpan;
        LateCopy::watch(std::move(late));
        co_return std::nullopt;
    }
    const qint64 copied = pasteboard.changeCount();
    const auto text = co_await pasteboard.readPlainText(PasteboardGuard::readTimeout, token);
    // A copy that came after ours (the user's) stays.
    if (pasteboard.changeCount() == copied) {
        PasteboardGuard::restore(*saved, pasteboard);
    }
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
    std::optional<QRectF> selectionRect, CancelToken token, std::optional<TimePoint> gestureBegan,
    std::optional<TimePoint> othersFrom) const
{
    // Copy the settings: the reader may be changed while this read waits.
    const SelectionReader settings = *this;
    auto& platform = os::current();
    auto& clock = platform.clock();
    const auto start = clock.now();
    const auto finish = [&](std::optional<SelectionInfo> selection, Path path, bool applied) {
        return Outcome { std::move(selection), path, elapsedMs(start, clock.now()), applied, std::nullopt };
    };

    if (profile.readStrategy == ReadStrategy::blocked) {
        co_return Outcome { std::nullopt, Path::none, 0, false, std::nullopt };
    }

    const TimePoint since = gestureBegan
        ? *gestureBegan
        : start - std::chrono::duration_cast<TimePoint::duration>(settings.primaryLookBack);
    // A copy says nothing of where the text lies: the element that holds the
    // copied selection says whether it can be edited, as the focused element
    // does for a text read through accessibility. Some applications announce
    // the focus on another element than their text (a frame around a word
    // processor's paragraphs, a list beside an editor that calls its current
    // entry focused), and that is why accessibility could not read it. How
    // long a busy application takes to answer never makes its text
    // read-only: where the search for that element, or the element itself,
    // did not answer in time, whether the application can paste decides
    // (the write-back checks what it wrote).
    // A copy carries the marks accessibility adds too (a picture in the line
    // as U+FFFC): they go, as from a text read through accessibility.
    const auto fromClipboard = [&](const QString& copied, bool applied) -> QCoro::Task<Outcome> {
        const QString text = unicode::withoutAccessibilityMarks(copied);
        if (text.isEmpty()) {
            co_return finish(std::nullopt, Path::none, applied);
        }
        bool paste = false;
        bool editable = false;
        if (pid) {
            paste = co_await platform.accessibility().run([pid = *pid] { return AX::canPaste(pid); });
            // Named, not a temporary of the co_await: GCC 12 destroys such a
            // temporary twice.
            const auto judge = [pid = *pid, text]() -> HeldBy {
                const auto holder = AX::focusedElementHolding(pid, text);
                if (!holder) {
                    return HeldBy { false, std::nullopt, os::current().accessibility().lookupsCutShort() };
                }
                return HeldBy { true, AX::takesTyping(holder), false };
            };
            const HeldBy held = co_await platform.accessibility().run(judge);
            std::optional<bool> typing = held.typing;
            // No element shows the copied text selected, though every one was
            // looked at (Chromium's text area with an emoji in the line shows
            // nothing selected): the focused field takes the rewrite where its
            // text holds the copied text once, which tells where the selection
            // stands; elsewhere only the answer is shown. The field is the
            // block that holds the selection, in a web editor that holds a
            // block a line (whose accessibility may show the selection there
            // only a moment after the application published it). Looked at in
            // a unit of its own: the search may have spent the time of its
            // own.
            if (!held.found && !held.cutShort) {
                const auto inField = [pid = *pid, text]() -> std::optional<bool> {
                    const AX::Element focused = AX::selectionHolder(AX::focusedElement());
                    const TextCapture::Field field = TextCapture::fieldOf(focused, pid);
                    const auto value = AX::string(field.element, AXAttribute::value);
                    if (value && unicode::findOnceInFieldText(*value, text)) {
                        return AX::takesTyping(field.element);
                    }
                    // A word processor's paragraph that holds the caret only,
                    // where the selection ends at its start (a drag to the
                    // start of the paragraph after the last one): its
                    // paragraphs, read as one, show the selection, or the
                    // part of it that is on screen.
                    const QString part = selectedAcrossParagraphs(field.element);
                    if (part.isEmpty() || !unicode::comparableFieldText(text).contains(part)) {
                        return false;
                    }
                    return AX::takesTyping(field.element);
                };
                typing = co_await platform.accessibility().run(inField);
            }
            editable = typing.value_or(paste);
        }
        co_return finish(
            SelectionInfo(text, LanguageHeuristic::detect(text), editable, paste, false), Path::clipboard, applied);
    };
    // Some terminals place their accessibility offsets wrongly (a double-
    // clicked word read as the characters beside it); the selection the
    // application published itself says what the user chose, and where the
    // accessibility text differs from it (compared as a field's text is: an
    // application may publish a space where its field holds U+00A0), that
    // text is not trusted.
    // The published selection may already be at hand (fetched while the
    // accessibility text was read); when it is not, it is asked for now.
    const auto checked
        = [&](Found found, Path path, bool applied, std::optional<QString> published) -> QCoro::Task<Outcome> {
        if (!published) {
            published = co_await freshPrimary(since, settings.clipboardTimeout, token);
        }
        if (published
            && unicode::comparableFieldText(*published) != unicode::comparableFieldText(found.selection.text)) {
            co_return co_await fromClipboard(*published, applied);
        }
        Outcome outcome = finish(std::move(found.selection), path, applied);
        outcome.bounds = found.bounds;
        co_return outcome;
    };

    // The application is asked for its published selection while its
    // accessibility text is read: the answers come in side by side. One that
    // was not fresh yet is asked for again once the text is in.
    // The accessibility work is handed over first: asking for the published
    // selection makes round trips to the display server before it waits.
    QCoro::Task<std::optional<Found>> reading = readViaAX();
    CancelSource publishing;
    const CancelSubscription forwarded = token.onCancel([&publishing] { publishing.cancel(); });
    const CancelToken publishingToken = publishing.token();
    QCoro::Task<std::optional<QString>> earlyPublished
        = freshPrimary(since, settings.clipboardTimeout, publishingToken);
    auto firstRead = co_await std::move(reading);
    if (!firstRead) {
        publishing.cancel();
    }
    std::optional<QString> published = co_await std::move(earlyPublished);
    if (firstRead) {
        const Path path = firstRead->path;
        co_return co_await checked(std::move(*firstRead), path, false, std::move(published));
    }

    if (othersFrom && *othersFrom > clock.now()) {
        co_await platform.scheduler().sleep(std::chrono::duration_cast<Duration>(*othersFrom - clock.now()), token);
        if (token.isCancelled()) {
            co_return finish(std::nullopt, Path::none, false);
        }
    }

    bool applied = false;
    if (profile.readStrategy == ReadStrategy::axEnhanced && !profile.enhancedAXApplied && pid) {
        if (co_await platform.accessibility().run([pid = *pid] { return AX::enableEnhancedAccessibility(pid); })) {
            applied = true;
            co_await platform.scheduler().sleep(kEnhancedSettle, token);
            if (auto found = co_await readViaAX()) {
                co_return co_await checked(std::move(*found), Path::axEnhanced, true, std::nullopt);
            }
        }
    }

    co_await platform.scheduler().sleep(settings.clipboardFallbackSettleDelay, token);
    if (auto found = co_await readViaAX()) {
        const Path path = found->path;
        co_return co_await checked(std::move(*found), path, applied, std::nullopt);
    }

    const auto copied = co_await settings.readViaClipboard(since, profile.acceptsSyntheticCopy, pid, token);
    if (copied && !copied->isEmpty()) {
        co_return co_await fromClipboard(*copied, applied);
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
