#include "QeltPlatform/desktop/Replacer.h"

#include "SimFixture.h"

using namespace qelt;
using namespace std::chrono_literals;
using Path = Replacer::Path;

namespace
{

class ReplacerTest : public test::SimDesktopTest
{
protected:
    void SetUp() override
    {
        desktop->setFrontmost(app);
        desktop->pasteboard().externalWrite(userClipboard);
        field->select(0, field->text.size());
    }

    // The focused field's selection replaced with `text`.
    Replacer::Outcome replace(const QString& text, const AppProfile& profile, std::optional<qint32> pid)
    {
        auto task = Replacer().replace(focusedSelection(), text, profile, pid);
        return finish(task);
    }

    // What is selected in the application's focused field.
    QString focusedSelection() const
    {
        const auto focused = std::dynamic_pointer_cast<os::sim::SimTextField>(app->focused);
        return focused ? focused->selectedText() : QString();
    }

    // The whole field captured as `captured` replaced with the result; the
    // user stops waiting `stopAfter` after the start.
    Replacer::Outcome replaceField(const QString& captured, std::optional<Duration> stopAfter)
    {
        auto stop = std::make_shared<CancelSource>();
        if (stopAfter) {
            clock().after(*stopAfter, [stop] { stop->cancel(); });
        }
        auto task = Replacer().replaceField(
            captured, result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500, stop->token());
        return finish(task);
    }

    static AppProfile profile(ReadStrategy read, WriteStrategy write)
    {
        auto p = AppProfile::defaultProfile(QStringLiteral("org.example.mail"));
        p.readStrategy = read;
        p.writeStrategy = write;
        return p;
    }

    QList<os::Chord> chords() const
    {
        QList<os::Chord> typed;
        for (const auto& p : desktop->simKeys().posted) {
            typed.append(p.chord);
        }
        return typed;
    }

    os::sim::SimAppPtr app = desktop->addApp(QStringLiteral("org.example.mail"), QStringLiteral("Mail"), 500);
    std::shared_ptr<os::sim::SimTextField> field = desktop->focusTextField(app, QStringLiteral("我明天不能来"));
    const QList<os::PasteboardItem> userClipboard {
        item({ { QStringLiteral("text/plain"), QByteArrayLiteral("keep me") },
            { QStringLiteral("text/html"), QByteArrayLiteral("<b>keep me</b>") } }),
        item({ { QStringLiteral("text/uri-list"), QByteArrayLiteral("file:///home/u/a.pdf") } }),
    };
    const QString result = QStringLiteral("I can't make it tomorrow.");
};

os::PasteboardItem transient(const QString& text)
{
    return os::PasteboardItem { { { QStringLiteral("text/plain"), text.toUtf8() },
        { QStringLiteral("org.nspasteboard.TransientType"), QByteArray() },
        { QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret") } } };
}

// A text field whose accessibility shows the selection empty at the text's
// start, whatever is selected (Chromium's text area once a selection ends
// after an emoji; Kate's).
struct ShowsNoSelection : os::sim::SimTextField {
    using SimTextField::SimTextField;
    std::optional<os::AXValue> value(const QString& attribute) const override
    {
        if (attribute == AXAttribute::selectedTextRange) {
            return os::AXValue(os::TextRange { 0, 0 });
        }
        if (attribute == AXAttribute::selectedText) {
            return os::AXValue(QString());
        }
        return SimTextField::value(attribute);
    }
};

// A web editor's text as accessibility shows it (its blocks read as one, or
// the editor's own text): a selection shows as `shown` where that is told,
// or as none where the editor cannot place it (`unplaced`), until another
// one is set through a part of it.
struct EditorText : os::sim::SimTextField {
    using SimTextField::SimTextField;
    std::optional<os::AXValue> value(const QString& attribute) const override
    {
        if (attribute == AXAttribute::selectedTextRange && unplaced) {
            return std::nullopt;
        }
        if (attribute == AXAttribute::selectedTextRange && shown) {
            return os::AXValue(*shown);
        }
        return SimTextField::value(attribute);
    }
    std::optional<os::TextRange> shown;
    bool unplaced = false;
};

// A part of a web editor's text (a block, or a run of the editor's own text)
// that starts at `offset` of it: a selection set there, in its offsets, is
// the text's selection too, shown a moment later where it `shows` at all.
// Until one is set, where it cannot place its selection, it shows none.
struct EditorPart : os::sim::SimTextField {
    EditorPart(os::sim::SimDesktop& on, const QString& initial, std::shared_ptr<EditorText> of, qint64 at)
        : SimTextField(on, 500, initial)
        , desktop(on)
        , whole(std::move(of))
        , offset(at)
    {
    }
    std::optional<os::AXValue> value(const QString& attribute) const override
    {
        if (attribute == AXAttribute::selectedTextRange && unplaced && asked.isEmpty()) {
            return std::nullopt;
        }
        return SimTextField::value(attribute);
    }
    bool set(const QString& attribute, const os::AXValue& value) override
    {
        const auto* range = std::get_if<os::TextRange>(&value);
        if (attribute != AXAttribute::selectedTextRange || !range) {
            return SimTextField::set(attribute, value);
        }
        asked.append(*range);
        if (shows) {
            desktop.simClock().after(std::chrono::milliseconds(300), [this, range = *range] {
                select(range.location, range.length);
                whole->shown.reset();
                whole->unplaced = false;
                whole->select(offset + range.location, range.length);
            });
        }
        return false;
    }
    os::sim::SimDesktop& desktop;
    std::shared_ptr<EditorText> whole;
    qint64 offset;
    bool unplaced = false;
    bool shows = true;
    QList<os::TextRange> asked;
};

// A text field whose selection, set through accessibility, shows only `lag`
// later, each in the order asked (a browser's, set in its page's process);
// the set answers `taken`, where the field lets its selection be set. With
// `caretFirst`, a selection is set anew from a caret at its start, shown
// halfway (X11's way with a browser's selection). `whenSet` runs as a
// selection is asked for.
struct SelectsLate : os::sim::SimTextField {
    SelectsLate(os::sim::SimDesktop& on, const QString& initial, Duration after, bool answers)
        : SimTextField(on, 500, initial)
        , desktop(on)
        , lag(after)
        , taken(answers)
    {
    }
    bool set(const QString& attribute, const os::AXValue& value) override
    {
        const auto* range = std::get_if<os::TextRange>(&value);
        const auto accepts = acceptsSet.find(attribute);
        if (attribute != AXAttribute::selectedTextRange || !range
            || (accepts != acceptsSet.end() && !accepts->second)) {
            return SimTextField::set(attribute, value);
        }
        setLog.append(attribute);
        if (whenSet) {
            std::exchange(whenSet, nullptr)();
        }
        if (caretFirst && range->length > 0) {
            desktop.simClock().after(lag / 2, [this, at = range->location] { select(at, 0); });
        }
        desktop.simClock().after(lag, [this, range = *range] { select(range.location, range.length); });
        return taken;
    }
    os::sim::SimDesktop& desktop;
    Duration lag;
    bool taken;
    bool caretFirst = false;
    std::function<void()> whenSet;
};

TEST_F(ReplacerTest, AccessibilityWriteLeavesThePasteboardAlone)
{
    const auto writes = desktop->pasteboard().writeCount;
    const auto outcome = replace(result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
    EXPECT_EQ(outcome.path, Path::ax);
    EXPECT_EQ(outcome.message, std::nullopt);
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(field->text, result);
    EXPECT_EQ(desktop->pasteboard().writeCount, writes);
    EXPECT_TRUE(chords().isEmpty());
}

TEST_F(ReplacerTest, CopyOnlyCases)
{
    struct Case {
        const char* name;
        AppProfile profile;
        std::function<void()> arrange;
        std::optional<qint32> pid;
    };
    const Case cases[] = {
        { "text read by OCR has nowhere to go", profile(ReadStrategy::ocr, WriteStrategy::axPreferred), [] {}, 500 },
        { "the profile asks for it", profile(ReadStrategy::ax, WriteStrategy::copyOnly), [] {}, 500 },
        { "the Paste command is disabled", profile(ReadStrategy::ax, WriteStrategy::pasteOnly),
            [&] {
                desktop->setMenuBar(app, { { QStringLiteral("Edit"), { { QStringLiteral("Paste"), false } } } });
            },
            500 },
        { "the focus moved to another application", profile(ReadStrategy::ax, WriteStrategy::axPreferred),
            [&] {
                auto other = desktop->addApp(QStringLiteral("org.example.other"), QStringLiteral("Other"), 501);
                desktop->focusTextField(other, QStringLiteral("someone else's text"));
                desktop->setFrontmost(other);
            },
            500 },
        { "the focus is a terminal", profile(ReadStrategy::ax, WriteStrategy::axPreferred),
            [&] { desktop->focusTextField(app, QStringLiteral("$ "), AXRole::terminal); }, 500 },
        { "the front application is a terminal without accessibility",
            profile(ReadStrategy::ax, WriteStrategy::pasteOnly),
            [&] {
                auto xterm = desktop->addApp(QStringLiteral("xterm"), QStringLiteral("XTerm"), 600, true);
                desktop->setFrontmost(xterm);
            },
            600 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->setFrontmost(app);
        app->focused = field;
        app->element->attributes.clear();
        field->text = QStringLiteral("原文");
        field->select(0, 2);
        field->setLog.clear();
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);
        c.arrange();

        const auto outcome = replace(result, c.profile, c.pid);
        EXPECT_EQ(outcome.path, Path::copyOnly);
        EXPECT_EQ(outcome.message, QStringLiteral("已复制，按 Ctrl+V 粘贴"));
        EXPECT_TRUE(chords().isEmpty());
        EXPECT_TRUE(field->setLog.isEmpty());
        EXPECT_EQ(field->text, QStringLiteral("原文"));
        // The result stays on the pasteboard for the user, in place of their content.
        EXPECT_EQ(desktop->pasteboard().items(), QList<os::PasteboardItem> { transient(result) });
    }
}

TEST_F(ReplacerTest, PastesWhenTheAccessibilityWriteDoesNotShow)
{
    field->showsSetText = false; // accepts the set, but its value never changes
    const auto outcome = replace(result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
    EXPECT_EQ(outcome.path, Path::paste);
    EXPECT_EQ(outcome.message, std::nullopt);
    EXPECT_EQ(field->setLog, QStringList { AXAttribute::selectedText });
    EXPECT_EQ(chords(), QList<os::Chord> { os::Chord::paste });
    EXPECT_EQ(field->text, result);
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    EXPECT_GE(outcome.elapsedMs, 400);
}

TEST_F(ReplacerTest, PasteOnlySkipsAccessibilityAndRestoresAfterTheSettleDelay)
{
    const qint64 start = nowMs();
    const auto outcome = replace(result, profile(ReadStrategy::axEnhanced, WriteStrategy::pasteOnly), 500);
    EXPECT_EQ(outcome.path, Path::paste);
    EXPECT_TRUE(field->setLog.isEmpty());
    EXPECT_EQ(field->text, result);
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    EXPECT_EQ(outcome.elapsedMs, 400);
    EXPECT_EQ(nowMs() - start, 400);
}

TEST_F(ReplacerTest, UnknownProcessPastesWithoutTheMenuProbe)
{
    desktop->setMenuBar(app, { { QStringLiteral("Edit"), { { QStringLiteral("Paste"), false } } } });
    const auto outcome = replace(result, profile(ReadStrategy::ax, WriteStrategy::pasteOnly), std::nullopt);
    EXPECT_EQ(outcome.path, Path::paste);
    EXPECT_EQ(chords(), QList<os::Chord> { os::Chord::paste });
}

TEST_F(ReplacerTest, RestoreWaitsUntilASlowTargetHasFetchedTheResult)
{
    field->keyLatency = 900ms; // the application reads the pasteboard long after the settle delay
    const auto outcome = replace(result, profile(ReadStrategy::ax, WriteStrategy::pasteOnly), 500);
    EXPECT_EQ(outcome.path, Path::paste);
    // The result was pasted, not the user's own text.
    EXPECT_EQ(field->text, result);
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    EXPECT_GE(outcome.elapsedMs, 900);
    EXPECT_LT(outcome.elapsedMs, 930);
}

// A paste into a selection is written only once the application has fetched
// the result and its field shows it in the selection's place, however late a
// busy application takes the key, fetches the result or shows what it pasted,
// and whatever marks accessibility adds to the text it gives; a field whose
// text is found only after the key confirms the paste there. The user's
// pasteboard goes back once the application has fetched the result. A paste
// never fetched is said not to be written: the field is left as it is, and the
// result stays on the pasteboard, where a paste the application takes later
// still finds it (never the user's own content). One fetched and not seen is
// not called written, and its note asks for no other paste: the result may
// stand in the field.
TEST_F(ReplacerTest, APasteIsWrittenOnlyOnceItsFieldShowsTheResult)
{
    const QString withEmoji = QStringLiteral("你好，世界 🌍 Qelt");
    const auto withFeffAfterEmoji
        = [](const QString& text) { return QString(text).replace(QStringLiteral("🌍"), QStringLiteral("🌍\uFEFF")); };
    enum class Left { draft, written, other };
    struct Case {
        const char* name;
        std::function<void(os::sim::SimTextField&)> arrange;
        Path path;
        std::optional<QString> message;
        // The field once the run has ended, and again long after.
        Left atTheEnd;
        Left later;
        // Whether the user's pasteboard is back (else the result is there).
        bool usersBack;
        qint64 elapsedAtLeast;
        qint64 elapsedBelow = 60000;
        // The draft's line and the answer, where not the usual ones (empty).
        QString line = QStringLiteral("我明天不能来");
        QString answer = QString();
    };
    const Case cases[] = {
        { "the key taken 3 s late, after the old grace", [](os::sim::SimTextField& f) { f.keyLatency = 3s; },
            Path::paste, std::nullopt, Left::written, Left::written, true, 3000 },
        { "the result fetched at once and shown 3 s later", [](os::sim::SimTextField& f) { f.pasteLandsAfter = 3s; },
            Path::paste, std::nullopt, Left::written, Left::written, true, 3000 },
        { "the key never taken", [](os::sim::SimTextField& f) { f.reactsToKeys = false; }, Path::unchecked,
            Replacer::notPastedMessage(), Left::draft, Left::draft, false, 5000 },
        { "the key taken 8 s late, after the wait", [](os::sim::SimTextField& f) { f.keyLatency = 8s; },
            Path::unchecked, Replacer::notPastedMessage(), Left::draft, Left::written, false, 5000 },
        { "something else pasted",
            [this](os::sim::SimTextField& f) {
                app->onChord = [&f](os::Chord) { f.replaceSelection(QStringLiteral("别的")); };
            },
            Path::failed, Replacer::uncheckedMessage(), Left::other, Left::other, false, 5000 },
        { "the result fetched and something else shown",
            [this](os::sim::SimTextField& f) {
                app->onChord = [this, &f](os::Chord) {
                    desktop->pasteboard().externalReadText();
                    f.replaceSelection(QStringLiteral("别的"));
                };
            },
            Path::failed, Replacer::pastedOtherwiseMessage(), Left::other, Left::other, true, 5000 },
        { "the result fetched at once and shown only after the wait",
            [](os::sim::SimTextField& f) { f.pasteLandsAfter = 30s; }, Path::unchecked,
            Replacer::pastedUncheckedMessage(), Left::draft, Left::written, true, 5000 },
        // Firefox gives an emoji of the text with U+FEFF after it.
        { "accessibility adds U+FEFF after an emoji",
            [&](os::sim::SimTextField& f) { f.accessibleText = withFeffAfterEmoji; }, Path::paste, std::nullopt,
            Left::written, Left::written, true, 0, 1000, QStringLiteral("我明天不能来"), withEmoji },
        // KDE's editor on a busy desktop: its text is found only after the key.
        { "the field's text found 2 s after the key",
            [this](os::sim::SimTextField& f) { f.textFoundFrom = clock().now() + 2s; }, Path::paste, std::nullopt,
            Left::written, Left::written, true, 2000, 3000 },
        { "the field's text never found, the result fetched",
            [this](os::sim::SimTextField& f) { f.textFoundFrom = clock().now() + 1h; }, Path::unchecked,
            Replacer::pastedUncheckedMessage(), Left::written, Left::written, true, 5000 },
        { "the field's text never found, the key never taken",
            [this](os::sim::SimTextField& f) {
                f.textFoundFrom = clock().now() + 1h;
                f.reactsToKeys = false;
            },
            Path::unchecked, Replacer::notPastedUnseenMessage(), Left::draft, Left::draft, false, 5000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString answer = c.answer.isEmpty() ? result : c.answer;
        const QString before = QStringLiteral("第一行\n") + c.line + QStringLiteral("\n第三行");
        const QString written = QStringLiteral("第一行\n") + answer + QStringLiteral("\n第三行");
        const QString other = QStringLiteral("第一行\n别的\n第三行");
        const auto expected = [&](Left left) {
            return (left == Left::draft ? before : left == Left::written ? written : other).toStdString();
        };
        field = desktop->focusTextField(app, before);
        field->select(4, c.line.size());
        field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        app->onChord = nullptr;
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);
        c.arrange(*field);

        const auto outcome = replace(answer, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.succeeded(), c.path == Path::paste);
        EXPECT_GE(outcome.elapsedMs, c.elapsedAtLeast);
        EXPECT_LT(outcome.elapsedMs, c.elapsedBelow);
        EXPECT_EQ(field->text.toStdString(), expected(c.atTheEnd));
        EXPECT_EQ(chords(), QList<os::Chord> { os::Chord::paste });
        const QList<os::PasteboardItem> left = c.usersBack ? userClipboard : QList { transient(answer) };
        EXPECT_EQ(desktop->pasteboard().items(), left);
        clock().advance(1min);
        EXPECT_EQ(field->text.toStdString(), expected(c.later));
        EXPECT_EQ(desktop->pasteboard().items(), left);
        // Nothing of the run is left selected where it wrote.
        if (c.path == Path::paste) {
            EXPECT_EQ(field->selection.length, 0);
        }
    }
}

// A write through accessibility the application does not take as given (an
// autocorrecting application changes what it is given) is taken out again by
// the platform, and the user's text put back. A paste follows only where that
// text is selected again: where the application does not let its selection be
// set then (GTK 3's text view with nothing selected), a paste would go in at
// the caret beside the user's text. Nothing more is written then: the field
// stays as the user had it, the result waits on the pasteboard, and the note
// asks for no paste; where the field no longer reads as before, the user's
// pasteboard stays.
TEST_F(ReplacerTest, AWriteNotTakenAsGivenWritesNothingMoreWhereItsSelectionDoesNotComeBack)
{
    // The application changes what it is given; the platform takes it out
    // and puts the user's text back, selected where `reselects`, with
    // `leftBehind` where the put-back went otherwise.
    struct TakenOutAgain : os::sim::SimTextField {
        using SimTextField::SimTextField;
        bool reselects = false;
        QString leftBehind;
        bool set(const QString& attribute, const os::AXValue& value) override
        {
            if (attribute != AXAttribute::selectedText) {
                return SimTextField::set(attribute, value);
            }
            setLog.append(attribute);
            const os::TextRange was = selection;
            text.insert(was.location + was.length, leftBehind);
            if (reselects) {
                select(was.location, was.length);
            } else {
                select(was.location + was.length + leftBehind.size(), 0);
            }
            return false;
        }
    };
    const QString line = QStringLiteral("Please send the report by Friday.");
    const QString before = QStringLiteral("First line.\n") + line + QStringLiteral("\nLast line.");
    const QString written = QStringLiteral("First line.\n") + result + QStringLiteral("\nLast line.");
    struct Case {
        const char* name;
        bool reselects;
        QString leftBehind;
        Path path;
        std::optional<QString> message;
        QString textAfter;
        QList<os::Chord> chords;
        // Whether the user's pasteboard is back (else the result is there).
        bool usersBack;
    };
    const Case cases[] = {
        { "the user's text selected again: pasted in its place", true, QString(), Path::paste, std::nullopt, written,
            { os::Chord::paste }, true },
        { "the user's text put back without its selection: nothing more written", false, QString(), Path::failed,
            Replacer::notTakenAsGivenMessage(), before, {}, false },
        { "the field left otherwise, without the selection: nothing more written", false, QStringLiteral("!"),
            Path::failed, Replacer::writtenOtherwiseMessage(),
            QStringLiteral("First line.\n") + line + QStringLiteral("!\nLast line."), {}, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto changing = std::make_shared<TakenOutAgain>(*desktop, 500, before);
        changing->reselects = c.reselects;
        changing->leftBehind = c.leftBehind;
        changing->select(12, line.size());
        app->focused = changing;
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);

        const auto outcome = replace(result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(changing->text.toStdString(), c.textAfter.toStdString());
        EXPECT_EQ(chords(), c.chords);
        EXPECT_EQ(desktop->pasteboard().items(), c.usersBack ? userClipboard : QList { transient(result) });
        EXPECT_EQ(changing->setLog.count(AXAttribute::selectedText), 1);
    }
}

// An application that stops answering the moment a write into its selection
// through accessibility reaches it takes the write whenever it answers again:
// nothing is sent after the write until then (a paste sent meanwhile landed
// beside the write, and the line held the answer twice), and what the field
// holds then says what became of it. The result in the selection's place is
// written; the field as before, its selection in place (the write refused),
// takes the paste; anything else is no success, and its note asks for no
// paste. One silent for longer than the wait, or that the user stops waiting
// for, is sent nothing more: the result waits on the pasteboard, and the note
// says that the rewrite may still appear.
TEST_F(ReplacerTest, AWriteIntoASelectionLeftUnansweredIsFollowedByNothingUntilTheApplicationAnswers)
{
    // Falls silent as the write reaches it, and takes the write then: what
    // it was given, or `takesInstead`.
    struct FallsSilentAtTheWrite : os::sim::SimTextField {
        using SimTextField::SimTextField;
        std::optional<QString> takesInstead;
        bool set(const QString& attribute, const os::AXValue& value) override
        {
            if (attribute == AXAttribute::selectedText && !silentUntil && takesInstead) {
                return SimTextField::set(attribute, os::AXValue(*takesInstead));
            }
            return SimTextField::set(attribute, value);
        }
    };
    const QString line = QStringLiteral("我明天不能来");
    const QString before = QStringLiteral("第一行\n") + line + QStringLiteral("\n第三行");
    const QString written = QStringLiteral("第一行\n") + result + QStringLiteral("\n第三行");
    const QString other = QStringLiteral("第一行\n别的\n第三行");
    // The line twice, the caret after the first: the field is not seen
    // holding the selection, and the write goes in at the caret.
    const QString twice = line + QStringLiteral("\n") + line;
    const QString twiceWritten = line + result + QStringLiteral("\n") + line;
    using Chords = QList<os::Chord>;
    struct Case {
        const char* name;
        Duration silence;
        std::function<void(FallsSilentAtTheWrite&)> arrange;
        Path path;
        std::optional<QString> message;
        // The field once the run has ended, and long after.
        QString atTheEnd;
        QString later;
        Chords chords;
        // Whether the user's pasteboard is there (else the result).
        bool usersKept;
        // The user stops waiting this long after the start.
        std::optional<Duration> stopAfter = std::nullopt;
        QString field = QString();
    };
    const Case cases[] = {
        { "silent for 45 s: found written in the selection's place, nothing else sent", 45s, {}, Path::ax, std::nullopt,
            written, written, {}, true },
        { "silent for 3 s: found written", 3s, {}, Path::ax, std::nullopt, written, written, {}, true },
        { "silent for longer than the wait: nothing else sent, the rewrite may still appear", 8min, {}, Path::unchecked,
            Replacer::unansweredMessage(), before, written, {}, false },
        { "the user stops waiting 10 s into a silence of 45 s: nothing else sent, the rewrite may still appear", 45s,
            {}, Path::unchecked, Replacer::stoppedMessage(), before, written, {}, false, 10s },
        { "the write refused once it answers, the selection in place: pasted", 45s,
            [](FallsSilentAtTheWrite& f) { f.acceptsSet[AXAttribute::selectedText] = false; }, Path::paste,
            std::nullopt, written, written, { os::Chord::paste }, true },
        { "something else in the selection's place once it answers: no paste, no success", 45s,
            [](FallsSilentAtTheWrite& f) { f.takesInstead = QStringLiteral("别的"); }, Path::failed,
            Replacer::writtenOtherwiseMessage(), other, other, {}, true },
        { "the write refused once it answers, the focus gone to another application: nothing pasted", 45s,
            [this](FallsSilentAtTheWrite& f) {
                f.acceptsSet[AXAttribute::selectedText] = false;
                clock().after(5s, [this] {
                    auto elsewhere = desktop->addApp(QStringLiteral("org.example.other"), QStringLiteral("Other"), 501);
                    desktop->focusTextField(elsewhere, QStringLiteral("someone else's text"));
                    desktop->setFrontmost(elsewhere);
                });
            },
            Path::copyOnly, Replacer::copyMessage(), before, before, {}, false },
        { "silent for longer than the wait, the field not seen holding the selection: the note says only what is "
          "known",
            8min, [&line](FallsSilentAtTheWrite& f) { f.select(line.size(), 0); }, Path::unchecked,
            Replacer::unansweredUnseenMessage(), twice, twiceWritten, {}, false, std::nullopt, twice },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString start = c.field.isEmpty() ? before : c.field;
        auto silent = std::make_shared<FallsSilentAtTheWrite>(*desktop, 500, start);
        silent->silentAtTheWriteFor = c.silence;
        silent->select(4, line.size());
        app->focused = silent;
        desktop->setFrontmost(app);
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);
        if (c.arrange) {
            c.arrange(*silent);
        }
        auto stop = std::make_shared<CancelSource>();
        if (c.stopAfter) {
            clock().after(*c.stopAfter, [stop] { stop->cancel(); });
        }

        auto task = Replacer().replace(
            line, result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500, stop->token());
        const auto outcome = finish(task);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.succeeded(), c.path == Path::ax || c.path == Path::paste || c.path == Path::copyOnly);
        EXPECT_EQ(silent->text.toStdString(), c.atTheEnd.toStdString());
        EXPECT_EQ(chords(), c.chords);
        const QList<os::PasteboardItem> left = c.usersKept ? userClipboard : QList { transient(result) };
        EXPECT_EQ(desktop->pasteboard().items(), left);
        // What was sent lands once, and nothing follows it.
        clock().advance(15min);
        EXPECT_EQ(silent->text.toStdString(), c.later.toStdString());
        EXPECT_EQ(chords(), c.chords);
        EXPECT_EQ(desktop->pasteboard().items(), left);
        EXPECT_EQ(silent->setLog.count(AXAttribute::selectedText), 1);
        // Nothing of the run is left selected where it wrote.
        if (c.path == Path::ax || c.path == Path::paste) {
            EXPECT_EQ(silent->selection.length, 0);
        }
    }
}

// A paste into a selection is judged against the selection it is meant to
// replace, the one that read as the captured text: where the field shows it,
// there; where the field does not show it (Chromium's text area once a
// selection ends after an emoji shows nothing selected at the text's start),
// the one place in the field's text that reads as the captured text. A paste
// that goes in elsewhere (the selection gone, the caret after the line) is no
// success, however well it matches the selection then.
TEST_F(ReplacerTest, APasteIsJudgedAgainstTheSelectionItIsMeantToReplace)
{
    const QString line = QStringLiteral("Please send the report by Friday. 🙂");
    const QString before = QStringLiteral("First line.\n") + line + QStringLiteral("\nLast line.");
    const QString written = QStringLiteral("First line.\n") + result + QStringLiteral("\nLast line.");
    struct Case {
        const char* name;
        bool showsSelection;
        // Where the caret is when the paste comes, where the selection is gone.
        std::optional<qint64> caret;
        Path path;
        std::optional<QString> message;
        QString textAfter;
    };
    const Case cases[] = {
        { "the field shows nothing selected, the line stands in it once", false, std::nullopt, Path::paste,
            std::nullopt, written },
        { "the selection gone, the caret after the line", true, 12 + line.size(), Path::failed,
            Replacer::pastedOtherwiseMessage(), QStringLiteral("First line.\n") + line + result + "\nLast line." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = c.showsSelection ? std::make_shared<os::sim::SimTextField>(*desktop, 500, before)
                                      : std::make_shared<ShowsNoSelection>(*desktop, 500, before);
        shown->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        shown->select(12, line.size());
        app->focused = shown;
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);
        if (c.caret) {
            shown->select(*c.caret, 0);
        }

        auto task = Replacer().replace(line, result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
        const auto outcome = finish(task);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(shown->text.toStdString(), c.textAfter.toStdString());
        EXPECT_EQ(chords(), QList<os::Chord> { os::Chord::paste });
    }
}

// The field's selection at the write is no longer the one that was read (a
// browser selected a triple click's line after its double click's word was
// read): nothing is written, through accessibility or by a paste, no key is
// sent, and the note says that the selection changed; the result waits on the
// pasteboard. A selection that reads as captured once the marks accessibility
// adds are left out is written as before.
TEST_F(ReplacerTest, AWriteIntoASelectionThatChangedSinceItWasReadWritesNothing)
{
    const QString line = QStringLiteral("Please send report number 7 by Friday.");
    const QString before = QStringLiteral("First line.\n") + line + QStringLiteral("\nLast line.");
    struct Case {
        const char* name;
        WriteStrategy write;
        QString text;
        os::TextRange selected;
        QString captured;
        Path path;
        std::optional<QString> message;
        QString textAfter;
    };
    const Case cases[] = {
        { "through accessibility, the word's selection grown to its line", WriteStrategy::axPreferred, before,
            { 12, line.size() }, QStringLiteral("Please"), Path::failed, Replacer::selectionChangedMessage(), before },
        { "by a paste, the word's selection grown to its line", WriteStrategy::pasteOnly, before, { 12, line.size() },
            QStringLiteral("Please"), Path::failed, Replacer::selectionChangedMessage(), before },
        { "by a paste, another word selected", WriteStrategy::pasteOnly, before, { 19, 6 }, QStringLiteral("Please"),
            Path::failed, Replacer::selectionChangedMessage(), before },
        { "through accessibility, selected as read but for a mark accessibility adds", WriteStrategy::axPreferred,
            QStringLiteral("Ship it 🚀\uFEFF today"), { 0, 17 }, QStringLiteral("Ship it 🚀 today"), Path::ax,
            std::nullopt, result },
        // FeatherPad copies U+00A0 as a space; its field holds U+00A0.
        { "through accessibility, selected as read but for a no-break space the copy gave as a space",
            WriteStrategy::axPreferred, QStringLiteral("Ship it by\u00A0Friday"), { 0, 17 },
            QStringLiteral("Ship it by Friday"), Path::ax, std::nullopt, result },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->text = c.text;
        field->select(c.selected.location, c.selected.length);
        field->setLog.clear();
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);

        auto task = Replacer().replace(c.captured, result, profile(ReadStrategy::ax, c.write), 500);
        const auto outcome = finish(task);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(field->text.toStdString(), c.textAfter.toStdString());
        if (c.path == Path::failed) {
            EXPECT_EQ(field->selection, c.selected);
            EXPECT_TRUE(field->setLog.isEmpty());
            EXPECT_TRUE(chords().isEmpty());
            EXPECT_EQ(desktop->pasteboard().items(), QList<os::PasteboardItem> { transient(result) });
        }
    }
}

// What the read set aside at either end of the selection stays in the field
// where it was: a triple-clicked line that the application selects with its
// line break (Kate, Chromium) is replaced by the answer with the line break
// kept, so that the next line starts where it did; so is a word selected with
// the space after it. Where the field shows the selection, it is narrowed to
// what was read, and the white space beside it is left alone; where the field
// does not let its selection be set, or does not show it, the white space is
// written back with the answer, as the field shows it or else as the text
// was read. Through accessibility or by a paste.
TEST_F(ReplacerTest, WhatTheReadSetAsideStaysInTheFieldWhereItWas)
{
    const QString line = QStringLiteral("Please send report number 7 by Friday.");
    const QString before = QStringLiteral("First line.\n") + line + QStringLiteral("\nLast line.");
    const QString written = QStringLiteral("First line.\n") + result + QStringLiteral("\nLast line.");
    struct Case {
        const char* name;
        WriteStrategy write;
        bool showsSelection;
        os::TextRange selected;
        QString captured;
        Path path;
        QString textAfter;
        bool letsSelectionBeSet = true;
        bool selectsLate = false;
    };
    const Case cases[] = {
        { "the line and its break, read so, through accessibility", WriteStrategy::axPreferred, true,
            { 12, line.size() + 1 }, line + QLatin1Char('\n'), Path::ax, written },
        { "the line and its break, its selection not to be set, through accessibility", WriteStrategy::axPreferred,
            true, { 12, line.size() + 1 }, line + QLatin1Char('\n'), Path::ax, written, false },
        { "the line and its break, its selection not to be set, by a paste", WriteStrategy::pasteOnly, true,
            { 12, line.size() + 1 }, line, Path::paste, written, false },
        { "the line and its break, its selection shown narrowed only a moment later, by a paste",
            WriteStrategy::pasteOnly, true, { 12, line.size() + 1 }, line + QLatin1Char('\n'), Path::paste, written,
            true, true },
        { "the line and its break, read without it, through accessibility", WriteStrategy::axPreferred, true,
            { 12, line.size() + 1 }, line, Path::ax, written },
        { "the line and its break, read so, by a paste", WriteStrategy::pasteOnly, true, { 12, line.size() + 1 },
            line + QLatin1Char('\n'), Path::paste, written },
        { "the line and its break, not shown selected, read by a copy with it", WriteStrategy::pasteOnly, false,
            { 12, line.size() + 1 }, line + QLatin1Char('\n'), Path::paste, written },
        { "the line alone, read with a break the field did not select", WriteStrategy::axPreferred, true,
            { 12, line.size() }, line + QLatin1Char('\n'), Path::ax, written },
        { "a word and the space after it, by a paste", WriteStrategy::pasteOnly, true, { 12, 7 },
            QStringLiteral("Please "), Path::paste,
            QStringLiteral("First line.\n") + result + QStringLiteral(" send report number 7 by Friday.\nLast line.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<os::sim::SimTextField> shown;
        if (c.selectsLate) {
            shown = std::make_shared<SelectsLate>(*desktop, before, 200ms, false);
        } else if (c.showsSelection) {
            shown = std::make_shared<os::sim::SimTextField>(*desktop, 500, before);
        } else {
            shown = std::make_shared<ShowsNoSelection>(*desktop, 500, before);
        }
        shown->select(c.selected.location, c.selected.length);
        shown->acceptsSet[AXAttribute::selectedTextRange] = c.letsSelectionBeSet;
        app->focused = shown;
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);

        auto task = Replacer().replace(c.captured, result, profile(ReadStrategy::ax, c.write), 500);
        const auto outcome = finish(task);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, std::nullopt);
        EXPECT_EQ(shown->text.toStdString(), c.textAfter.toStdString());
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    }
}

// A selection the field showed as the run began and shows as a caret at the
// write was taken away while the answer was awaited (a page's script collapsed
// it): nothing is written, as a paste would go in at the caret beside the
// text, and the note says that the selection changed. A field that never shows
// its selection is written as before.
TEST_F(ReplacerTest, ASelectionTakenAwayWhileTheAnswerWasAwaitedWritesNothing)
{
    const QString line = QStringLiteral("Please send report number 7 by Friday.");
    const QString before = QStringLiteral("First line.\n") + line + QStringLiteral("\nLast line.");
    const QString written = QStringLiteral("First line.\n") + result + QStringLiteral("\nLast line.");
    const os::TextRange selected { 12, line.size() };
    struct Case {
        const char* name;
        WriteStrategy write;
        bool showsSelection;
        // Where the caret is at the write; none: the selection stays.
        std::optional<qint64> caret;
        Path path;
        std::optional<QString> message;
        QString textAfter;
    };
    const Case cases[] = {
        { "through accessibility, a caret at the line's start", WriteStrategy::axPreferred, true, 12, Path::failed,
            Replacer::selectionChangedMessage(), before },
        { "by a paste, a caret at the line's start", WriteStrategy::pasteOnly, true, 12, Path::failed,
            Replacer::selectionChangedMessage(), before },
        { "by a paste, a caret at the line's end", WriteStrategy::pasteOnly, true, 12 + line.size(), Path::failed,
            Replacer::selectionChangedMessage(), before },
        { "by a paste, the selection in place", WriteStrategy::pasteOnly, true, std::nullopt, Path::paste, std::nullopt,
            written },
        { "by a paste, a field that never shows its selection", WriteStrategy::pasteOnly, false, std::nullopt,
            Path::paste, std::nullopt, written },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = c.showsSelection ? std::make_shared<os::sim::SimTextField>(*desktop, 500, before)
                                            : std::make_shared<ShowsNoSelection>(*desktop, 500, before);
        shown->select(selected.location, selected.length);
        app->focused = shown;
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);

        auto look = Replacer::lookAt(line, 500);
        const Replacer::Selection read = finish(look);
        EXPECT_EQ(read.captured, line);
        EXPECT_EQ(read.shown, c.showsSelection ? std::optional(selected) : std::nullopt);
        if (c.caret) {
            shown->select(*c.caret, 0);
        }
        auto task = Replacer().replace(read, result, profile(ReadStrategy::ax, c.write), 500);
        const auto outcome = finish(task);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(shown->text.toStdString(), c.textAfter.toStdString());
        if (c.path == Path::failed) {
            EXPECT_EQ(shown->selection, (os::TextRange { *c.caret, 0 }));
            EXPECT_TRUE(shown->setLog.isEmpty());
            EXPECT_TRUE(chords().isEmpty());
            EXPECT_EQ(desktop->pasteboard().items(), QList<os::PasteboardItem> { transient(result) });
        } else {
            EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
        }
    }
}

// A selection narrowed to what was read that the field shows only late: where
// it shows only after the wait for it, the selection is asked back as it was,
// and the write waits until the field shows it so, whether or not the field
// said it took the narrowing (a browser shows none at once), and whatever
// caret it shows as it sets either selection anew. The line break the read
// set aside is written once, the field holds the answer in place of the line
// alone, and nothing of ours is left selected once the field has taken all it
// was asked.
TEST_F(ReplacerTest, ASelectionShownNarrowedOnlyLateHasItsLineBreakWrittenOnce)
{
    const QString line = QStringLiteral("Please send report number 7 by Friday.");
    const QString before = QStringLiteral("First line.\n") + line + QStringLiteral("\nLast line.");
    const QString written = QStringLiteral("First line.\n") + result + QStringLiteral("\nLast line.");
    const os::TextRange selected { 12, line.size() + 1 };
    struct Case {
        const char* name;
        Duration lag;
        Duration keyLatency;
        Path path;
        std::optional<QString> message;
        QString textAfter;
        bool taken = true;
        bool caretFirst = false;
    };
    const Case cases[] = {
        { "shown narrowed just after the wait, the paste taken at once", 1200ms, 2ms, Path::paste, std::nullopt,
            written },
        { "shown narrowed just after the wait, the paste taken late", 1200ms, 300ms, Path::paste, std::nullopt,
            written },
        { "shown narrowed just after the wait, the narrowing said not taken", 1200ms, 300ms, Path::paste, std::nullopt,
            written, false },
        { "shown narrowed just after the wait, each selection set anew from a caret", 1200ms, 2ms, Path::paste,
            std::nullopt, written, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = std::make_shared<SelectsLate>(*desktop, before, c.lag, c.taken);
        shown->caretFirst = c.caretFirst;
        shown->keyLatency = c.keyLatency;
        shown->select(selected.location, selected.length);
        app->focused = shown;
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);

        auto task = Replacer().replace(
            line + QLatin1Char('\n'), result, profile(ReadStrategy::ax, WriteStrategy::pasteOnly), 500);
        const auto outcome = finish(task);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        // Whatever the field was asked has shown by now.
        clock().advance(2 * c.lag);
        EXPECT_EQ(shown->text.toStdString(), c.textAfter.toStdString());
        EXPECT_EQ(shown->selection.length, 0);
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    }
}

// A write that does not happen leaves the selection as the user had it, line
// break and all: the user stopped waiting while it was narrowed to what was
// read, or the application cannot paste. Where the note says the answer waits
// on the pasteboard, it is the answer there, not the answer with the line
// break the selection took.
TEST_F(ReplacerTest, AWriteThatDoesNotHappenLeavesTheSelectionAsTheUserHadIt)
{
    const QString line = QStringLiteral("Please send report number 7 by Friday.");
    const QString before = QStringLiteral("First line.\n") + line + QStringLiteral("\nLast line.");
    const os::TextRange selected { 12, line.size() + 1 };
    struct Case {
        const char* name;
        WriteStrategy write;
        bool stopped; // else the Paste command is disabled
        bool letsSelectionBeSet;
        Path path;
        std::optional<QString> message;
        QList<os::PasteboardItem> pasteboard;
    };
    const Case cases[] = {
        { "through accessibility, stopped while the selection is narrowed", WriteStrategy::axPreferred, true, true,
            Path::failed, std::nullopt, userClipboard },
        { "by a paste, stopped while the selection is narrowed", WriteStrategy::pasteOnly, true, true, Path::failed,
            std::nullopt, userClipboard },
        { "by a paste, the Paste command disabled, the selection narrowed", WriteStrategy::pasteOnly, false, true,
            Path::copyOnly, Replacer::copyMessage(), { transient(result) } },
        { "by a paste, the Paste command disabled, the selection not to be set", WriteStrategy::pasteOnly, false, false,
            Path::copyOnly, Replacer::copyMessage(), { transient(result) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = std::make_shared<SelectsLate>(*desktop, before, 50ms, true);
        shown->select(selected.location, selected.length);
        shown->acceptsSet[AXAttribute::selectedTextRange] = c.letsSelectionBeSet;
        app->focused = shown;
        app->element->attributes.clear();
        if (!c.stopped) {
            desktop->setMenuBar(app, { { QStringLiteral("Edit"), { { QStringLiteral("Paste"), false } } } });
        }
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);
        CancelSource stop;
        if (c.stopped) {
            shown->whenSet = [&stop] { stop.cancel(); };
        }

        auto task = Replacer().replace(
            line + QLatin1Char('\n'), result, profile(ReadStrategy::ax, c.write), 500, stop.token());
        const auto outcome = finish(task);
        // Whatever the field was asked has shown by now.
        clock().advance(200ms);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(shown->text.toStdString(), before.toStdString());
        EXPECT_EQ(shown->selection, selected);
        EXPECT_TRUE(chords().isEmpty());
        EXPECT_EQ(desktop->pasteboard().items(), c.pasteboard);
    }
    app->element->attributes.clear();
}

// A selection over a word processor's paragraphs (each an element of its own,
// the focused one showing its part of the selection alone) is replaced whole:
// by a paste, never through the focused paragraph's accessibility, which
// would replace its part alone and leave the others in front of the answer;
// and it is written only once the paragraphs, read as one, hold the answer in
// place of all of the selection. Where the paragraphs cannot be read as one,
// nothing is written, no key is sent, and the note says why. A drag to the
// start of the paragraph after the last one leaves the caret alone in that
// paragraph, and the selection takes the paragraph break before it: the
// selection is replaced whole, the break put back after the answer, so the
// paragraph after it stays where it was; where the paragraphs on screen show
// a part of the selection only (the rest is off screen), nothing is written.
// The paste carries one more line break than the document is to hold there,
// as a paste into LibreOffice leaves out the last one.
TEST_F(ReplacerTest, ASelectionOverParagraphsIsReplacedWholeOrNotAtAll)
{
    const QStringList paragraphs
        = { QStringLiteral("First paragraph stays."), QString(), QStringLiteral("Please send the report by Friday."),
              QStringLiteral("We will review it on Monday."), QStringLiteral("The last paragraph stays.") };
    const QString document = paragraphs.join(QLatin1Char('\n'));
    const QString overTwo = paragraphs.at(2) + QLatin1Char('\n') + paragraphs.at(3);
    const QString toTheNextStart = overTwo + QLatin1Char('\n');
    const qint64 from = document.indexOf(paragraphs.at(2));
    struct Case {
        const char* name;
        // What was read, and what the paragraphs read as one show selected.
        QString captured;
        qint64 shown;
        // The focused paragraph, and what it shows selected.
        int focused;
        os::TextRange focusedSelection;
        bool readAsOne;
        Path path;
        std::optional<QString> message;
        QString textAfter;
        QList<os::Chord> keys;
    };
    const Case cases[] = {
        { "the paragraphs read as one", overTwo, overTwo.size(), 3, { 0, paragraphs.at(3).size() }, true, Path::paste,
            std::nullopt, QString(document).replace(overTwo, result), { os::Chord::paste } },
        { "the paragraphs not read as one", overTwo, overTwo.size(), 3, { 0, paragraphs.at(3).size() }, false,
            Path::failed, Replacer::beyondFieldMessage(), document, {} },
        { "to the start of the paragraph after the last one", toTheNextStart, toTheNextStart.size(), 4, { 0, 0 }, true,
            Path::paste, std::nullopt, QString(document).replace(toTheNextStart, result + QLatin1Char('\n')),
            { os::Chord::paste } },
        { "the same, its first paragraphs off screen", QStringLiteral("An earlier paragraph.\n") + toTheNextStart,
            toTheNextStart.size(), 4, { 0, 0 }, true, Path::failed, Replacer::beyondFieldMessage(), document, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document as one text, which the keys reach.
        auto whole = std::make_shared<os::sim::SimTextField>(*desktop, 500, document);
        whole->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        whole->select(from, c.shown);
        // The focused paragraph, which its own accessibility would let be
        // written.
        auto focused = std::make_shared<os::sim::SimTextField>(*desktop, 500, paragraphs.at(c.focused));
        focused->select(c.focusedSelection.location, c.focusedSelection.length);
        if (c.readAsOne) {
            focused->attributes[AXAttribute::paragraphsAround] = os::AXValue(os::ElementRef(whole));
        }
        app->focused = focused;
        // A paste leaves out the last line break of the pasted text, as
        // LibreOffice's does.
        app->onChord = [this, whole](os::Chord chord) {
            if (chord != os::Chord::paste) {
                whole->handleChord(chord);
                return;
            }
            QString pasted = desktop->pasteboard().externalReadText().value_or(QString());
            if (pasted.endsWith(QLatin1Char('\n'))) {
                pasted.chop(1);
            }
            whole->replaceSelection(pasted);
        };
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);

        auto task = Replacer().replace(c.captured, result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
        const auto outcome = finish(task);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(whole->text.toStdString(), c.textAfter.toStdString());
        EXPECT_EQ(focused->text.toStdString(), paragraphs.at(c.focused).toStdString());
        EXPECT_FALSE(focused->setLog.contains(AXAttribute::selectedText));
        EXPECT_EQ(chords(), c.keys);
        EXPECT_EQ(desktop->pasteboard().items(),
            c.path == Path::paste ? userClipboard : QList<os::PasteboardItem> { transient(result) });
    }
    app->onChord = nullptr;
}

// A web editor that holds a block a line gives each block as an object in its
// own text: the write goes to the block that holds the selection, through its
// accessibility, and replaces the selection there; the editor's own text,
// objects and all, is never written.
TEST_F(ReplacerTest, AWriteGoesToTheBlockThatHoldsTheSelection)
{
    auto block = std::make_shared<os::sim::SimTextField>(*desktop, 500, QStringLiteral("Please send the report."));
    block->select(0, block->text.size());
    auto editor = std::make_shared<os::sim::SimTextField>(*desktop, 500, QStringLiteral("\uFFFC\uFFFC\uFFFC"));
    editor->select(1, 1);
    editor->attributes[AXAttribute::selectionHolder] = os::AXValue(os::ElementRef(block));
    app->focused = editor;

    auto task = Replacer().replace(
        QStringLiteral("Please send the report."), result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
    const auto outcome = finish(task);
    EXPECT_EQ(outcome.path, Path::ax);
    EXPECT_EQ(outcome.message, std::nullopt);
    EXPECT_EQ(block->text, result);
    EXPECT_EQ(editor->text, QStringLiteral("\uFFFC\uFFFC\uFFFC"));
    EXPECT_TRUE(editor->setLog.isEmpty());
    EXPECT_TRUE(chords().isEmpty());
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
}

// The block that holds the selection not found in the time the focus lookup
// had (a busy browser), the editor shows its selection as an object alone:
// the block is looked for again before the selection is said to run over
// blocks, and the write goes there.
TEST_F(ReplacerTest, ABlockNotFoundInTimeIsLookedForAgainBeforeTheSelectionIsSaidToRunOverBlocks)
{
    // The editor that claims the focus; its first lookup of the block ends
    // for lack of time.
    struct FoundLate : os::sim::SimTextField {
        using SimTextField::SimTextField;
        std::optional<os::AXValue> value(const QString& attribute) const override
        {
            if (attribute == AXAttribute::selectionHolder && lookups++ == 0) {
                return std::nullopt;
            }
            return SimTextField::value(attribute);
        }
        mutable int lookups = 0;
    };
    auto block = std::make_shared<os::sim::SimTextField>(*desktop, 500, QStringLiteral("Please send the report."));
    block->select(0, block->text.size());
    auto editor = std::make_shared<FoundLate>(*desktop, 500, QStringLiteral("\uFFFC\uFFFC\uFFFC"));
    editor->select(1, 1);
    editor->attributes[AXAttribute::selectionHolder] = os::AXValue(os::ElementRef(block));
    app->focused = editor;

    auto task = Replacer().replace(
        QStringLiteral("Please send the report."), result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
    const auto outcome = finish(task);
    EXPECT_EQ(outcome.path, Path::ax);
    EXPECT_EQ(outcome.message, std::nullopt);
    EXPECT_EQ(block->text, result);
    EXPECT_EQ(editor->text, QStringLiteral("\uFFFC\uFFFC\uFFFC"));
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
}

// A paste into a block of a web editor that holds a block a line is looked
// for in all of its blocks: the editor may make a new element of the block it
// pastes into, and the old one never shows the answer.
TEST_F(ReplacerTest, APasteIntoABlockIsLookedForInAllOfTheBlocks)
{
    const QString line = QStringLiteral("Please send the report.");
    // The editor's blocks read as one, which the keys reach.
    auto blocks = std::make_shared<os::sim::SimTextField>(
        *desktop, 500, QStringLiteral("The first line.\n") + line + QStringLiteral("\nThe last line."));
    blocks->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
    blocks->select(16, line.size());
    // The block that holds the selection; only keys reach it, and it is
    // left behind by the paste.
    auto block = std::make_shared<os::sim::SimTextField>(*desktop, 500, line);
    block->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
    block->select(0, line.size());
    block->attributes[AXAttribute::paragraphsAround] = os::AXValue(os::ElementRef(blocks));
    app->focused = block;
    app->onChord = [blocks](os::Chord chord) { blocks->handleChord(chord); };

    auto task = Replacer().replace(line, result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
    const auto outcome = finish(task);
    app->onChord = nullptr;
    EXPECT_EQ(outcome.path, Path::paste);
    EXPECT_EQ(outcome.message, std::nullopt);
    EXPECT_EQ(blocks->text, QStringLiteral("The first line.\n") + result + QStringLiteral("\nThe last line."));
    EXPECT_EQ(chords(), QList<os::Chord> { os::Chord::paste });
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
}

// A triple-clicked line of a web editor that holds a block a line (Chromium's)
// is selected on to the start of the next block, which the line's block does
// not show; the blocks read as one show it, with the line break between them.
// The selection is narrowed to the block's part before anything is written,
// and the answer goes in its place alone: the next line, or the empty line
// after it, stays where it was. Where the narrowing does not show, nothing is
// written, as that selection cannot be asked back, and the note says that the
// field did not show it, not that the selection changed.
TEST_F(ReplacerTest, ALineSelectedOnToTheNextBlockIsWrittenWithTheNextLineWhereItWas)
{
    const QString line = QStringLiteral("Please send the report.");
    const QString first = QStringLiteral("The first line.\n");
    // The line's block: a selection set there is the selection over the
    // blocks, in their offsets, where the block lets it be set.
    struct Block : os::sim::SimTextField {
        Block(os::sim::SimDesktop& on, const QString& initial, std::shared_ptr<os::sim::SimTextField> all, qint64 at)
            : SimTextField(on, 500, initial)
            , blocks(std::move(all))
            , offset(at)
        {
        }
        bool set(const QString& attribute, const os::AXValue& value) override
        {
            const auto* range = std::get_if<os::TextRange>(&value);
            if (attribute != AXAttribute::selectedTextRange || !range) {
                return SimTextField::set(attribute, value);
            }
            setLog.append(attribute);
            if (narrows) {
                blocks->select(offset + range->location, range->length);
            }
            return true;
        }
        std::shared_ptr<os::sim::SimTextField> blocks;
        qint64 offset;
        bool narrows = true;
    };
    struct Case {
        const char* name;
        QString after;
        bool narrows;
        WriteStrategy write;
        Path path;
        std::optional<QString> message;
    };
    const Case cases[] = {
        { "the next line after it, by a paste", QStringLiteral("The last line."), true, WriteStrategy::pasteOnly,
            Path::paste, std::nullopt },
        { "an empty line after it, by a paste", QStringLiteral("\nThe last line."), true, WriteStrategy::pasteOnly,
            Path::paste, std::nullopt },
        { "the next line after it, through accessibility", QStringLiteral("The last line."), true,
            WriteStrategy::axPreferred, Path::paste, std::nullopt },
        { "the narrowing never shown", QStringLiteral("The last line."), false, WriteStrategy::pasteOnly, Path::failed,
            Replacer::reselectionUnseenMessage() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = first + line + QLatin1Char('\n') + c.after;
        // The editor's blocks read as one, which the keys reach.
        auto blocks = std::make_shared<os::sim::SimTextField>(*desktop, 500, before);
        blocks->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        blocks->select(first.size(), line.size() + 1);
        auto block = std::make_shared<Block>(*desktop, line, blocks, first.size());
        block->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        block->narrows = c.narrows;
        block->select(0, line.size());
        block->attributes[AXAttribute::paragraphsAround] = os::AXValue(os::ElementRef(blocks));
        app->focused = block;
        app->onChord = [blocks](os::Chord chord) { blocks->handleChord(chord); };
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);

        auto task = Replacer().replace(line + QLatin1Char('\n'), result, profile(ReadStrategy::ax, c.write), 500);
        const auto outcome = finish(task);
        app->onChord = nullptr;
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        if (c.path == Path::paste) {
            EXPECT_EQ(blocks->text.toStdString(), (first + result + QLatin1Char('\n') + c.after).toStdString());
            EXPECT_EQ(chords(), QList<os::Chord> { os::Chord::paste });
            EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
        } else {
            EXPECT_EQ(blocks->text.toStdString(), before.toStdString());
            EXPECT_TRUE(chords().isEmpty());
            EXPECT_EQ(desktop->pasteboard().items(), QList<os::PasteboardItem> { transient(result) });
        }
        EXPECT_FALSE(blocks->setLog.contains(AXAttribute::selectedTextRange));
    }
}

// A line of a web editor that holds a block a line, selected on to the start
// of the next block where no block shows that it runs on there: a drag made
// backwards from the next line's start shows in the line's block as the line
// alone, and a block cannot place a selection that ends just after a
// character beyond the basic plane (Chromium's), so that it shows none. The
// line's part of the block is selected anew, the caret at its start first,
// and the answer goes in its place alone: the next line stays where it was,
// with no line break written twice. Where the block never shows the new
// selection, nothing is written, no key is sent, and the note says why.
TEST_F(ReplacerTest, ALineSelectedOnToTheNextBlockThatNoBlockShowsIsSelectedAnewBeforeTheWrite)
{
    const QString line = QStringLiteral("Please send the party plan \U0001F389");
    const QString first = QStringLiteral("The first line.\n");
    const QString after = QStringLiteral("\nThe last line.");
    const QString before = first + line + after;
    struct Case {
        const char* name;
        QString captured;
        bool unplaced;
        bool shows;
        Path path;
        std::optional<QString> message;
        QString textAfter;
    };
    const Case cases[] = {
        { "a drag made backwards from the next line's start", line, false, true, Path::paste, std::nullopt,
            first + result + after },
        { "a selection the block cannot place, read with its line break", line + QLatin1Char('\n'), true, true,
            Path::paste, std::nullopt, first + result + after },
        { "the new selection never shown", line, false, false, Path::failed, Replacer::reselectionUnseenMessage(),
            before },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The editor's blocks read as one, which the keys reach; they show a
        // selection on to the next block's start as the line alone.
        auto blocks = std::make_shared<EditorText>(*desktop, 500, before);
        blocks->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        blocks->select(first.size(), line.size() + 1);
        blocks->shown = os::TextRange { first.size(), line.size() };
        // The line's block.
        auto block = std::make_shared<EditorPart>(*desktop, line, blocks, first.size());
        block->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        block->unplaced = c.unplaced;
        block->shows = c.shows;
        block->select(0, line.size());
        block->attributes[AXAttribute::paragraphsAround] = os::AXValue(os::ElementRef(blocks));
        // The editor that claims the focus, whose block holds the selection.
        auto editor = std::make_shared<os::sim::SimTextField>(*desktop, 500, QStringLiteral("\uFFFC\uFFFC\uFFFC"));
        editor->select(1, 1);
        editor->attributes[AXAttribute::selectionHolder] = os::AXValue(os::ElementRef(block));
        app->focused = editor;
        app->onChord = [blocks](os::Chord chord) { blocks->handleChord(chord); };
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);

        auto task = Replacer().replace(c.captured, result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
        const auto outcome = finish(task);
        app->onChord = nullptr;
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(blocks->text.toStdString(), c.textAfter.toStdString());
        EXPECT_EQ(
            block->asked.mid(0, 2), (QList<os::TextRange> { { 0, 0 }, { 0, line.size() } }).mid(0, c.shows ? 2 : 1));
        if (c.path == Path::paste) {
            EXPECT_EQ(chords(), QList<os::Chord> { os::Chord::paste });
            EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
        } else {
            EXPECT_TRUE(chords().isEmpty());
            EXPECT_EQ(desktop->pasteboard().items(), QList<os::PasteboardItem> { transient(result) });
        }
    }
}

// A web editor's first line typed before any line break stands in the
// editor's own text, beside the blocks (one object each) of the lines after
// it. Chromium's triple-click there selects it on to the next block's start
// and shows the line alone: a paste over it would take the break between
// the two with it, and glue the next line onto the answer (where the line
// ends in an emoji it shows no selection, and a copy reads the line with its
// break). It gives the line an element of its own among the editor's
// objects, where the line is selected anew before the write. Firefox gives
// it none and selects such a
// line alone: it is written as it is, and so is a line the editor's text
// ends with.
TEST_F(ReplacerTest, AnEditorsOwnLineSelectedOnToTheBlockAfterItIsSelectedAnewBeforeTheWrite)
{
    const QString line = QStringLiteral("Please send the report by Friday.");
    const QString object = QStringLiteral("\uFFFC");
    struct Case {
        const char* name;
        QString text;
        // How much more than it shows the editor's selection holds.
        qint64 runsOn;
        bool lineHasAnElement;
        bool shows;
        // The editor cannot place its selection, read by a copy with its
        // line break.
        bool unplaced;
        Path path;
        std::optional<QString> message;
        QString textAfter;
        QList<os::TextRange> asked;
    };
    const QString lines = object + line + object + object;
    const Case cases[] = {
        { "Chromium's, on to the block after it", lines, 1, true, true, false, Path::paste, std::nullopt,
            object + result + object + object, { { 0, 0 }, { 0, line.size() } } },
        { "Chromium's, one it cannot place", lines, 1, true, true, true, Path::paste, std::nullopt,
            object + result + object + object, { { 0, 0 }, { 0, line.size() } } },
        { "Chromium's, the new selection never shown", lines, 1, true, false, false, Path::failed,
            Replacer::reselectionUnseenMessage(), lines, { { 0, 0 } } },
        { "Firefox's, the line alone", lines, 0, false, true, false, Path::paste, std::nullopt,
            object + result + object + object, {} },
        { "the editor's last line", object + line, 0, true, true, false, Path::paste, std::nullopt, object + result,
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = std::make_shared<EditorText>(*desktop, 500, c.text);
        editor->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        editor->select(1, line.size() + c.runsOn);
        editor->shown = os::TextRange { 1, line.size() };
        editor->unplaced = c.unplaced;
        // The line's own element.
        auto run = std::make_shared<EditorPart>(*desktop, line, editor, 1);
        run->shows = c.shows;
        QList<os::ElementRef> children;
        for (const QString& text : { QStringLiteral("The first line."), QStringLiteral("The third line."),
                 QStringLiteral("The last line.") }) {
            children << std::make_shared<os::sim::SimTextField>(*desktop, 500, text);
        }
        if (c.lineHasAnElement) {
            children.insert(1, run);
        }
        editor->attributes[AXAttribute::children] = os::AXValue(children);
        app->focused = editor;
        // The selections asked for before the paste: after it, the caret
        // goes to the answer's end.
        QList<os::TextRange> askedBeforeThePaste = run->asked;
        app->onChord = [editor, run, &askedBeforeThePaste](os::Chord chord) {
            askedBeforeThePaste = run->asked;
            editor->handleChord(chord);
        };
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);

        const QString captured = c.unplaced ? line + QLatin1Char('\n') : line;
        auto task = Replacer().replace(captured, result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
        const auto outcome = finish(task);
        app->onChord = nullptr;
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(editor->text.toStdString(), c.textAfter.toStdString());
        EXPECT_EQ(c.path == Path::paste ? askedBeforeThePaste : run->asked, c.asked);
        if (c.path == Path::paste) {
            EXPECT_EQ(chords(), QList<os::Chord> { os::Chord::paste });
            EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
        } else {
            EXPECT_TRUE(chords().isEmpty());
            EXPECT_EQ(desktop->pasteboard().items(), QList<os::PasteboardItem> { transient(result) });
        }
    }
}

// A selection that the field shows as objects in its text and nothing else (a
// web editor's blocks, where no one block shows it) cannot be seen to hold
// what was read: nothing is written, where a write would replace the objects
// whole, no key is sent, and the note says why.
TEST_F(ReplacerTest, ASelectionOfObjectsAloneIsNotWritten)
{
    auto editor = std::make_shared<os::sim::SimTextField>(*desktop, 500, QStringLiteral("\uFFFC\uFFFC\uFFFC"));
    editor->select(1, 1);
    app->focused = editor;
    for (const WriteStrategy write : { WriteStrategy::axPreferred, WriteStrategy::pasteOnly }) {
        auto task = Replacer().replace(
            QStringLiteral("Please send the report."), result, profile(ReadStrategy::ax, write), 500);
        const auto outcome = finish(task);
        EXPECT_EQ(outcome.path, Path::failed);
        EXPECT_EQ(outcome.message, Replacer::beyondFieldMessage());
        EXPECT_EQ(editor->text, QStringLiteral("\uFFFC\uFFFC\uFFFC"));
        EXPECT_FALSE(editor->setLog.contains(AXAttribute::selectedText));
        EXPECT_TRUE(chords().isEmpty());
        EXPECT_EQ(desktop->pasteboard().items(), QList<os::PasteboardItem> { transient(result) });
    }
}

// A run the user stopped before anything was written writes nothing, through
// accessibility or by a paste, and tells nothing: no key follows the stop, and
// the field, its selection and the user's pasteboard stay as they were.
TEST_F(ReplacerTest, AStopBeforeTheWriteWritesNothing)
{
    struct Case {
        const char* name;
        WriteStrategy write;
        bool atTheLastLookBeforeTheKey; // else before the run
    };
    const Case cases[] = {
        { "through accessibility, stopped before the run", WriteStrategy::axPreferred, false },
        { "by a paste, stopped before the run", WriteStrategy::pasteOnly, false },
        { "by a paste, stopped at the last look before the key", WriteStrategy::pasteOnly, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->text = QStringLiteral("我明天不能来");
        field->select(0, field->text.size());
        field->setLog.clear();
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);
        CancelSource stop;
        // The last look before the key is whether the application's menus
        // let it paste.
        struct StoppedAtTheMenus : os::sim::SimElement {
            using SimElement::SimElement;
            std::function<void()> onMenus;
            std::optional<os::AXValue> value(const QString& attribute) const override
            {
                if (attribute == AXAttribute::menuBar) {
                    onMenus();
                }
                return SimElement::value(attribute);
            }
        };
        const auto appElement = app->element;
        auto stoppedAtTheMenus = std::make_shared<StoppedAtTheMenus>(appElement->pid);
        stoppedAtTheMenus->attributes = appElement->attributes;
        stoppedAtTheMenus->onMenus = [&] { stop.cancel(); };
        if (c.atTheLastLookBeforeTheKey) {
            app->element = stoppedAtTheMenus;
        } else {
            stop.cancel();
        }
        auto task
            = Replacer().replace(focusedSelection(), result, profile(ReadStrategy::ax, c.write), 500, stop.token());
        const auto outcome = finish(task);
        app->element = appElement;
        EXPECT_EQ(outcome.path, Path::failed);
        EXPECT_EQ(outcome.message, std::nullopt);
        EXPECT_EQ(field->text, QStringLiteral("我明天不能来"));
        EXPECT_EQ(field->selection, (os::TextRange { 0, 6 }));
        EXPECT_TRUE(field->setLog.isEmpty());
        EXPECT_TRUE(chords().isEmpty());
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    }
}

TEST_F(ReplacerTest, CancellationDuringTheSettleStillRestores)
{
    CancelSource source;
    clock().after(100ms, [&source] { source.cancel(); });
    auto task = Replacer().replace(
        focusedSelection(), result, profile(ReadStrategy::ax, WriteStrategy::pasteOnly), 500, source.token());
    const auto outcome = finish(task);
    EXPECT_EQ(outcome.path, Path::paste);
    EXPECT_EQ(field->text, result);
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
}

TEST_F(ReplacerTest, AccessibilityWriteComparesLineBreaksInOneForm)
{
    struct TextAreaWithCrLf : os::sim::SimTextField {
        using SimTextField::SimTextField;
        std::optional<os::AXValue> value(const QString& attribute) const override
        {
            if (attribute == AXAttribute::value) {
                return QString(text).replace(QLatin1String("\n"), QLatin1String("\r\n"));
            }
            return SimTextField::value(attribute);
        }
    };
    auto area = std::make_shared<TextAreaWithCrLf>(*desktop, 500, QStringLiteral("draft"));
    area->select(0, 5);
    app->focused = area;
    const auto outcome
        = replace(QStringLiteral("line one\nline two"), profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
    EXPECT_EQ(outcome.path, Path::ax);
}

// Qt once took an inserted text's length in UTF-8 bytes and padded the text
// with NULs: such a write is no success, and the paste puts the text in.
TEST_F(ReplacerTest, AccessibilityWriteThatReadsBackWithNulsIsNoSuccess)
{
    struct PaddingField : os::sim::SimTextField {
        using SimTextField::SimTextField;
        bool set(const QString& attribute, const os::AXValue& value) override
        {
            const auto* replacement = std::get_if<QString>(&value);
            if (!replacement || !SimTextField::set(attribute, value)) {
                return false;
            }
            text += QString(int(replacement->toUtf8().size() - replacement->size()), QChar(u'\0'));
            return true;
        }
    };
    auto padding = std::make_shared<PaddingField>(*desktop, 500, QStringLiteral("draft"));
    padding->select(0, 5);
    app->focused = padding;
    const auto outcome = replace(QStringLiteral("你好"), profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
    EXPECT_EQ(outcome.path, Path::paste);
    EXPECT_EQ(chords(), QList<os::Chord> { os::Chord::paste });
}

TEST_F(ReplacerTest, AWriteLooksTheFocusUpOnce)
{
    desktop->simAccessibility().focusLookups = 0;
    const auto outcome = replace(result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500);
    EXPECT_EQ(outcome.path, Path::ax);
    EXPECT_EQ(desktop->simAccessibility().focusLookups, 1);
}

namespace
{
// The keys of a whole field's paste: the select-all and copy that check it
// holds what was captured, the paste, and the select-all and copy that check
// what it then holds.
const QList<os::Chord> wholeFieldKeys { os::Chord::selectAll, os::Chord::copy, os::Chord::paste, os::Chord::selectAll,
    os::Chord::copy };

// A field whose write through accessibility lands but shows only after it was
// read back, as a large one can on a busy machine.
struct LateField : os::sim::SimTextField {
    using SimTextField::SimTextField;
    bool set(const QString& attribute, const os::AXValue& value) override
    {
        return SimTextField::set(attribute, value) && attribute != AXAttribute::selectedText;
    }
};
} // namespace

// A whole field captured for the rewrite hotkey goes back only while it holds
// what was captured, and only a checked write is a success.
TEST_F(ReplacerTest, AWholeFieldIsReplacedExactlyOrNotAtAll)
{
    const QString captured = QStringLiteral("我明天不能来");
    using Chords = QList<os::Chord>;
    const Chords& keyRoute = wholeFieldKeys;
    // A toolkit that pads what it is set with a NUL: the write lands, as
    // something else than the result.
    struct PaddingField : os::sim::SimTextField {
        using SimTextField::SimTextField;
        bool set(const QString& attribute, const os::AXValue& value) override
        {
            if (!SimTextField::set(attribute, value)) {
                return false;
            }
            if (attribute == AXAttribute::selectedText) {
                text += QChar(u'\0');
            }
            return true;
        }
    };
    // The application hands the text of a copy holding the result over this
    // long after it was asked for it; what was captured at once.
    const auto handsOverTheResultAfter = [&](Duration late) {
        desktop->pasteboard().handOverTime
            = [this, late](const QString& copied) { return copied == result ? late : Duration {}; };
    };
    const auto fallsSilentAtTheWrite = [&](Duration silence) {
        auto silent = std::make_shared<os::sim::SimTextField>(*desktop, 500, captured);
        silent->silentAtTheWriteFor = silence;
        field = silent;
        app->focused = field;
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Path path;
        std::optional<QString> message;
        QString textAfter;
        Chords chords;
        // The field still shows what was captured after the paste: it is
        // looked at again (select-all and copy) until the wait for a late
        // paste ends, and nothing is pasted twice.
        bool looksAgain = false;
        // The user stops waiting (cancels) this long after the start.
        std::optional<Duration> stopAfter = std::nullopt;
        // What the field holds once the application has answered again,
        // with nothing more typed or set meanwhile.
        std::optional<QString> finally = std::nullopt;
    };
    const Case cases[] = {
        { "one element holding the captured text: set through accessibility and read back", [] {}, Path::ax,
            std::nullopt, result, {} },
        { "captured with white space around it", [&] { field->text = QStringLiteral("\n我明天不能来  "); }, Path::ax,
            std::nullopt, result, {} },
        { "accessibility gives the field's text with an embedded object's mark the copy did not have: set through "
          "accessibility",
            [&] { field->text = QStringLiteral("\uFFFC我明天不能来"); }, Path::ax, std::nullopt, result, {} },
        // GTK counts a widget anchored in a text view as one character and
        // leaves it out of the text it gives: the whole field goes, the
        // widget with it, and nothing of the draft stays beside the result.
        { "the field holds a widget that accessibility counts but leaves out of its text: all of it set through "
          "accessibility",
            [&] {
                field->text = QStringLiteral("我明天\uFFFC不能来");
                field->accessibleText = [](const QString& t) { return QString(t).remove(QChar(0xFFFC)); };
            },
            Path::ax, std::nullopt, result, {} },
        { "text only keys can change: pasted over a fresh select-all and checked by a copy",
            [&] {
                field->settable[AXAttribute::value] = os::Settability::editableByKeys;
                field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
            },
            Path::paste, std::nullopt, result, keyRoute },
        { "one element per paragraph: the focused one holds a part only",
            [&] { field->attributes[AXAttribute::value] = QStringLiteral("不能来"); }, Path::paste, std::nullopt,
            result, keyRoute },
        { "the user typed meanwhile: nothing written", [&] { field->text = QStringLiteral("我明天不能来XYZ"); },
            Path::copyOnly, Replacer::changedMessage(), QStringLiteral("我明天不能来XYZ"),
            { os::Chord::selectAll, os::Chord::copy } },
        { "the paste does not land: no success",
            [&] {
                field->settable[AXAttribute::value] = os::Settability::editableByKeys;
                field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
                field->editable = false;
            },
            Path::failed, Replacer::uncheckedMessage(), captured, keyRoute, true },
        { "the write through accessibility lands as something else: no paste asked for, the user's clipboard kept",
            [&] {
                field = std::make_shared<PaddingField>(*desktop, 500, captured);
                app->focused = field;
            },
            Path::failed, Replacer::writtenOtherwiseMessage(), result + QChar(u'\0'), {} },
        { "the write through accessibility showed too late to be read back: found written, not pasted",
            [&] {
                field = std::make_shared<LateField>(*desktop, 500, captured);
                app->focused = field;
            },
            Path::ax, std::nullopt, result, { os::Chord::selectAll, os::Chord::copy } },
        // An application that stops answering for a while (busy, swapped out)
        // takes our keys late: each key waits for its answer to all sent
        // before, and nothing is judged or sent meanwhile.
        { "the application takes its keys 10 s late: each copy and the paste are waited for, written once",
            [&] {
                field->settable[AXAttribute::value] = os::Settability::editableByKeys;
                field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
                field->keyLatency = 10s;
            },
            // The first select-all does not show in time and is typed once more.
            Path::paste, std::nullopt, result,
            { os::Chord::selectAll, os::Chord::selectAll, os::Chord::copy, os::Chord::paste, os::Chord::selectAll,
                os::Chord::copy } },
        { "the application takes its keys a minute late: each copy and the paste are waited for, written once",
            [&] {
                field->settable[AXAttribute::value] = os::Settability::editableByKeys;
                field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
                field->keyLatency = 60s;
            },
            Path::paste, std::nullopt, result,
            { os::Chord::selectAll, os::Chord::selectAll, os::Chord::copy, os::Chord::paste, os::Chord::selectAll,
                os::Chord::copy } },
        { "the application does not answer within the wait: nothing more is sent after the first copy",
            [&] {
                field->settable[AXAttribute::value] = os::Settability::editableByKeys;
                field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
                field->keyLatency = 6min;
            },
            Path::unchecked, Replacer::unansweredMessage(), captured,
            { os::Chord::selectAll, os::Chord::selectAll, os::Chord::copy } },
        // An application that falls silent at the write through accessibility
        // takes it whenever it answers again: nothing is sent after it until
        // then, and what the field then holds is the outcome.
        { "the application falls silent at the write for 45 s: waited for, found written, nothing else sent",
            [&] { fallsSilentAtTheWrite(45s); }, Path::ax, std::nullopt, result, {} },
        { "the application falls silent at the write for 3 s: waited for, found written",
            [&] { fallsSilentAtTheWrite(3s); }, Path::ax, std::nullopt, result, {} },
        { "the application falls silent at the write for longer than the wait: nothing else sent, not known yet",
            [&] { fallsSilentAtTheWrite(8min); }, Path::unchecked, Replacer::unansweredMessage(), captured, {}, false,
            std::nullopt, result },
        { "the user stops waiting 10 s into a silence of 45 s: nothing else sent, the rewrite may still appear",
            [&] { fallsSilentAtTheWrite(45s); }, Path::unchecked, Replacer::stoppedMessage(), captured, {}, false, 10s,
            result },
        { "the user stops waiting for the copy after a paste: nothing else sent, the rewrite may still appear",
            [&] {
                field->settable[AXAttribute::value] = os::Settability::editableByKeys;
                field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
                field->keyLatency = 40s;
            },
            Path::unchecked, Replacer::stoppedMessage(), captured,
            { os::Chord::selectAll, os::Chord::selectAll, os::Chord::copy, os::Chord::paste, os::Chord::selectAll,
                os::Chord::copy },
            false, 60s, result },
        // A copy of a large field on a busy machine comes at once, and its
        // text long after: the field is judged from that text once it has
        // come, and only a text that never comes leaves the write unchecked.
        { "the copy of the pasted field is handed over 12 s late: found written, the user's clipboard kept",
            [&] {
                field->settable[AXAttribute::value] = os::Settability::editableByKeys;
                field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
                handsOverTheResultAfter(12s);
            },
            Path::paste, std::nullopt, result, keyRoute },
        { "the write through accessibility showed too late, and the copy that finds it is handed over 12 s late: "
          "found written, not pasted",
            [&] {
                field = std::make_shared<LateField>(*desktop, 500, captured);
                app->focused = field;
                handsOverTheResultAfter(12s);
            },
            Path::ax, std::nullopt, result, { os::Chord::selectAll, os::Chord::copy } },
        { "the application takes its keys 10 s late and shows a paste 6 s after taking it: the look typed before "
          "it took the paste is followed by another, found written",
            [&] {
                field->settable[AXAttribute::value] = os::Settability::editableByKeys;
                field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
                field->keyLatency = 10s;
                field->pasteLandsAfter = 6s;
            },
            Path::paste, std::nullopt, result,
            { os::Chord::selectAll, os::Chord::selectAll, os::Chord::copy, os::Chord::paste, os::Chord::selectAll,
                os::Chord::copy, os::Chord::selectAll, os::Chord::copy } },
        { "the copy of the pasted field is never handed over within the wait: not checked, and why, with no "
          "other paste asked for as the application took the result",
            [&] {
                field->settable[AXAttribute::value] = os::Settability::editableByKeys;
                field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
                handsOverTheResultAfter(6min);
            },
            Path::unchecked, Replacer::pastedUncheckedMessage(), result, keyRoute },
        { "the application took the result and the field then holds something else: no other paste asked for",
            [&] {
                field->settable[AXAttribute::value] = os::Settability::editableByKeys;
                field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
                app->onChord = [this](os::Chord chord) {
                    if (chord == os::Chord::paste) {
                        desktop->pasteboard().externalReadText();
                        field->replaceSelection(QStringLiteral("别的"));
                        return;
                    }
                    field->handleChord(chord);
                };
            },
            Path::failed, Replacer::pastedOtherwiseMessage(), QStringLiteral("别的"), keyRoute },
        { "the user stops waiting while the copy of the pasted field is handed over: not checked",
            [&] {
                field->settable[AXAttribute::value] = os::Settability::editableByKeys;
                field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
                handsOverTheResultAfter(40s);
            },
            Path::unchecked, Replacer::stoppedMessage(), result, keyRoute, false, 20s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field = desktop->focusTextField(app, captured);
        app->onChord = nullptr;
        field->selection = { 2, 0 }; // the caret put back after the capture
        desktop->pasteboard().handOverTime = {};
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);
        c.arrange();

        const auto outcome = replaceField(captured, c.stopAfter);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(field->text, c.textAfter);
        const Chords typed = chords();
        if (c.looksAgain) {
            EXPECT_GT(typed.size(), c.chords.size());
            EXPECT_EQ(typed.mid(0, c.chords.size()), c.chords);
            for (qsizetype i = c.chords.size(); i < typed.size(); i += 2) {
                EXPECT_EQ(typed.mid(i, 2), (Chords { os::Chord::selectAll, os::Chord::copy }));
            }
        } else {
            EXPECT_EQ(typed, c.chords);
        }
        // Once the application has taken the result, the user's pasteboard
        // is back, whatever became of the write; a write through
        // accessibility never touched it.
        const bool usersKept = c.message == Replacer::pastedUncheckedMessage()
            || c.message == Replacer::pastedOtherwiseMessage() || c.message == Replacer::writtenOtherwiseMessage();
        if (c.path == Path::ax || c.path == Path::paste || usersKept) {
            EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
        } else {
            EXPECT_EQ(desktop->pasteboard().items(), QList<os::PasteboardItem> { transient(result) });
        }
        if (c.path == Path::ax || c.path == Path::paste) {
            // Nothing stays selected: the next key goes after the result.
            EXPECT_EQ(field->selection.length, 0);
        }
        if (c.finally) {
            clock().advance(15min);
            EXPECT_EQ(field->text, *c.finally);
            EXPECT_EQ(chords(), typed);
        }
    }
}

// A whole field that is not written ends as the run found it: its text, its
// caret or selection, and the user's pasteboard (or the result, where the
// note says it is copied), also when the application answers our select-all
// and copy only after the run has ended, and nothing more is typed then.
TEST_F(ReplacerTest, AWholeFieldNotWrittenIsLeftAsFoundOnceTheApplicationAnswers)
{
    const QString captured = QStringLiteral("我明天不能来");
    using Chords = QList<os::Chord>;
    struct Case {
        const char* name;
        // Keys only (no write through accessibility); the application falls
        // silent at the first select-all for `silence`; the user stops
        // waiting after `stopAfter`; the text is given to a frame that
        // claims the focus (KDE's editor) instead of the field itself.
        std::optional<Duration> silence;
        std::optional<Duration> stopAfter;
        bool focusOnFrame;
        std::function<void(os::sim::SimTextField&)> arrange;
        Path path;
        QString message;
        bool resultCopied;
        Chords chords;
        QString textAfter;
        os::TextRange selectionAfter;
    };
    const Chords check { os::Chord::selectAll, os::Chord::copy };
    const Case cases[] = {
        { "the user stops waiting for the check's copy: nothing written, and the pasteboard and the caret come back "
          "once the application answers",
            40s, 10s, false, {}, Path::failed, Replacer::stoppedUnwrittenMessage(), false, check, captured, { 2, 0 } },
        { "the same in KDE's editor, whose frame claims the focus", 40s, 10s, true, {}, Path::failed,
            Replacer::stoppedUnwrittenMessage(), false, check, captured, { 2, 0 } },
        { "the check's copy is not answered within the wait: the caret comes back once it is, the result stays "
          "copied",
            6min, std::nullopt, false, {}, Path::unchecked, Replacer::unansweredMessage(), true, check, captured,
            { 2, 0 } },
        { "the user typed meanwhile: the caret stays where it was", std::nullopt, std::nullopt, false,
            [](os::sim::SimTextField& f) { f.text = QStringLiteral("我明天不能来XYZ"); }, Path::copyOnly,
            Replacer::changedMessage(), true, check, QStringLiteral("我明天不能来XYZ"), { 2, 0 } },
        { "the same in KDE's editor, whose frame claims the focus", std::nullopt, std::nullopt, true,
            [](os::sim::SimTextField& f) { f.text = QStringLiteral("我明天不能来XYZ"); }, Path::copyOnly,
            Replacer::changedMessage(), true, check, QStringLiteral("我明天不能来XYZ"), { 2, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field = desktop->focusTextField(app, captured);
        field->selection = { 2, 0 }; // the caret put back after the capture
        field->settable[AXAttribute::value] = os::Settability::editableByKeys;
        field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        app->element->attributes.clear();
        if (c.focusOnFrame) {
            desktop->focusElement(app);
            app->element->attributes[AXAttribute::focusedTextElement] = os::ElementRef(field);
        }
        app->onChord = [this, f = field, silence = c.silence](os::Chord chord) {
            if (silence && !f->silentUntil) {
                f->silentUntil = clock().now() + *silence;
            }
            f->handleChord(chord);
        };
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);
        if (c.arrange) {
            c.arrange(*field);
        }
        const auto outcome = replaceField(captured, c.stopAfter);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        const QList<os::PasteboardItem> left
            = c.resultCopied ? QList<os::PasteboardItem> { transient(result) } : userClipboard;
        EXPECT_EQ(desktop->pasteboard().items(), left);

        clock().advance(10min);
        EXPECT_EQ(field->text, c.textAfter);
        EXPECT_EQ(field->selection, c.selectionAfter);
        EXPECT_EQ(desktop->pasteboard().items(), left);
        EXPECT_EQ(chords(), c.chords);
        app->onChord = nullptr;
    }
}

// The user stops waiting while the check waits for an application that has
// fallen silent at its select-all (KDE's editor, keys only): nothing is
// written, and whatever the application then does with the keys it had been
// sent, once they land the field's caret is where the user left it and the
// pasteboard holds what the run left there, with no key of ours after the
// stop. An X11 application dates its copy by the key that asked for it, so a
// copy left behind by a later change of the pasteboard never lands; the
// select-all says itself when it lands. Once the application is gone, nothing
// more is watched for.
TEST_F(ReplacerTest, KeysTakenAfterTheUserStoppedWaitingAreUndoneWhateverComesOfThem)
{
    const QString captured = QStringLiteral("我明天不能来");
    using Chords = QList<os::Chord>;
    struct Case {
        const char* name;
        // The user stops waiting as the application takes the check's
        // select-all, else 10 s into the silence.
        bool stopAtTheSelectAll;
        // Copies dated when they are made (as Qt dates them).
        bool copyDatedWhenMade;
        // What happens 20 s into the silence, with the run over.
        std::function<void()> meanwhile;
        Chords chords;
        QList<os::PasteboardItem> pasteboardAfter;
        os::TextRange selectionAfter;
    };
    const auto usersOwn = QList<os::PasteboardItem> { item({ { QStringLiteral("text/plain"), "mine" } }) };
    const Case cases[] = {
        { "stopped between the check's select-all and its copy: only the select-all goes, and the caret comes back "
          "once it lands",
            true, false, {}, { os::Chord::selectAll }, userClipboard, { 2, 0 } },
        { "the user copies text of their own meanwhile: it stays, and the caret comes back once the select-all lands",
            false, false, [&] { desktop->pasteboard().externalWrite(usersOwn); },
            { os::Chord::selectAll, os::Chord::copy }, usersOwn, { 2, 0 } },
        { "the same with a copy dated when it is made: it lands, and the user's text comes back after it", false, true,
            [&] { desktop->pasteboard().externalWrite(usersOwn); }, { os::Chord::selectAll, os::Chord::copy }, usersOwn,
            { 2, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field = desktop->focusTextField(app, captured);
        field->selection = { 2, 0 };
        field->settable[AXAttribute::value] = os::Settability::editableByKeys;
        field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        field->datesCopiesByTheirKey = !c.copyDatedWhenMade;
        auto stop = std::make_shared<CancelSource>();
        app->onChord = [this, f = field, stop, atSelectAll = c.stopAtTheSelectAll](os::Chord chord) {
            if (!f->silentUntil) {
                f->silentUntil = clock().now() + 40s;
            }
            if (atSelectAll && chord == os::Chord::selectAll) {
                stop->cancel();
            }
            f->handleChord(chord);
        };
        if (!c.stopAtTheSelectAll) {
            clock().after(10s, [stop] { stop->cancel(); });
        }
        desktop->simKeys().posted.clear();
        desktop->pasteboard().externalWrite(userClipboard);
        auto task = Replacer().replaceField(captured, result, profile(ReadStrategy::ax, WriteStrategy::axPreferred),
            500, stop->token(), { field, os::TextRange { 2, 0 } });
        const auto outcome = finish(task);
        EXPECT_EQ(outcome.path, Path::failed);
        EXPECT_EQ(outcome.message, Replacer::stoppedUnwrittenMessage());
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
        if (c.meanwhile) {
            clock().advance(field->silentUntil.value() - 20s - clock().now());
            c.meanwhile();
        }

        clock().advance(10min);
        EXPECT_EQ(field->text, captured);
        EXPECT_EQ(field->selection, c.selectionAfter);
        EXPECT_EQ(desktop->pasteboard().items(), c.pasteboardAfter);
        EXPECT_EQ(chords(), c.chords);
        app->onChord = nullptr;
    }
}

// An application that falls silent at the check and is then closed will never
// take the keys it was sent: the watch for them ends with it, and it costs
// nothing while it waits (nothing runs on the clock).
TEST_F(ReplacerTest, TheWatchForKeysLeftBehindEndsWithTheApplicationAndWaitsWithoutLooking)
{
    const QString captured = QStringLiteral("我明天不能来");
    field = desktop->focusTextField(app, captured);
    field->selection = { 2, 0 };
    field->settable[AXAttribute::value] = os::Settability::editableByKeys;
    field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
    app->onChord = [this, f = field](os::Chord chord) {
        if (!f->silentUntil) {
            f->silentUntil = clock().now() + 1h;
        }
        f->handleChord(chord);
    };
    const auto outcome = replaceField(captured, 10s);
    EXPECT_EQ(outcome.message, Replacer::stoppedUnwrittenMessage());
    EXPECT_EQ(desktop->simAccessibility().selectionObserverCount(), 1);
    EXPECT_EQ(desktop->simWorkspace().processEndObserverCount(), 1);

    // What the run itself left due (the last sleep of its wait) goes first.
    clock().advance(1s);
    const quint64 ranBefore = clock().ran();
    clock().advance(10min);
    EXPECT_EQ(clock().ran(), ranBefore) << "the watch looked while nothing had changed";

    desktop->quit(app);
    clock().advance(1s);
    EXPECT_EQ(desktop->simAccessibility().selectionObserverCount(), 0);
    EXPECT_EQ(desktop->simWorkspace().processEndObserverCount(), 0);
    EXPECT_EQ(desktop->pasteboard().changeObserverCount(), 0);
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    app->onChord = nullptr;
}

// The user's pasteboard is saved before anything is written to it, while the
// event loop goes on. An application that holds it and hands it over late
// holds the write up until then, and no key is sent before; one that never
// hands it over, or a run stopped while it is waited for, gets nothing
// written and no key: the field and the pasteboard stay as the user had
// them, and the note says so (a stop says nothing).
TEST_F(ReplacerTest, NoKeyIsSentUntilTheUsersClipboardIsSaved)
{
    const QString captured = QStringLiteral("我明天不能来");
    using Chords = QList<os::Chord>;
    const Chords& keyRoute = wholeFieldKeys;
    enum class Road { selection, wholeField, wholeFieldAfterAnUnseenWrite };
    struct Case {
        const char* name;
        Road road;
        Duration handsOverIn;
        std::optional<Duration> stoppedAfter;
        Path path;
        std::optional<QString> message;
    };
    const Case cases[] = {
        { "a selection, handed over after 3 s", Road::selection, 3s, std::nullopt, Path::paste, std::nullopt },
        { "a selection, never handed over", Road::selection, 10min, std::nullopt, Path::failed,
            Replacer::clipboardUnansweredMessage() },
        { "a selection, the run stopped while it is waited for", Road::selection, 10min, 1s, Path::failed,
            std::nullopt },
        { "a whole field, handed over after 3 s", Road::wholeField, 3s, std::nullopt, Path::paste, std::nullopt },
        { "a whole field, never handed over", Road::wholeField, 10min, std::nullopt, Path::failed,
            Replacer::clipboardUnansweredMessage() },
        { "a whole field, the run stopped while it is waited for", Road::wholeField, 10min, 1s, Path::failed,
            std::nullopt },
        { "a whole field after a write through accessibility not seen, never handed over",
            Road::wholeFieldAfterAnUnseenWrite, 10min, std::nullopt, Path::unchecked,
            Replacer::clipboardUnansweredUncheckedMessage() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& pasteboard = desktop->pasteboard();
        pasteboard.itemsHandOverTime.reset();
        if (c.road == Road::wholeFieldAfterAnUnseenWrite) {
            field = std::make_shared<LateField>(*desktop, 500, captured);
            app->focused = field;
        } else {
            field = desktop->focusTextField(app, captured);
        }
        if (c.road == Road::wholeField) {
            field->settable[AXAttribute::value] = os::Settability::editableByKeys;
            field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        }
        const os::TextRange selection = c.road == Road::selection ? os::TextRange { 0, 6 } : os::TextRange { 2, 0 };
        field->selection = selection;
        desktop->simKeys().posted.clear();
        pasteboard.externalWrite(userClipboard);
        pasteboard.itemsHandOverTime = c.handsOverIn;
        const int writes = pasteboard.writeCount;

        // The keys sent by the moment just before the pasteboard is handed
        // over.
        std::optional<qsizetype> sentBeforeHandOver;
        Timer looking = clock().after(c.handsOverIn - 1ms, [&] { sentBeforeHandOver = chords().size(); });
        auto stop = std::make_shared<CancelSource>();
        if (c.stoppedAfter) {
            clock().after(*c.stoppedAfter, [stop] { stop->cancel(); });
        }
        auto task = c.road == Road::selection
            ? Replacer().replace(
                captured, result, profile(ReadStrategy::ax, WriteStrategy::pasteOnly), 500, stop->token())
            : Replacer().replaceField(
                captured, result, profile(ReadStrategy::ax, WriteStrategy::axPreferred), 500, stop->token());
        const auto outcome = finish(task);
        looking.cancel();

        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(pasteboard.items(), userClipboard);
        if (c.path == Path::paste) {
            EXPECT_EQ(sentBeforeHandOver, 0);
            EXPECT_EQ(field->text, result);
            EXPECT_EQ(chords(), c.road == Road::selection ? Chords { os::Chord::paste } : keyRoute);
            continue;
        }
        EXPECT_TRUE(chords().isEmpty());
        EXPECT_EQ(pasteboard.writeCount, writes);
        // The write through accessibility was sent before the pasteboard was
        // needed, and landed unseen; nothing else touched the field.
        EXPECT_EQ(field->text, c.road == Road::wholeFieldAfterAnUnseenWrite ? result : captured);
        if (c.road != Road::wholeFieldAfterAnUnseenWrite) {
            EXPECT_EQ(field->selection, selection);
        }
        // Nothing comes of the run later either.
        clock().advance(15min);
        EXPECT_TRUE(chords().isEmpty());
        EXPECT_EQ(pasteboard.items(), userClipboard);
    }
    desktop->pasteboard().itemsHandOverTime.reset();
}

TEST(ReplacerPathTest, RawValuesRoundTrip)
{
    const std::pair<Path, const char*> cases[] = { { Path::ax, "ax" }, { Path::paste, "paste" },
        { Path::copyOnly, "copyOnly" }, { Path::failed, "failed" }, { Path::unchecked, "unchecked" } };
    for (const auto& [path, raw] : cases) {
        EXPECT_EQ(Replacer::rawValue(path), QLatin1String(raw));
        EXPECT_EQ(Replacer::pathFromRawValue(QLatin1String(raw)), path);
    }
    EXPECT_EQ(Replacer::pathFromRawValue(QStringLiteral("Paste")), std::nullopt);
    EXPECT_EQ(Replacer::pathFromRawValue(QString()), std::nullopt);
    EXPECT_FALSE((Replacer::Outcome { Path::failed, 0, std::nullopt }.succeeded()));
    EXPECT_FALSE((Replacer::Outcome { Path::unchecked, 0, std::nullopt }.succeeded()));
    EXPECT_TRUE((Replacer::Outcome { Path::copyOnly, 0, std::nullopt }.succeeded()));
    EXPECT_EQ(Replacer().pasteSettleDelay, 400ms);
}

} // namespace
