#include "QeltPlatform/desktop/Replacer.h"

#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"
#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/desktop/LateCopy.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/desktop/TextCapture.h"
#include "QeltPlatform/os/Platform.h"

#include <algorithm>
#include <utility>

namespace qelt
{

namespace
{
constexpr auto kFetchPoll = std::chrono::milliseconds(15);
constexpr auto kLandingPoll = std::chrono::milliseconds(250);
// How often the field a selection was pasted into is looked at.
constexpr auto kPastePoll = std::chrono::milliseconds(50);
// How often an application that has not answered a write is asked again.
constexpr auto kAnswerPoll = std::chrono::milliseconds(250);

// A field's text and what was captured or written are compared in one form:
// line breaks alike, what accessibility adds to a field's text left out.
QString comparable(QString text)
{
    return unicode::comparableFieldText(std::move(text));
}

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

// The focused element, looked up once for every question of a write, and
// whether it is a terminal's (a unit of accessibility work). A write into a
// selection goes to the element that holds it: a web editor's block a line,
// where the editor that claims the focus holds its blocks as objects.
struct Focus {
    AX::Element element;
    bool terminal = false;
    // The element is a block of a web editor, inside the editor that claims
    // the focus.
    bool block = false;
};

enum class FocusFor { wholeField, selection };

QCoro::Task<Focus> lookUpFocus(FocusFor use)
{
    auto focus = co_await os::current().accessibility().run([use] {
        const auto claimed = AX::focusedElement();
        const auto focused = use == FocusFor::selection ? AX::selectionHolder(claimed) : claimed;
        return Focus { focused, AX::role(focused) == AXRole::terminal, focused != claimed };
    });
    // No key is ever typed into a terminal, whatever its element says.
    const auto front = os::current().workspace().frontmostApplication();
    focus.terminal = focus.terminal || (front && front->isTerminal);
    co_return focus;
}

// What accessibility sees selected in the focused field after a write.
enum class LeftSelected { nothing, something, unknown };

// After a write the caret sits at the end of what was written and nothing is
// selected, or the next key the user types would replace the result. Some
// applications leave the written text selected (LibreOffice with a single
// paragraph, an editor that selects what was inserted), and the check by copy
// selects the whole field: the caret goes to the end of that selection
// through accessibility, which changes no text, and is read back; after a
// whole field was written, to the field's end. A part of a unit of
// accessibility work.
LeftSelected collapseSelectionToItsEnd(const AX::Element& element, bool wholeField)
{
    const auto range = AX::selectedRange(element);
    if (!range) {
        return LeftSelected::unknown;
    }
    const auto value = wholeField ? AX::string(element, AXAttribute::value) : std::nullopt;
    const qint64 end = value ? value->size() : range->location + range->length;
    if (range->length > 0 || range->location != end) {
        AX::setValue(element, AXAttribute::selectedTextRange, os::AXValue(os::TextRange { end, 0 }));
    }
    const auto after = AX::selectedRange(element);
    if (!after) {
        return LeftSelected::unknown;
    }
    return after->length > 0 ? LeftSelected::something : LeftSelected::nothing;
}

// After a write into a selection of `element`, the caret goes to the end of
// what was written when the application left it selected.
QCoro::Task<> collapseWrittenSelection(AX::Element element)
{
    // Named, not a temporary of the co_await: GCC 12 destroys such a
    // temporary twice.
    const auto collapse = [element] { collapseSelectionToItsEnd(element, false); };
    co_await os::current().accessibility().run(collapse);
}

// The same after a whole field was written, in `element` or, when absent,
// wherever the focus is now: where accessibility does not reach the field or
// cannot move its caret (Kate's editor), the field is all ours to leave, as
// our own select-all or write just took all of it, and Control-End puts the
// caret at its end without changing any text.
QCoro::Task<> leaveTheWholeFieldUnselected(AX::Element element, CancelToken token)
{
    const auto collapse
        = [element] { return collapseSelectionToItsEnd(element ? element : AX::focusedElement(), true); };
    const LeftSelected left = co_await os::current().accessibility().run(collapse);
    if (left != LeftSelected::nothing) {
        KeySynthesizer::caretToEnd(token);
    }
}

// Whether a selection of a field's text holds what was captured, compared
// as the field holds it.
bool holdsCaptured(const QString& value, const std::optional<os::TextRange>& selected, const QString& captured)
{
    return selected && selected->location >= 0 && selected->length >= 0
        && selected->location + selected->length <= value.size()
        && comparable(value.mid(selected->location, selected->length)) == comparable(captured);
}

// The field's text with the result in place of the selection that was
// captured, in the form it is compared in. That selection is the one the field
// shows where it holds what was captured; else the one place in the field's
// text that reads as it (an application whose accessibility does not show the
// selection a copy read, as Chromium's with an emoji in the line). Nothing
// where the captured text is not found in it once: a write is never judged
// against another selection than the one it is meant to replace.
std::optional<QString> withResultInPlace(
    const QString& value, const std::optional<os::TextRange>& selected, const QString& captured, const QString& text)
{
    std::optional<std::pair<qsizetype, qsizetype>> meant;
    if (holdsCaptured(value, selected, captured)) {
        meant = std::pair { qsizetype(selected->location), qsizetype(selected->length) };
    } else {
        meant = unicode::findOnceInFieldText(value, captured);
    }
    if (!meant) {
        return std::nullopt;
    }
    QString after = value;
    after.replace(meant->first, meant->second, text);
    return comparable(after);
}

// The paragraphs of a document made of them (a word processor's, a web
// editor's block a line) around a field, read as one: their text and
// selection. Nothing where the field stands alone. A unit of accessibility
// work.
struct Joined {
    AX::Element element;
    std::optional<QString> value;
    std::optional<os::TextRange> selected;

    // Whether their selection holds what was captured.
    bool holds(const QString& captured) const
    {
        return value && holdsCaptured(*value, selected, captured);
    }
    // Their selection's text, where it lies in their text; else nothing.
    QString selection() const
    {
        return value && selected && selected->location >= 0 && selected->length >= 0
                && selected->location + selected->length <= value->size()
            ? value->mid(selected->location, selected->length)
            : QString();
    }
};

Joined joinedAround(const AX::Element& field)
{
    const AX::Element element = AX::paragraphsAround(field);
    if (!element) {
        return {};
    }
    return { element, AX::string(element, AXAttribute::value), AX::selectedRange(element) };
}

// The field a paste into a selection goes into, and what it holds before and
// is to hold after (withResultInPlace), both in the form they are compared
// in. Nothing to compare with where the field or its text could not be read,
// or the captured text is not found in it once. A unit of accessibility work.
struct PasteTarget {
    AX::Element element;
    std::optional<QString> before;
    std::optional<QString> after;
    // `element` is the paragraphs read as one: a view to read, never one to
    // write through.
    bool joined = false;
};

PasteTarget pasteTargetFor(
    const AX::Element& focused, std::optional<qint32> pid, const QString& captured, const QString& text)
{
    const TextCapture::Field field = TextCapture::fieldOf(focused, pid);
    // A paragraph of a document made of them (a web editor's line, a word
    // processor's paragraph) is looked for in all of them, where they show
    // the selection: an editor may make a new element of the one it pastes
    // into.
    const Joined paragraphs = joinedAround(field.element);
    if (paragraphs.holds(captured)) {
        return { paragraphs.element, comparable(*paragraphs.value),
            withResultInPlace(*paragraphs.value, paragraphs.selected, captured, text), true };
    }
    const auto value = AX::string(field.element, AXAttribute::value);
    if (!value) {
        return { field.element, std::nullopt, std::nullopt };
    }
    return { field.element, comparable(*value), withResultInPlace(*value, field.before, captured, text) };
}

// The text of the field that has the focus now, in the application `pid`,
// for a paste into a field whose text was not found before its key. A unit of
// accessibility work.
struct PastedField {
    AX::Element element;
    std::optional<QString> text;
};

PastedField pastedFieldText(std::optional<qint32> pid)
{
    const TextCapture::Field field = TextCapture::fieldOf(AX::focusedElement(), pid);
    return { field.element, AX::string(field.element, AXAttribute::value) };
}

// The selection a write goes in place of, as its field shows it just before
// the write, against the one that was read (`captured`).
struct SelectionAtWrite {
    // The field shows a selection that is neither what was captured nor a
    // part of it: the user selected something else meanwhile, or a click's
    // selection grew after it was read.
    bool moved = false;
    // The field shows a part of what was captured only, and no element shows
    // all of it: the selection runs on beyond the field (a word processor's
    // paragraphs side by side), and a write into the field would replace its
    // part alone.
    bool beyondField = false;
    // Where the selection runs over a word processor's paragraphs: all of
    // them as one element, whose selection holds what was captured. The
    // write goes in place of all of it, and is looked for there.
    AX::Element paragraphs;
    // The selection's text as the field (or the paragraphs) holds it, where
    // it holds what was captured: the white space it has at either end is
    // what the read set aside.
    std::optional<QString> held;
    // Where it holds such white space beside what was read (a triple-clicked
    // line with its line break): the field, its selection, and the part of
    // it that was read, which the selection is being narrowed to.
    AX::Element field;
    os::TextRange selected;
    os::TextRange read;
    // Where the selection runs on from a web editor's block to the start of
    // the next one, which the block does not show: the blocks read as one,
    // where `selected` and `read` are, and where the narrowing shows. There
    // a selection cannot be asked back as it was.
    AX::Element shownIn;
    // The field shows it narrowed: where nothing is written, it goes back as
    // the user had it.
    bool narrowed = false;
    // Where a block of a web editor holds the selection on to its end: the
    // selection may run on to the start of the next block, which no block
    // shows (a drag made backwards from there), or the block cannot place it
    // at all (Chromium's, ending just after a character beyond the basic
    // plane). The part of the block that was read (`read`) is selected anew,
    // the caret at its start first, each step waited for until the block
    // shows it; that selection cannot be asked back as it was. Where it does
    // not show in time, nothing is written (`reselectionUnseen`).
    bool reselect = false;
    bool reselectionUnseen = false;
};

// Where the text that was read (without the white space the read set aside)
// stands in a block, where it ends the block's text: what a selection on to
// the block's end holds. Nothing where it is not there once.
std::optional<os::TextRange> readAtTheEndOf(const QString& block, const QString& core)
{
    const auto at = unicode::findOnceInFieldText(block, core);
    if (!at || !comparable(block.mid(at->first + at->second)).isEmpty()) {
        return std::nullopt;
    }
    return os::TextRange { at->first, at->second };
}

// An editor's own text that runs up to an object embedded in it (the first
// line typed into a web editor stands in the editor's own text, beside the
// block of each line after it): Chromium takes a triple-click there on to
// the start of that object, shows the run's part alone, and takes a
// selection set in the editor's text up to the object so too. Set in the
// element it gives that run of text, among the editor's objects, it ends
// where the run does. That element and the selection's part of it, where
// the selection ends where the run does and the editor gives the run one
// (Firefox, which gives it none, selects such a line alone); else nothing.
// An element and the part of its text that was read, to be selected anew.
struct ReadPart {
    AX::Element element;
    os::TextRange read;
};

std::optional<ReadPart> ownRunUpToAnObject(
    const AX::Element& field, const QString& value, const os::TextRange& selected)
{
    constexpr QChar object(0xFFFC);
    const qint64 end = selected.location + selected.length;
    if (end >= value.size() || value.at(end) != object
        || value.mid(selected.location, selected.length).contains(object)) {
        return std::nullopt;
    }
    const qint64 start = selected.location == 0 ? 0 : value.lastIndexOf(object, selected.location - 1) + 1;
    // Its element stands after one for each object and each run before it.
    const QString before = value.left(start);
    const qsizetype index = before.count(object) + before.split(object, Qt::SkipEmptyParts).size();
    const auto children = AX::children(field);
    if (!children || index >= children->size()
        || AX::string(children->at(index), AXAttribute::value) != value.mid(start, end - start)) {
        return std::nullopt;
    }
    return ReadPart { children->at(index), { selected.location - start, selected.length } };
}

// Nothing selected, or a field that does not tell, says nothing: an
// application whose accessibility shows no selection where a copy read one
// is written as before. A selection that holds white space at either end
// beside what was read is narrowed to what was read, where the field lets
// its selection be set: what the read set aside then stays in the field,
// untouched, whatever the write does (a web page's editor makes a block of
// its own of a pasted line that ends in a line break). A unit of
// accessibility work.
SelectionAtWrite selectionAtWrite(
    const AX::Element& focused, bool block, std::optional<qint32> pid, const Replacer::Selection& selection)
{
    const QString& captured = selection.captured;
    const TextCapture::Field field = TextCapture::fieldOf(focused, pid);
    const auto value = AX::string(field.element, AXAttribute::value);
    const auto selected = field.before;
    SelectionAtWrite seen;
    // A word processor's paragraph that holds the caret alone, where a
    // selection over paragraphs ends at its start (a drag to the start of
    // the paragraph after the last one): its paragraphs, read as one, show
    // where the selection is. The write goes in place of all of it where they
    // hold what was captured; where they show a part of it only (the rest is
    // off screen), nothing is written; where they show another selection, it
    // has moved. Where they show none either, a field that showed the
    // selection as the run began has had it taken away meanwhile (a page's
    // script collapsed it to a caret): a paste would go in at the caret,
    // beside the text.
    if (value && selected && selected->length == 0) {
        const Joined paragraphs = joinedAround(field.element);
        if (paragraphs.holds(captured)) {
            seen.paragraphs = paragraphs.element;
            seen.held = paragraphs.selection();
            return seen;
        }
        const QString shown = comparable(paragraphs.selection());
        seen.beyondField = !shown.isEmpty() && comparable(captured).contains(shown);
        seen.moved = shown.isEmpty() ? selection.shown.has_value() : !seen.beyondField;
        return seen;
    }
    // A block of a web editor that cannot place its selection (Chromium's,
    // ending just after a character beyond the basic plane) where what was
    // read takes a line break after it: the selection runs on from the end
    // of the block, and a paste would take the break between the blocks
    // with it. The block's part is selected anew where the block ends with
    // what was read.
    // So may an editor's own text up to an object, where its run of text
    // has an element of its own (see ownRunUpToAnObject).
    const QString readCore = unicode::SetAside::of(captured).core;
    if (value && !selected && !unicode::SetAside::of(captured).after.isEmpty()) {
        std::optional<ReadPart> part;
        if (block) {
            if (const auto read = readAtTheEndOf(*value, readCore)) {
                part = ReadPart { field.element, *read };
            }
        } else if (const auto at = unicode::findOnceInFieldText(*value, readCore)) {
            part = ownRunUpToAnObject(field.element, *value, { at->first, at->second });
        }
        if (part) {
            seen.field = part->element;
            seen.read = part->read;
            seen.held = captured;
            seen.reselect = true;
        }
        return seen;
    }
    if (!value || !selected || selected->length <= 0 || selected->location < 0
        || selected->location + selected->length > value->size()) {
        return seen;
    }
    if (holdsCaptured(*value, selected, captured)) {
        seen.held = value->mid(selected->location, selected->length);
        const unicode::SetAside split = unicode::SetAside::of(*seen.held);
        if (!split.before.isEmpty() || !split.after.isEmpty()) {
            seen.field = field.element;
            seen.selected = *selected;
            seen.read = { selected->location + split.before.size(), split.core.size() };
            AX::setValue(field.element, AXAttribute::selectedTextRange, os::AXValue(seen.read));
            return seen;
        }
        // A block of a web editor shows its own part of a selection alone:
        // one that runs on to the start of the next block (a triple-clicked
        // line of Chromium's) shows so where the blocks are read as one, with
        // the line break between the two. It is narrowed to the block's part,
        // which a paste then replaces alone, and the narrowing is looked for
        // there.
        const Joined blocks = joinedAround(field.element);
        const QString acrossBlocks = blocks.holds(captured) ? blocks.selection() : QString();
        const unicode::SetAside runsOn = unicode::SetAside::of(acrossBlocks);
        if (runsOn.before.isEmpty() && !runsOn.after.isEmpty() && runsOn.core == *seen.held) {
            seen.held = acrossBlocks;
            seen.field = field.element;
            seen.shownIn = blocks.element;
            seen.selected = *blocks.selected;
            seen.read = { blocks.selected->location, runsOn.core.size() };
            AX::setValue(field.element, AXAttribute::selectedTextRange, os::AXValue(*selected));
            return seen;
        }
        // A block's selection on to its end, where the blocks do not show it
        // run on (or cannot be read as one): it may run on to the next
        // block's start all the same.
        const qint64 end = selected->location + selected->length;
        if (block && comparable(value->mid(end)).isEmpty()) {
            seen.field = field.element;
            seen.read = { selected->location, selected->length };
            seen.reselect = true;
        } else if (const auto run = block ? std::nullopt : ownRunUpToAnObject(field.element, *value, *selected)) {
            seen.field = run->element;
            seen.read = run->read;
            seen.reselect = true;
        }
        return seen;
    }
    // Spaces at either end say nothing: applications differ in whether a
    // word's selection takes the space after it (the compared form leaves
    // them out).
    const QString shown = comparable(value->mid(selected->location, selected->length));
    // A selection of objects in the field's text and nothing else (a web
    // editor's blocks, where no one block holds it) cannot be seen to hold
    // what was read, and a write would replace the objects whole.
    if (shown.isEmpty() && value->mid(selected->location, selected->length).contains(QChar(0xFFFC))) {
        seen.beyondField = true;
        return seen;
    }
    if (shown.isEmpty()) {
        return seen;
    }
    if (!comparable(captured).contains(shown)) {
        seen.moved = true;
        return seen;
    }
    const Joined paragraphs = joinedAround(field.element);
    if (paragraphs.holds(captured)) {
        seen.paragraphs = paragraphs.element;
        seen.held = paragraphs.selection();
        return seen;
    }
    seen.beyondField = true;
    return seen;
}

// How long a selection that was narrowed may take to show so: a browser sets
// it in its page's process and tells its accessibility a moment later.
constexpr auto kNarrowingSettle = std::chrono::milliseconds(1000);
constexpr auto kNarrowingPoll = std::chrono::milliseconds(25);
// How long a selection set anew in a block of a web editor may take to show:
// a browser busy with a long page shows it late.
constexpr auto kReselectionSettle = std::chrono::milliseconds(5000);

// Waits until the field shows its selection narrowed to what was read: then
// the write replaces that alone. One that never does in time (the field does
// not let its selection be set, or not yet: whether it took the request is
// not known, as a browser sets it in its page's process and shows it only
// later) is asked for the selection as it was, and the write then replaces
// the whole selection with the white space put back around the answer; but
// only once the field shows that selection again: it takes the two requests
// in turn, and a narrowing it shows late, after the wait, would have a paste
// that carries the white space write it a second time. A caret at the start
// of either selection meanwhile is the field setting it anew (see
// AX::setValue), no move. One that shows another selection meanwhile, or does
// not show the one put back in time, has moved: nothing is written. A
// selection across blocks cannot be asked back: one whose narrowing does not
// show in as long as a selection set anew may take is not written, and not
// said to have moved.
QCoro::Task<> awaitNarrowing(SelectionAtWrite& seen)
{
    auto& platform = os::current();
    const auto read = [shown = seen.shownIn ? seen.shownIn : seen.field] { return AX::selectedRange(shown); };
    const auto settingAnew = [&seen](const os::TextRange& now) {
        return now.length == 0 && (now.location == seen.read.location || now.location == seen.selected.location);
    };
    auto end = platform.clock().now() + (seen.shownIn ? kReselectionSettle : kNarrowingSettle);
    for (;;) {
        const std::optional<os::TextRange> now = co_await platform.accessibility().run(read);
        if (now == seen.read) {
            seen.held = unicode::SetAside::of(*seen.held).core;
            seen.narrowed = true;
            co_return;
        }
        if (now && *now != seen.selected && !settingAnew(*now)) {
            seen.moved = true;
            co_return;
        }
        if (platform.clock().now() >= end) {
            break;
        }
        co_await platform.scheduler().sleep(kNarrowingPoll);
    }
    // A selection across blocks cannot be asked back: nothing is written, as
    // the narrowing may still come and a paste of the answer with the line
    // break would then write the break twice.
    if (seen.shownIn) {
        seen.reselectionUnseen = true;
        co_return;
    }
    const auto putBack = [field = seen.field, range = seen.selected] {
        AX::setValue(field, AXAttribute::selectedTextRange, os::AXValue(range));
    };
    co_await platform.accessibility().run(putBack);
    // A field that took the narrowing may still show it: the write waits
    // until it has shown the selection put back after it, or for as long
    // again, while it shows the selection as it was. One that shows the
    // narrowing now shows the selection put back about as late again.
    end = platform.clock().now() + kNarrowingSettle;
    bool shownNarrowed = false;
    for (;;) {
        const std::optional<os::TextRange> now = co_await platform.accessibility().run(read);
        if (!now) {
            co_return;
        }
        if (*now == seen.read) {
            if (!std::exchange(shownNarrowed, true)) {
                end = platform.clock().now() + 2 * kNarrowingSettle;
            }
        } else if (*now == seen.selected) {
            if (shownNarrowed || platform.clock().now() >= end) {
                co_return;
            }
        } else if (!settingAnew(*now)) {
            seen.moved = true;
            co_return;
        }
        if (platform.clock().now() >= end) {
            seen.moved = true;
            co_return;
        }
        co_await platform.scheduler().sleep(kNarrowingPoll);
    }
}

// Selects the part of the block that was read anew: the caret at its start,
// then the part, each step waited for until the block shows it; where
// either does not show in time, nothing is written.
QCoro::Task<> awaitReselection(SelectionAtWrite& seen)
{
    auto& platform = os::current();
    const auto read = [field = seen.field] { return AX::selectedRange(field); };
    for (const os::TextRange step : { os::TextRange { seen.read.location, 0 }, seen.read }) {
        const auto ask
            = [field = seen.field, step] { AX::setValue(field, AXAttribute::selectedTextRange, os::AXValue(step)); };
        co_await platform.accessibility().run(ask);
        const auto end = platform.clock().now() + kReselectionSettle;
        for (;;) {
            const std::optional<os::TextRange> now = co_await platform.accessibility().run(read);
            if (now == step) {
                break;
            }
            if (platform.clock().now() >= end) {
                seen.reselectionUnseen = true;
                co_return;
            }
            co_await platform.scheduler().sleep(kNarrowingPoll);
        }
    }
    seen.held = unicode::SetAside::of(*seen.held).core;
    seen.narrowed = true;
}

// A selection narrowed for a write that does not happen goes back as the user
// had it.
QCoro::Task<> giveSelectionBack(const SelectionAtWrite& seen)
{
    // One that ran on beyond its block cannot be asked back: the user keeps
    // the block's part of it.
    if (!seen.narrowed || seen.shownIn || seen.reselect) {
        co_return;
    }
    const auto putBack = [field = seen.field, range = seen.selected] {
        AX::setValue(field, AXAttribute::selectedTextRange, os::AXValue(range));
    };
    co_await os::current().accessibility().run(putBack);
}

// Where a write through accessibility the application did not take as given
// leaves the field: the platform took out what went in and put the user's
// text back, selected where the application lets its selection be set (GTK
// 3's text view does so only while something is selected). A unit of
// accessibility work of its own: the write may have spent the time of its
// own.
enum class LeftByTheWrite {
    // The selection holds what was captured again, or the field cannot be
    // read: a paste may follow, as before any write.
    selectionInPlace,
    // The field reads as before the write, without that selection.
    asBeforeUnselected,
    // The field reads otherwise.
    otherwise,
};

LeftByTheWrite leftByTheWrite(const AX::Element& focused, const QString& captured, const std::optional<QString>& before)
{
    const auto value = AX::string(focused, AXAttribute::value);
    const auto selected = AX::selectedRange(focused);
    if (!value || !selected || holdsCaptured(*value, selected, captured)) {
        return LeftByTheWrite::selectionInPlace;
    }
    return before && comparable(*value) == comparable(*before) ? LeftByTheWrite::asBeforeUnselected
                                                               : LeftByTheWrite::otherwise;
}

// What an application that left a write into its selection unanswered made
// of it, once it has answered all it was sent: the result stands in the place
// of that selection (`written`, the field's text then, in the form it is
// compared in); or the field reads as before the write with that selection in
// place, so nothing of the write was taken and a paste may follow, as before
// any write; or anything else, a field that cannot be read among it. A unit of
// accessibility work.
enum class LeftOnceAnswered { written, selectionInPlace, otherwise };

LeftOnceAnswered leftOnceAnswered(const AX::Element& focused, const QString& captured,
    const std::optional<QString>& before, const std::optional<QString>& written)
{
    const auto value = AX::string(focused, AXAttribute::value);
    if (!value) {
        return LeftOnceAnswered::otherwise;
    }
    if (written && !value->contains(QChar(u'\0')) && comparable(*value) == *written) {
        return LeftOnceAnswered::written;
    }
    const auto selected = AX::selectedRange(focused);
    if (before && comparable(*value) == comparable(*before) && holdsCaptured(*value, selected, captured)) {
        return LeftOnceAnswered::selectionInPlace;
    }
    return LeftOnceAnswered::otherwise;
}

// A write waits for an application that does not answer only until the user
// stops waiting (the token); a later write waits again.
class AnswersAwaited
{
public:
    explicit AnswersAwaited(const CancelToken& token)
    {
        os::current().accessibility().setWaitsForAnswers(!token.isCancelled());
        m_stop = token.onCancel([] { os::current().accessibility().setWaitsForAnswers(false); });
    }
    ~AnswersAwaited()
    {
        m_stop.reset();
        os::current().accessibility().setWaitsForAnswers(true);
    }
    AnswersAwaited(const AnswersAwaited&) = delete;
    AnswersAwaited& operator=(const AnswersAwaited&) = delete;

private:
    CancelSubscription m_stop;
};

// Waits until the application of `element` answers a question, which it does
// only once it has taken all it was sent before; nothing else is sent to it
// meanwhile. Ends when the user stops waiting (the token), or after `wait`.
// A copy can also be answered and its text still not be handed over
// (`unread`, told by the copy itself).
enum class Heard { answered, unread, silent, stopped };

QCoro::Task<Heard> awaitAnswer(AX::Element element, Duration wait, CancelToken token)
{
    auto& platform = os::current();
    const auto end = platform.clock().now() + wait;
    bool told = false;
    for (;;) {
        if (token.isCancelled()) {
            co_return Heard::stopped;
        }
        const auto ask = [element] { return os::current().accessibility().answers(element); };
        if (co_await platform.accessibility().run(ask)) {
            co_return Heard::answered;
        }
        if (!std::exchange(told, true)) {
            log::write(QStringLiteral("写回：应用还没有响应，等它响应后再看输入框"));
        }
        if (platform.clock().now() >= end) {
            co_return Heard::silent;
        }
        co_await platform.scheduler().sleep(kAnswerPoll, token);
    }
}

// What became of a write is not known, and the note says why: the result is
// left on the pasteboard for the user.
Replacer::Outcome notKnown(const QString& text, os::Pasteboard& pasteboard, qint64 elapsed, QString message)
{
    PasteboardGuard::writeTransient(text, pasteboard);
    return { Replacer::Path::unchecked, elapsed, std::move(message) };
}

QCoro::Task<bool> canPaste(std::optional<qint32> pid)
{
    if (!pid) {
        co_return true;
    }
    co_return co_await os::current().accessibility().run([pid = *pid] { return AX::canPaste(pid); });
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
    case Path::unchecked:
        return QStringLiteral("unchecked");
    }
    return {};
}

std::optional<Replacer::Path> Replacer::pathFromRawValue(const QString& text)
{
    for (Path path : { Path::ax, Path::paste, Path::copyOnly, Path::failed, Path::unchecked }) {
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

QString Replacer::changedMessage()
{
    return TrPlatform::tr("输入框在等回答时改动过，没有写回；结果已复制，按 Ctrl+V 粘贴");
}

QString Replacer::uncheckedMessage()
{
    return TrPlatform::tr("写回后核对不上，请检查输入框；结果已复制，按 Ctrl+V 粘贴");
}

QString Replacer::unansweredMessage()
{
    return TrPlatform::tr("应用一直没有响应，没能核对写回：上次看时输入框里还是原文，改写可能稍后才出现；结果已复制");
}

QString Replacer::unansweredUnseenMessage()
{
    return TrPlatform::tr("应用一直没有响应，没能核对写回，改写可能稍后才出现；结果已复制");
}

QString Replacer::stoppedMessage()
{
    return TrPlatform::tr("已停止等待：应用还没有响应，没能核对写回，改写可能稍后才出现；结果已复制");
}

QString Replacer::unreadMessage()
{
    return TrPlatform::tr("没能及时读到输入框的文字，写回没有核对，请检查输入框；结果已复制，按 Ctrl+V 粘贴");
}

QString Replacer::notPastedMessage()
{
    return TrPlatform::tr("应用没有及时粘贴，没有写回：上次看时输入框里还是原文，改写可能稍后才出现；结果已复制");
}

QString Replacer::notPastedUnseenMessage()
{
    return TrPlatform::tr("应用没有及时粘贴，没有写回，改写可能稍后才出现；结果已复制");
}

QString Replacer::pastedUncheckedMessage()
{
    return TrPlatform::tr("应用已取走结果粘贴，但没能核对输入框，请检查输入框");
}

QString Replacer::pastedOtherwiseMessage()
{
    return TrPlatform::tr("应用已取走结果粘贴，但输入框和结果核对不上，请检查输入框");
}

QString Replacer::writtenOtherwiseMessage()
{
    return TrPlatform::tr("写回后核对不上，请检查输入框");
}

QString Replacer::notTakenAsGivenMessage()
{
    return TrPlatform::tr("应用没有按原样收下结果，没有写回，输入框里仍是原文；结果已复制");
}

QString Replacer::selectionChangedMessage()
{
    return TrPlatform::tr("选中的文字已经变了，没有写回；结果已复制");
}

QString Replacer::beyondFieldMessage()
{
    return TrPlatform::tr("选中的文字跨了几段，没法整段替换，没有写回；结果已复制");
}

QString Replacer::reselectionUnseenMessage()
{
    return TrPlatform::tr("输入框没能及时重新选中读到的文字，没有写回；结果已复制");
}

QString Replacer::stoppedUnwrittenMessage()
{
    return TrPlatform::tr("已停止等待：应用还没有响应，没有写回；它响应后，输入框的选择和剪贴板会恢复原样");
}

QString Replacer::stoppedUnwrittenSelectedMessage()
{
    return TrPlatform::tr(
        "已停止等待：应用还没有响应，没有写回；它响应后会全选输入框的文字（打字前请先取消选择），剪贴板会恢复原样");
}

QString Replacer::clipboardUnansweredMessage()
{
    return TextCapture::CaptureError::clipboardUnanswered().description();
}

QString Replacer::clipboardUnansweredUncheckedMessage()
{
    return TrPlatform::tr("放着剪贴板的 app 没有回应，写回没有核对，请检查输入框（剪贴板没动）");
}

Replacer::AXWritten Replacer::writeViaAX(const QString& text, const os::ElementRef& focused)
{
    if (!focused) {
        return {};
    }
    if (!AX::isSettable(focused, AXAttribute::selectedText)) {
        return {};
    }
    auto before = AX::string(focused, AXAttribute::value);
    if (!AX::setValue(focused, AXAttribute::selectedText, os::AXValue(text))) {
        const bool unanswered = os::current().accessibility().lastWriteUnanswered();
        return { unanswered ? AXWrite::unanswered : AXWrite::notTakenAsGiven, std::move(before) };
    }
    const auto value = AX::string(focused, AXAttribute::value);
    if (!value) {
        return { AXWrite::landed, std::nullopt };
    }
    // A toolkit that took the length in another unit pads the text with NULs
    // (or cuts it): that is not the text asked for, and the user's document
    // must not keep it unnoticed.
    if (value->contains(QChar(u'\0'))) {
        return {};
    }
    // Some toolkits store line breaks in their own form, and accessibility
    // may add marks the field does not hold: compared in one form.
    return { comparable(*value).contains(comparable(text)) ? AXWrite::landed : AXWrite::notWritten, std::nullopt };
}

QCoro::Task<Replacer::Selection> Replacer::lookAt(QString captured, std::optional<qint32> pid)
{
    // The field's text and selection, where they could be read, and the
    // selection where it holds what was captured.
    struct Seen {
        bool read = false;
        std::optional<os::TextRange> shown;
    };
    // Named, not a temporary of the co_await: GCC 12 destroys such a
    // temporary twice.
    const auto look = [pid, captured] {
        const AX::Element claimed = AX::focusedElement();
        const TextCapture::Field field = TextCapture::fieldOf(AX::selectionHolder(claimed), pid);
        const auto value = AX::string(field.element, AXAttribute::value);
        Seen seen { value && field.before, std::nullopt };
        if (seen.read && field.before->length > 0 && holdsCaptured(*value, field.before, captured)) {
            seen.shown = field.before;
        }
        return seen;
    };
    // A field not read in the time a lookup has (a busy application) is
    // looked at again: without it, a selection taken away later could not be
    // told from one the field never shows.
    Seen seen = co_await os::current().accessibility().run(look);
    for (int again = 0; again < TextCapture::fieldLookupsAgain && !seen.read; ++again) {
        seen = co_await os::current().accessibility().run(look);
    }
    log::write(seen.shown
            ? QStringLiteral("写回：选区在输入框里 %1+%2").arg(seen.shown->location).arg(seen.shown->length)
            : QStringLiteral("写回：输入框没有显示选区"));
    co_return Selection { std::move(captured), seen.shown };
}

QCoro::Task<Replacer::Outcome> Replacer::replace(
    Selection read, QString text, AppProfile profile, std::optional<qint32> pid, CancelToken token) const
{
    const QString captured = read.captured;
    const auto settle = pasteSettleDelay;
    const auto landing = landingTimeout;
    const auto answerWait = answerTimeout;
    auto& platform = os::current();
    auto& pasteboard = platform.generalPasteboard();
    const auto start = platform.clock().now();
    auto elapsed = [&] { return elapsedMs(start, platform.clock().now()); };
    const AnswersAwaited answersAwaited(token);

    WriteStrategy strategy = profile.effectiveWriteStrategy();
    // One focus lookup serves every question below: it can be slow.
    // (No co_await inside a condition: GCC 12 destroys the temporaries of a
    // short-circuited one wrongly.)
    Focus focus;
    if (strategy != WriteStrategy::copyOnly) {
        focus = co_await lookUpFocus(FocusFor::selection);
        // Stopped before anything was written: nothing is, and nothing is
        // told.
        if (token.isCancelled()) {
            co_return Outcome { Path::failed, elapsed(), std::nullopt };
        }
    }
    // The result never lands in another application than its source, and no
    // key is ever typed into a terminal.
    if (strategy != WriteStrategy::copyOnly && (!focusStillInSource(pid) || focus.terminal)) {
        strategy = WriteStrategy::copyOnly;
    }

    if (strategy == WriteStrategy::copyOnly) {
        PasteboardGuard::writeTransient(text, pasteboard);
        co_return Outcome { Path::copyOnly, elapsed(), copyMessage() };
    }
    // A write replaces the field's selection as it is now: where that is no
    // longer the one that was read, nothing is written, and the note says
    // why; nor where it runs on beyond the field, as a write would replace
    // the field's part alone. Named, not a temporary of the co_await: GCC 12
    // destroys such a temporary twice.
    const auto lookAtSelection = [focused = focus.element, block = focus.block, pid, read] {
        return selectionAtWrite(focused, block, pid, read);
    };
    SelectionAtWrite selection = co_await platform.accessibility().run(lookAtSelection);
    // A web editor whose block that holds the selection was not found in the
    // time the focus lookup had (a busy browser) shows the selection as
    // objects alone: the block is looked for again, in a unit of its own,
    // before the selection is said to run over blocks.
    if (selection.beyondField && !focus.block) {
        log::write(QStringLiteral("写回：输入框只显示选中的对象，再找一次持有选区的段落"));
        const auto holderAgain = [claimed = focus.element] { return AX::selectionHolder(claimed); };
        const AX::Element holder = co_await platform.accessibility().run(holderAgain);
        if (holder && holder != focus.element) {
            focus.element = holder;
            focus.block = true;
            const auto lookAgain = [holder, pid, read] { return selectionAtWrite(holder, true, pid, read); };
            selection = co_await platform.accessibility().run(lookAgain);
        }
    }
    if (selection.reselect) {
        log::write(QStringLiteral("写回：选区可能连着下一段的开头，先重新选中读到的部分 %1+%2")
                       .arg(selection.read.location)
                       .arg(selection.read.length));
        co_await awaitReselection(selection);
    } else if (selection.field) {
        co_await awaitNarrowing(selection);
    }
    // Stopped meanwhile: nothing is written, and nothing is told; a selection
    // narrowed goes back as the user had it.
    if (token.isCancelled()) {
        co_await giveSelectionBack(selection);
        co_return Outcome { Path::failed, elapsed(), std::nullopt };
    }
    if (selection.moved) {
        PasteboardGuard::writeTransient(text, pasteboard);
        co_return Outcome { Path::failed, elapsed(), selectionChangedMessage() };
    }
    if (selection.beyondField) {
        PasteboardGuard::writeTransient(text, pasteboard);
        co_return Outcome { Path::failed, elapsed(), beyondFieldMessage() };
    }
    if (selection.reselectionUnseen) {
        PasteboardGuard::writeTransient(text, pasteboard);
        co_return Outcome { Path::failed, elapsed(), reselectionUnseenMessage() };
    }
    // A selection over a word processor's paragraphs is written in place of
    // all of them, by a paste, and looked for in all of them: a write through
    // accessibility reaches one paragraph only.
    const AX::Element focused = selection.paragraphs ? selection.paragraphs : focus.element;
    if (selection.paragraphs) {
        strategy = WriteStrategy::pasteOnly;
    }
    // What goes in place of the selection: the answer alone, where the
    // selection was narrowed to what was read; else the answer with the white
    // space the read set aside at either end of the selection (a
    // triple-clicked line's line break) put back there, as the field shows
    // the selection where it does, else as the text was read. Only what is
    // written carries it: where nothing is, the answer alone waits on the
    // pasteboard.
    const QString replacement = unicode::SetAside::of(selection.held.value_or(captured)).around(text);
    if (strategy == WriteStrategy::axPreferred) {
        // Where the selection is before the write, for an application that
        // leaves the write unanswered to be judged against once it answers:
        // in a unit of its own, which leaves the write all the time a unit
        // has. Named, not a temporary of the co_await: GCC 12 destroys such
        // a temporary twice.
        const auto readSelection = [focused] { return AX::selectedRange(focused); };
        const auto selected = co_await platform.accessibility().run(readSelection);
        if (token.isCancelled()) {
            co_await giveSelectionBack(selection);
            co_return Outcome { Path::failed, elapsed(), std::nullopt };
        }
        const auto write = [replacement, focused] { return writeViaAX(replacement, focused); };
        const AXWritten written = co_await platform.accessibility().run(write);
        if (written.written == AXWrite::landed) {
            co_await collapseWrittenSelection(focused);
            co_return Outcome { Path::ax, elapsed(), std::nullopt };
        }
        // The application did not answer the write, however long it was
        // waited for: it may still take it, and anything sent now (a paste
        // above all) would land beside it. Nothing more is sent until it has
        // answered all it was sent; then the field says what became of the
        // write. One that stays silent, or that the user stops waiting for,
        // is sent nothing more: the result waits on the pasteboard, and the
        // note says that the rewrite may still appear (and, where the field
        // was seen holding the selection before the write, that it still did
        // then).
        if (written.written == AXWrite::unanswered) {
            const std::optional<QString> inPlace
                = written.before ? withResultInPlace(*written.before, selected, captured, replacement) : std::nullopt;
            const Heard heard = co_await awaitAnswer(focused, answerWait, token);
            if (heard == Heard::stopped) {
                co_return notKnown(text, pasteboard, elapsed(), stoppedMessage());
            }
            if (heard != Heard::answered) {
                co_return notKnown(
                    text, pasteboard, elapsed(), inPlace ? unansweredMessage() : unansweredUnseenMessage());
            }
            const auto look = [focused, captured, before = written.before, inPlace] {
                return leftOnceAnswered(focused, captured, before, inPlace);
            };
            const LeftOnceAnswered left = co_await platform.accessibility().run(look);
            if (left == LeftOnceAnswered::written) {
                co_await collapseWrittenSelection(focused);
                co_return Outcome { Path::ax, elapsed(), std::nullopt };
            }
            // The field holds something else: the result may stand in it, so
            // the note asks for no paste, and the user's pasteboard stays.
            if (left == LeftOnceAnswered::otherwise) {
                co_return Outcome { Path::failed, elapsed(), writtenOtherwiseMessage() };
            }
            // Nothing of the write was taken, and nothing of it is still on
            // its way: the paste follows as after any write that did not
            // land, once more only into the source, and only while the user
            // still waits.
            if (token.isCancelled()) {
                co_return Outcome { Path::failed, elapsed(), std::nullopt };
            }
            if (!focusStillInSource(pid)) {
                PasteboardGuard::writeTransient(text, pasteboard);
                co_return Outcome { Path::copyOnly, elapsed(), copyMessage() };
            }
        }
        if (written.written == AXWrite::notTakenAsGiven) {
            const auto look
                = [focused, captured, before = written.before] { return leftByTheWrite(focused, captured, before); };
            const LeftByTheWrite left = co_await platform.accessibility().run(look);
            // The selection is not where it was: nothing more is written, as
            // a paste would go in wherever the caret is. Where the field
            // reads as before, the result waits on the pasteboard and the
            // note asks for no paste; where it reads otherwise, the user's
            // pasteboard stays.
            if (left == LeftByTheWrite::asBeforeUnselected) {
                PasteboardGuard::writeTransient(text, pasteboard);
                co_return Outcome { Path::failed, elapsed(), notTakenAsGivenMessage() };
            }
            if (left == LeftByTheWrite::otherwise) {
                co_return Outcome { Path::failed, elapsed(), writtenOtherwiseMessage() };
            }
        }
    }

    // Named, not a temporary of the co_await: GCC 12 destroys such a
    // temporary twice.
    const auto findTarget
        = [focused, pid, captured, replacement] { return pasteTargetFor(focused, pid, captured, replacement); };
    PasteTarget target = co_await platform.accessibility().run(findTarget);
    // The field's text not found in the time a lookup has (KDE's editor on a
    // busy desktop announces its focus beside its text): looked for again
    // before the key, as the field's selection is known only from there.
    for (int again = 0; again < TextCapture::fieldLookupsAgain && focused && !target.before; ++again) {
        target = co_await platform.accessibility().run(findTarget);
    }
    // An application that cannot paste is sent no key: the answer waits on
    // the pasteboard, as the note says, and the selection stays as the user
    // had it.
    if (!co_await canPaste(pid)) {
        co_await giveSelectionBack(selection);
        PasteboardGuard::writeTransient(text, pasteboard);
        co_return Outcome { Path::copyOnly, elapsed(), copyMessage() };
    }
    // The user's pasteboard is read while the event loop goes on: an
    // application that holds it and does not answer holds up nothing else (a
    // quit among them). Where it cannot be given back, nothing is written and
    // no key is sent: the field and the pasteboard stay as the user had them.
    // Stopped meanwhile: nothing is written, and nothing is told.
    const std::optional<PasteboardGuard::Snapshot> saved = co_await PasteboardGuard::save(pasteboard, token);
    if (!saved) {
        co_await giveSelectionBack(selection);
        co_return Outcome { Path::failed, elapsed(),
            token.isCancelled() ? std::nullopt : std::optional(clipboardUnansweredMessage()) };
    }
    // Stopped before the key: none is sent, the user's pasteboard stays, and
    // so does the selection as the user had it.
    if (token.isCancelled()) {
        co_await giveSelectionBack(selection);
        co_return Outcome { Path::failed, elapsed(), std::nullopt };
    }
    // LibreOffice takes the last line break of a text pasted into its
    // paragraphs for the end of the text, not for a paragraph break: where a
    // selection over them takes the paragraph break after its last one (a
    // drag to the start of the next paragraph), the paste carries one more,
    // so that the next paragraph stays where it was.
    const bool breakAfter = selection.paragraphs && selection.held
        && unicode::SetAside::of(*selection.held).after.endsWith(QLatin1Char('\n'));
    PasteboardGuard::writeTransient(breakAfter ? replacement + QLatin1Char('\n') : replacement, pasteboard);
    KeySynthesizer::commandV();
    // The key is on its way: the user stopping the run does not cut this
    // short either.
    co_await platform.scheduler().sleep(settle);
    // The paste is done only once the field holds the result in place of the
    // selection, and the user's pasteboard goes back only once the
    // application has fetched the result: a busy application may take the
    // key, or fetch the result, or show what it pasted, seconds later, and
    // until it has fetched it must find the result there, never the user's
    // own content. A paste never fetched is not written: the field is left as
    // it is, and the result on the pasteboard for the user, where a late
    // paste also finds it. A field whose text was not found before the key is
    // looked for again once the application has fetched the result, and
    // confirms the paste where it shows the result. The wait runs from the
    // key, and again from the moment the application fetched the result; the
    // key is on its way, so cancellation does not end it.
    const auto look = [element = target.element] { return AX::string(element, AXAttribute::value); };
    const auto lookAgain = [pid] { return pastedFieldText(pid); };
    const QString result = comparable(replacement);
    auto landingEnd = platform.clock().now() + landing;
    bool fetched = false;
    std::optional<QString> seen;
    // The caret goes to the end of what was written in the field, never
    // through the paragraphs read as one.
    AX::Element seenIn = target.joined ? focus.element : target.element;
    bool landed = false;
    for (;;) {
        if (!fetched && pasteboard.fetchCount() > 0) {
            fetched = true;
            landingEnd = std::max(landingEnd, platform.clock().now() + landing);
        }
        if (target.after) {
            const std::optional<QString> now = co_await platform.accessibility().run(look);
            if (now) {
                seen = comparable(*now);
            }
            // A result the same as the selection shows nothing: only the
            // fetch says that the paste was taken.
            if (seen == target.after && (fetched || target.after != target.before)) {
                landed = true;
                break;
            }
        } else if (fetched) {
            const PastedField found = co_await platform.accessibility().run(lookAgain);
            if (found.text) {
                seen = comparable(*found.text);
                seenIn = found.element;
                if (seen->contains(result)) {
                    landed = true;
                    break;
                }
            }
        }
        if (platform.clock().now() >= landingEnd) {
            break;
        }
        co_await platform.scheduler().sleep(kPastePoll);
    }
    if (landed) {
        PasteboardGuard::restore(*saved, pasteboard);
        co_await collapseWrittenSelection(seenIn);
        co_return Outcome { Path::paste, elapsed(), std::nullopt };
    }
    if (!fetched) {
        // The application never took the result: nothing was pasted, and a
        // paste it takes late finds the result, so the note asks for none.
        if (target.after && seen && seen != target.before) {
            co_return Outcome { Path::failed, elapsed(), uncheckedMessage() };
        }
        co_return Outcome { Path::unchecked, elapsed(),
            target.after && seen ? notPastedMessage() : notPastedUnseenMessage() };
    }
    // The application took the result: the user's pasteboard comes back, and
    // as the result may stand in the field, no note asks for another paste.
    PasteboardGuard::restore(*saved, pasteboard);
    if (target.after && seen && seen != target.before) {
        co_return Outcome { Path::failed, elapsed(), pastedOtherwiseMessage() };
    }
    co_return Outcome { Path::unchecked, elapsed(), pastedUncheckedMessage() };
}

QCoro::Task<Replacer::Outcome> Replacer::replaceField(QString captured, QString text, AppProfile profile,
    std::optional<qint32> pid, CancelToken token, TextCapture::Field userField) const
{
    const auto settle = pasteSettleDelay;
    const auto grace = fetchGrace;
    const auto answerWait = answerTimeout;
    const auto landing = landingTimeout;
    auto& platform = os::current();
    auto& pasteboard = platform.generalPasteboard();
    const auto start = platform.clock().now();
    auto elapsed = [&] { return elapsedMs(start, platform.clock().now()); };
    const auto leaveOnPasteboard = [&](QString message) {
        PasteboardGuard::writeTransient(text, pasteboard);
        return Outcome { Path::copyOnly, elapsed(), std::move(message) };
    };
    // The field, read whole, holds something else than the result: no
    // success.
    const auto holdsOtherText = [&] {
        PasteboardGuard::writeTransient(text, pasteboard);
        return Outcome { Path::failed, elapsed(), uncheckedMessage() };
    };
    // The same after a write through accessibility that the application
    // took: the result may stand in the field, so the note asks for no paste,
    // and the user's pasteboard, which the write never touched, stays.
    const auto writtenOtherwise = [&] { return Outcome { Path::failed, elapsed(), writtenOtherwiseMessage() }; };
    // The application has not answered what it was sent: it may still take
    // it, and is sent nothing more, neither a put-back nor another check.
    const auto leftUnanswered = [&] { return notKnown(text, pasteboard, elapsed(), unansweredMessage()); };
    // The same when the user stopped waiting for it (the token).
    const auto stoppedWaiting = [&] { return notKnown(text, pasteboard, elapsed(), stoppedMessage()); };
    const QString expected = comparable(captured);
    const AnswersAwaited answersAwaited(token);

    WriteStrategy strategy = profile.effectiveWriteStrategy();
    Focus focus;
    if (strategy != WriteStrategy::copyOnly) {
        focus = co_await lookUpFocus(FocusFor::wholeField);
    }
    // Stopped before anything was written: nothing is, and nothing is told.
    if (token.isCancelled()) {
        co_return Outcome { Path::failed, elapsed(), std::nullopt };
    }
    const AX::Element focused = focus.element;
    if (strategy != WriteStrategy::copyOnly
        && (!focusStillInSource(pid) || focus.terminal || !profile.acceptsSyntheticCopy)) {
        strategy = WriteStrategy::copyOnly;
    }
    if (strategy == WriteStrategy::copyOnly) {
        co_return leaveOnPasteboard(copyMessage());
    }

    // One element that holds exactly what was captured: select all of it,
    // set the result and read it back.
    enum class Written { notTried, notShown, unanswered, landed, landedOtherwise };
    const auto writeWhole = [focused, expected, text] {
        if (!AX::isSettable(focused, AXAttribute::selectedText)) {
            return Written::notTried;
        }
        const auto value = AX::string(focused, AXAttribute::value);
        if (!value || comparable(*value) != expected) {
            return Written::notTried;
        }
        // The whole field as the application counts it: the text it gives
        // may leave out what it counts (GTK leaves out a widget anchored
        // among its characters), and a selection of that text alone would
        // leave the field's last characters beside the result.
        const qint64 length = std::max<qint64>(value->size(), AX::numberOfCharacters(focused).value_or(0));
        const os::TextRange whole { 0, length };
        if (!AX::setValue(focused, AXAttribute::selectedTextRange, os::AXValue(whole))) {
            return Written::notTried;
        }
        // Not shown in time, it may still land.
        if (!AX::setValue(focused, AXAttribute::selectedText, os::AXValue(text))) {
            return os::current().accessibility().lastWriteUnanswered() ? Written::unanswered : Written::notShown;
        }
        // A large text not read back in time is looked at by the copy below.
        const auto after = AX::string(focused, AXAttribute::value);
        if (!after) {
            return Written::notShown;
        }
        return !after->contains(QChar(u'\0')) && comparable(*after) == comparable(text) ? Written::landed
                                                                                        : Written::landedOtherwise;
    };
    Written written = Written::notTried;
    if (strategy == WriteStrategy::axPreferred && focused) {
        written = co_await platform.accessibility().run(writeWhole);
        if (written == Written::landed) {
            co_await leaveTheWholeFieldUnselected(focused, token);
            co_return Outcome { Path::ax, elapsed(), std::nullopt };
        }
        if (written == Written::landedOtherwise) {
            co_return writtenOtherwise();
        }
    }
    // A write not seen to land may still be on its way: nothing follows it
    // until the application has answered all it was sent, however long it
    // stays silent. Keys typed now would land together with it.
    if (written == Written::unanswered || written == Written::notShown) {
        const Heard heard = co_await awaitAnswer(focused, answerWait, token);
        if (heard == Heard::stopped) {
            co_return stoppedWaiting();
        }
        if (heard == Heard::silent) {
            co_return leftUnanswered();
        }
    }
    // The application has taken the write it did not answer: the field as it
    // stands now says what became of it.
    if (written == Written::unanswered) {
        const auto read = [focused] { return AX::string(focused, AXAttribute::value); };
        const auto now = co_await platform.accessibility().run(read);
        if (now && !now->contains(QChar(u'\0')) && comparable(*now) == comparable(text)) {
            co_await leaveTheWholeFieldUnselected(focused, token);
            co_return Outcome { Path::ax, elapsed(), std::nullopt };
        }
        if ((now && comparable(*now) != expected) || !focusStillInSource(pid)) {
            co_return writtenOtherwise();
        }
        // Still what was captured (or not read): the check by copy goes on.
        written = Written::notShown;
    }
    // Any other field: select it again with the keys and copy, to see that it
    // still holds what was captured; paste; select and copy again to check.
    // Each copy is the application's answer to all it was sent before: no
    // key follows until it comes, and a copy that does not come ends the
    // write. Once it has come, its text is on its way, however long the
    // application takes to hand a large one over on a busy machine: it is
    // waited for as long as an answer is, and a copy whose text never comes
    // says nothing about the field. Each copy waits for its select-all to
    // take effect where accessibility shows it.
    const auto findField = [focused, pid] { return TextCapture::fieldOf(focused, pid); };
    const TextCapture::Field field = co_await platform.accessibility().run(findField);
    // The user's pasteboard is read while the event loop goes on, and no key
    // is typed unless it can be given back: the field and the pasteboard then
    // stay as the user had them. A write through accessibility that was sent
    // and not seen is not known to have landed or not. Stopped meanwhile, it
    // ends as a stop before the check's first key.
    const std::optional<PasteboardGuard::Snapshot> saved = co_await PasteboardGuard::save(pasteboard, token);
    if (!saved) {
        if (token.isCancelled()) {
            if (written != Written::notTried) {
                co_return stoppedWaiting();
            }
            co_return Outcome { Path::failed, elapsed(), std::nullopt };
        }
        if (written != Written::notTried) {
            co_return Outcome { Path::unchecked, elapsed(), clipboardUnansweredUncheckedMessage() };
        }
        co_return Outcome { Path::failed, elapsed(), clipboardUnansweredMessage() };
    }
    Heard copyHeard = Heard::answered;
    // The keys of the last select-all and copy. None is typed once the user
    // stopped waiting.
    struct Typed {
        bool selectAll = false;
        bool copy = false;
    };
    Typed typed;
    const auto copyAll = [&]() -> QCoro::Task<std::optional<QString>> {
        copyHeard = Heard::answered;
        typed = {};
        const auto before = pasteboard.changeCount();
        const TextCapture::SelectAll selected = co_await TextCapture::selectAll(field, token);
        typed.selectAll = selected.typed;
        typed.copy = selected.typed && KeySynthesizer::commandC(token);
        if (!typed.copy) {
            copyHeard = Heard::stopped;
            co_return std::nullopt;
        }
        if (!co_await PasteboardGuard::waitForChange(before, answerWait, pasteboard, token)) {
            copyHeard = token.isCancelled() ? Heard::stopped : Heard::silent;
            co_return std::nullopt;
        }
        auto copied = co_await pasteboard.readPlainText(answerWait, token);
        if (!copied) {
            copyHeard = Heard::unread;
        }
        co_return copied;
    };
    const auto readSelection = [focused] { return AX::selectedRange(focused); };
    const auto userSelection = co_await platform.accessibility().run(readSelection);
    // The selection goes back where the select-all takes it: in the field,
    // which may be another element than the one that claims the focus; where
    // the capture put the user's selection back, there.
    const TextCapture::Field home = userField.element ? userField
        : field.before                                ? field
                                                      : TextCapture::Field { focused, userSelection };
    const auto putSelectionBack = [&]() -> QCoro::Task<> {
        if (home.element && home.before) {
            const auto select = [element = home.element, range = *home.before] {
                AX::setValue(element, AXAttribute::selectedTextRange, os::AXValue(range));
            };
            co_await platform.accessibility().run(select);
        }
    };
    // A select-all and copy the application has not answered land when it
    // answers, after the run: the pasteboard gets back what the run leaves
    // there, and the field its selection, then.
    const auto watchLateCopy = [&](std::optional<QString> mayBeWritten) {
        if (!typed.selectAll) {
            return;
        }
        const auto same
            = [](const QString& copied, const QString& held) { return comparable(copied) == comparable(held); };
        // What the run leaves there: the user's own content, untouched since
        // it was saved, or what the run wrote itself, at hand without asking
        // anyone.
        const bool untouched = pasteboard.changeCount() == saved->changeCount;
        LateCopy::watch({ pasteboard.changeCount(), typed.copy, captured, std::move(mayBeWritten), same,
            untouched ? *saved : PasteboardGuard::snapshot(pasteboard), home, pid });
    };
    const auto now = co_await copyAll();
    if (copyHeard == Heard::silent) {
        const Outcome outcome = leftUnanswered();
        // What was sent before the copy may still write the result.
        watchLateCopy(written == Written::notTried ? std::nullopt : std::optional(text));
        co_return outcome;
    }
    // The user stopped waiting for the copy: nothing is written, or what
    // was sent before it may still be.
    if (copyHeard == Heard::stopped) {
        if (written != Written::notTried) {
            const Outcome outcome = stoppedWaiting();
            watchLateCopy(text);
            co_return outcome;
        }
        // Taken back while nothing has changed, the pasteboard would refuse
        // the copy still to come (an X11 application dates it by its key),
        // the one that tells that the select-all before it has landed.
        if (pasteboard.changeCount() != saved->changeCount) {
            PasteboardGuard::restore(*saved, pasteboard);
        }
        // Stopped before the check typed anything: nothing was, and nothing
        // is told.
        if (!typed.selectAll) {
            co_return Outcome { Path::failed, elapsed(), std::nullopt };
        }
        watchLateCopy(std::nullopt);
        // The selection is promised back only where it is known.
        const bool selectionComesBack = home.element && home.before;
        co_return Outcome { Path::failed, elapsed(),
            selectionComesBack ? stoppedUnwrittenMessage() : stoppedUnwrittenSelectedMessage() };
    }
    // The write through accessibility landed after all, later than it could
    // be seen there: a paste now would put the result in twice.
    if (now && written == Written::notShown && comparable(*now) == comparable(text) && !token.isCancelled()) {
        PasteboardGuard::restore(*saved, pasteboard);
        co_await leaveTheWholeFieldUnselected({}, token);
        co_return Outcome { Path::ax, elapsed(), std::nullopt };
    }
    if (!now || comparable(*now) != expected || token.isCancelled()) {
        PasteboardGuard::restore(*saved, pasteboard);
        co_await putSelectionBack();
        if (token.isCancelled()) {
            co_return Outcome { Path::failed, elapsed(), std::nullopt };
        }
        co_return leaveOnPasteboard(changedMessage());
    }

    PasteboardGuard::writeTransient(text, pasteboard);
    if (!co_await canPaste(pid)) {
        PasteboardGuard::restore(*saved, pasteboard);
        co_await putSelectionBack();
        co_return leaveOnPasteboard(copyMessage());
    }
    // The user stopped waiting since the check: nothing is pasted.
    if (!KeySynthesizer::commandV(token)) {
        PasteboardGuard::restore(*saved, pasteboard);
        co_await putSelectionBack();
        co_return Outcome { Path::failed, elapsed(), std::nullopt };
    }
    co_await platform.scheduler().sleep(settle);
    // The key is on its way: the user's pasteboard goes back only once the
    // target has fetched the result, or after the grace, and in any case
    // only once the copy below has come: an application that has not yet
    // taken the paste finds the result there when it does.
    const auto graceEnd = platform.clock().now() + grace;
    while (pasteboard.fetchCount() == 0 && platform.clock().now() < graceEnd) {
        co_await platform.scheduler().sleep(kFetchPoll);
    }
    // A large paste may land well after the application fetched it: while
    // the field still shows what was captured, it is looked at again until
    // it settles. A paste that lands meanwhile takes the place of the whole
    // field, which each look selects. A busy application may take the paste
    // only after the keys of a look were typed, and answer that look before
    // the paste lands: such a look says nothing of the paste, and another
    // one follows, however late.
    const QString result = comparable(text);
    const auto landingEnd = platform.clock().now() + landing;
    bool takenBeforeLook = pasteboard.fetchCount() > 0;
    auto pasted = co_await copyAll();
    const auto showsCaptured = [&] { return pasted && comparable(*pasted) == expected && result != expected; };
    while (showsCaptured() && !token.isCancelled()
        && (platform.clock().now() < landingEnd || (!takenBeforeLook && pasteboard.fetchCount() > 0))) {
        co_await platform.scheduler().sleep(kLandingPoll);
        takenBeforeLook = pasteboard.fetchCount() > 0;
        pasted = co_await copyAll();
    }
    // The paste is sent: an application that has not answered since may
    // still take it, and so may one the user stopped waiting for while the
    // field still showed what was captured (selected, for the paste to take
    // its place). A select-all and copy still unanswered land later: the
    // watch gives the pasteboard and the selection back then.
    if (copyHeard == Heard::silent || copyHeard == Heard::stopped) {
        const Outcome outcome = copyHeard == Heard::silent ? leftUnanswered() : stoppedWaiting();
        watchLateCopy(text);
        co_return outcome;
    }
    if (token.isCancelled() && (showsCaptured() || !pasted)) {
        co_return stoppedWaiting();
    }
    // The check selected everything; the paste may have given the field
    // another element.
    co_await leaveTheWholeFieldUnselected({}, token);
    // Whether the application took the result: where it did, the result may
    // stand in the field whatever the check found, and no note asks for
    // another paste; the user's pasteboard comes back.
    const bool taken = pasteboard.fetchCount() > 0;
    // The application answered the copy but never handed its text over:
    // the field is not known to hold anything.
    if (!pasted && !taken) {
        co_return notKnown(text, pasteboard, elapsed(), unreadMessage());
    }
    PasteboardGuard::restore(*saved, pasteboard);
    if (!pasted) {
        co_return Outcome { Path::unchecked, elapsed(), pastedUncheckedMessage() };
    }
    if (comparable(*pasted) != result) {
        if (taken) {
            co_return Outcome { Path::failed, elapsed(), pastedOtherwiseMessage() };
        }
        co_return holdsOtherText();
    }
    co_return Outcome { Path::paste, elapsed(), std::nullopt };
}

} // namespace qelt
