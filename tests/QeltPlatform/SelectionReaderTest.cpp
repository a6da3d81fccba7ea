#include "QeltPlatform/desktop/SelectionReader.h"

#include "QeltPlatform/desktop/LanguageDetector.h"
#include "QeltPlatform/desktop/LateCopy.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/desktop/TextCapture.h"
#include "QeltPlatform/os/KeyCodes.h"
#include "QeltPlatform/os/AXNames.h"

#include "SimFixture.h"
#include "common/TestEnvironment.h"

using namespace qelt;
using namespace std::chrono_literals;
using Path = SelectionReader::Path;

namespace
{

// An element whose selection only shows once the application's enhanced
// accessibility switch is on, as some applications build their tree on demand.
class EnhancedOnlyElement final : public os::sim::SimElement
{
public:
    EnhancedOnlyElement(qint32 ownerPid, os::sim::SimElementPtr app)
        : SimElement(ownerPid)
        , m_app(std::move(app))
    {
    }
    std::optional<os::AXValue> value(const QString& attribute) const override
    {
        const auto on = m_app->value(QStringLiteral("AXEnhancedUserInterface"));
        if (!on || !std::get<bool>(*on)) {
            return std::nullopt;
        }
        if (attribute == QLatin1String("AXRole")) {
            return QStringLiteral("AXTextArea");
        }
        if (attribute == QLatin1String("AXSelectedText")) {
            return QStringLiteral("hidden until asked");
        }
        return std::nullopt;
    }

private:
    os::sim::SimElementPtr m_app;
};

class SelectionReaderTest : public test::SimDesktopTest
{
protected:
    void SetUp() override
    {
        desktop->setFrontmost(app);
        desktop->pasteboard().externalWrite(userClipboard);
        writesBefore = desktop->pasteboard().writeCount;
    }

    SelectionReader::Outcome read(ReadStrategy strategy = ReadStrategy::ax, std::optional<qint32> pid = 321,
        std::optional<QRectF> rect = std::nullopt, CancelToken token = {},
        std::optional<TimePoint> gestureBegan = std::nullopt, bool enhancedApplied = false)
    {
        AppProfile profile = AppProfile::defaultProfile(QStringLiteral("org.example.editor"));
        profile.readStrategy = strategy;
        profile.enhancedAXApplied = enhancedApplied;
        auto task = reader.read(profile, pid, rect, token, gestureBegan);
        return finish(task);
    }

    // The application answers a copy by putting this text on the pasteboard.
    void copiesOnRequest(const QString& text, Duration latency = 5ms)
    {
        app->onChord = [this, text, latency](os::Chord chord) {
            if (chord == os::Chord::copy) {
                desktop->simClock().after(latency, [this, text] {
                    desktop->pasteboard().externalWrite(
                        { item({ { QStringLiteral("text/plain"), text.toUtf8() } }) }, std::nullopt, 321);
                });
            }
        };
    }

    // A copy made by the process `by`: the application's (321) or another's.
    void copyBy(qint32 by, const QString& text)
    {
        desktop->pasteboard().externalWrite(
            { item({ { QStringLiteral("text/plain"), text.toUtf8() } }) }, std::nullopt, by);
    }

    QList<os::Chord> postedChords() const
    {
        QList<os::Chord> result;
        for (const auto& posted : desktop->simKeys().posted) {
            result.append(posted.chord);
        }
        return result;
    }

    bool pasteboardUntouched() const
    {
        return desktop->pasteboard().items() == userClipboard && desktop->pasteboard().writeCount == writesBefore;
    }

    SelectionReader reader;
    os::sim::SimAppPtr app = desktop->addApp(QStringLiteral("org.example.editor"), QStringLiteral("Editor"), 321);
    const QList<os::PasteboardItem> userClipboard {
        item({ { QStringLiteral("text/plain"), QByteArrayLiteral("user's text") },
            { QStringLiteral("text/html"), QByteArrayLiteral("<p>user's text</p>") } }),
    };
    int writesBefore = 0;
};

TEST_F(SelectionReaderTest, BlockedApplicationsAreNotTouchedAtAll)
{
    desktop->focusTextField(app, QStringLiteral("secret plans"))->select(0, 6);
    desktop->simAccessibility().queries = 0;
    const auto outcome = read(ReadStrategy::blocked);
    EXPECT_EQ(outcome, (SelectionReader::Outcome { std::nullopt, Path::none, 0, false, std::nullopt }));
    EXPECT_EQ(desktop->simAccessibility().queries, 0);
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
    EXPECT_TRUE(pasteboardUntouched());
}

// Text is editable where it takes typing, whatever its role (a word
// processor's paragraph as much as a text area); the role says whether it
// takes formatting.
TEST_F(SelectionReaderTest, AccessibilityTraitsFollowWhetherTheTextTakesTypingAndItsRole)
{
    struct Case {
        const char* name;
        QString role;
        os::Settability settable;
        bool editable;
        bool formatting;
    };
    const Case cases[] = {
        { "text area, settable", QStringLiteral("AXTextArea"), os::Settability::settable, true, true },
        { "search field, settable", QStringLiteral("AXSearchField"), os::Settability::settable, true, false },
        { "text field, not settable", QStringLiteral("AXTextField"), os::Settability::readOnly, false, false },
        { "text area, not settable", QStringLiteral("AXTextArea"), os::Settability::readOnly, false, true },
        { "a document's paragraph, settable", QStringLiteral("AXParagraph"), os::Settability::settable, true, false },
        { "a document's paragraph that only keys reach", QStringLiteral("AXParagraph"), os::Settability::editableByKeys,
            true, false },
        { "static text, not settable", QStringLiteral("AXStaticText"), os::Settability::readOnly, false, false },
        // A busy application that did not say in time: its role tells.
        { "text area, settability not answered", QStringLiteral("AXTextArea"), os::Settability::unknown, true, true },
        { "static text, settability not answered", QStringLiteral("AXStaticText"), os::Settability::unknown, false,
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = desktop->focusTextField(app, QStringLiteral("Bonjour, this is the draft"), c.role);
        field->settable[QStringLiteral("AXSelectedText")] = c.settable;
        field->select(9, 4);
        const auto outcome = read();
        ASSERT_TRUE(outcome.selection);
        EXPECT_EQ(outcome.path, Path::ax);
        EXPECT_EQ(outcome.elapsedMs, 0);
        EXPECT_EQ(*outcome.selection,
            SelectionInfo(QStringLiteral("this"), SelectionLanguage::en, c.editable, c.editable, c.formatting));
    }
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
}

TEST_F(SelectionReaderTest, EmptySelectedTextFallsBackToTheStringOfTheRange)
{
    auto element = desktop->focusElement(app);
    element->attributes[QStringLiteral("AXRole")] = QStringLiteral("AXTextArea");
    element->attributes[QStringLiteral("AXSelectedText")] = QString();
    element->attributes[QStringLiteral("AXSelectedTextRange")] = os::TextRange { 4, 3 };
    element->parameterized = [](const QString& attribute, const os::AXValue& parameter) -> std::optional<os::AXValue> {
        if (attribute == QLatin1String("AXStringForRange") && std::get<os::TextRange>(parameter).location == 4) {
            return QStringLiteral("fox");
        }
        return std::nullopt;
    };
    const auto outcome = read();
    ASSERT_TRUE(outcome.selection);
    EXPECT_EQ(outcome.path, Path::axRange);
    EXPECT_EQ(outcome.selection->text, QStringLiteral("fox"));
    EXPECT_TRUE(outcome.selection->supportsFormatting);
}

// A selection read through accessibility goes on as the field holds it:
// without the U+FEFF Firefox gives after an emoji, nor the U+FFFC that stands
// for an embedded object, by either way it is read; the joiner inside an
// emoji sequence stays. The selection the application published compares
// with it in that form.
TEST_F(SelectionReaderTest, ASelectionReadThroughAccessibilityGoesOnWithoutTheMarksAccessibilityAdds)
{
    struct Case {
        const char* name;
        QString read;
        QString expected;
        // Read as the string of the selected range (the selected text is empty).
        bool byRange = false;
        // The selection the application published during the gesture.
        std::optional<QString> published = std::nullopt;
    };
    const Case cases[] = {
        { "U+FEFF after an emoji", QStringLiteral("Send it by Friday 🌍\uFEFF please"),
            QStringLiteral("Send it by Friday 🌍 please") },
        { "U+FEFF after each emoji of the string of the range", QStringLiteral("🌍\uFEFF🎉\uFEFF 发布了"),
            QStringLiteral("🌍🎉 发布了"), true },
        { "U+FFFC for an embedded object", QStringLiteral("请看附件\uFFFC里的表格"),
            QStringLiteral("请看附件里的表格") },
        { "a joined emoji keeps its joiner", QStringLiteral("今天写代码 👩\u200D💻\uFEFF 到很晚"),
            QStringLiteral("今天写代码 👩\u200D💻 到很晚") },
        { "the published selection, without the mark, agrees", QStringLiteral("Ship it 🚀\uFEFF today"),
            QStringLiteral("Ship it 🚀 today"), false, QStringLiteral("Ship it 🚀 today") },
        // The field's own no-break space stays; an application may publish
        // it as a space.
        { "the published selection, a space where the field holds U+00A0, agrees",
            QStringLiteral("Ship it by\u00A0Friday"), QStringLiteral("Ship it by\u00A0Friday"), false,
            QStringLiteral("Ship it by Friday") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto element = desktop->focusElement(app);
        element->attributes[AXAttribute::role] = AXRole::textArea;
        element->attributes[AXAttribute::selectedText] = c.byRange ? QString() : c.read;
        element->attributes[AXAttribute::selectedTextRange] = os::TextRange { 3, c.read.size() };
        element->parameterized
            = [read = c.read](const QString& attribute, const os::AXValue& parameter) -> std::optional<os::AXValue> {
            if (attribute == AXParameterizedAttribute::stringForRange
                && std::get<os::TextRange>(parameter) == os::TextRange { 3, read.size() }) {
                return read;
            }
            return std::nullopt;
        };
        const TimePoint gestureBegan = desktop->clock().now();
        auto& primary = desktop->primary();
        if (c.published) {
            primary.select(321, *c.published);
            primary.changedAt = gestureBegan;
        }
        clock().advance(150ms);

        const auto outcome = read(ReadStrategy::ax, 321, std::nullopt, {}, gestureBegan);
        ASSERT_TRUE(outcome.selection);
        EXPECT_EQ(outcome.selection->text.toStdString(), c.expected.toStdString());
        EXPECT_EQ(outcome.path, c.byRange ? Path::axRange : Path::ax);
        EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
        primary.ownerPid = 0;
        primary.text.reset();
        primary.changedAt.reset();
    }
}

// A web editor that holds a block a line gives each block as an object in its
// own text, and shows its selection as that object: the selection is read
// from the block that holds it, with the block's own text, and is editable
// where the block takes typing (Chromium's takes it by keys only).
TEST_F(SelectionReaderTest, ASelectionInABlockOfAWebEditorIsReadFromTheBlock)
{
    auto block = std::make_shared<os::sim::SimTextField>(
        *desktop, 321, QStringLiteral("Please send the report by Friday."), QStringLiteral("AXGroup"));
    block->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
    block->select(7, 15);
    auto editor = desktop->focusTextField(app, QStringLiteral("\uFFFC\uFFFC\uFFFC"), QStringLiteral("AXGroup"));
    editor->select(1, 1);
    editor->attributes[AXAttribute::selectionHolder] = os::AXValue(os::ElementRef(block));

    const auto outcome = read();
    ASSERT_TRUE(outcome.selection);
    EXPECT_EQ(outcome.path, Path::ax);
    EXPECT_EQ(
        *outcome.selection, SelectionInfo(QStringLiteral("send the report"), SelectionLanguage::en, true, true, false));
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
    EXPECT_TRUE(pasteboardUntouched());
}

// A busy browser shows the selection in the block that holds it only a moment
// after it published the selection: the published selection is read, and is
// editable where the block that holds it, once it shows, takes typing.
TEST_F(SelectionReaderTest, ASelectionPublishedBeforeItsBlockShowsItIsEditableWhereTheBlockTakesTyping)
{
    // Shows the block that holds its selection from the third question on:
    // after the two reads through accessibility.
    struct ShowsItsBlockLate : os::sim::SimTextField {
        using SimTextField::SimTextField;
        std::optional<os::AXValue> value(const QString& attribute) const override
        {
            if (attribute == AXAttribute::selectionHolder) {
                return ++asked > 2 ? std::optional(os::AXValue(block)) : std::nullopt;
            }
            return SimTextField::value(attribute);
        }
        os::ElementRef block;
        mutable int asked = 0;
    };
    const QString line = QStringLiteral("Please send the report by Friday.");
    auto block = std::make_shared<os::sim::SimTextField>(*desktop, 321, line, QStringLiteral("AXGroup"));
    block->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
    block->select(0, line.size());
    auto editor = std::make_shared<ShowsItsBlockLate>(
        *desktop, 321, QStringLiteral("\uFFFC\uFFFC\uFFFC"), QStringLiteral("AXGroup"));
    editor->block = block;
    editor->select(1, 1);
    app->focused = editor;
    const TimePoint gestureBegan = desktop->clock().now();
    auto& primary = desktop->primary();
    primary.select(321, line);
    primary.changedAt = gestureBegan;

    const auto outcome = read(ReadStrategy::ax, 321, std::nullopt, {}, gestureBegan);
    ASSERT_TRUE(outcome.selection);
    EXPECT_EQ(outcome.path, Path::clipboard);
    EXPECT_EQ(outcome.selection->text, line);
    EXPECT_TRUE(outcome.selection->isEditable);
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
    EXPECT_TRUE(pasteboardUntouched());
}

// A selection read by copy (the published selection, or a typed copy) carries
// the marks accessibility adds as well: a picture in a browser's editable
// block copies as U+FFFC. They go as from a text read through accessibility;
// a joiner inside an emoji stays. A published selection that differs from the
// accessibility text only by them agrees with it.
TEST_F(SelectionReaderTest, ASelectionReadByCopyGoesOnWithoutTheMarksAccessibilityAdds)
{
    enum class Way { published, typedCopy, publishedBesideAccessibility };
    struct Case {
        const char* name;
        Way way;
        QString copied;
        QString expected;
        Path path;
    };
    const Case cases[] = {
        { "a picture in the published selection", Way::published, QStringLiteral("See the chart \uFFFC below"),
            QStringLiteral("See the chart  below"), Path::clipboard },
        { "a picture and a joined emoji in a typed copy", Way::typedCopy,
            QStringLiteral("\uFFFC今天写代码 👩\u200D💻\uFEFF"), QStringLiteral("今天写代码 👩\u200D💻"), Path::clipboard },
        { "nothing but a picture", Way::typedCopy, QStringLiteral("\uFFFC"), QString(), Path::none },
        { "a published picture beside the same accessibility text", Way::publishedBesideAccessibility,
            QStringLiteral("Ship it\uFFFC today"), QStringLiteral("Ship it today"), Path::ax },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto element = desktop->focusElement(app);
        element->attributes[AXAttribute::role] = AXRole::textArea;
        element->attributes[AXAttribute::selectedText]
            = c.way == Way::publishedBesideAccessibility ? c.expected : QString();
        desktop->simKeys().posted.clear();
        app->onChord = {};
        const TimePoint gestureBegan = desktop->clock().now();
        auto& primary = desktop->primary();
        if (c.way == Way::typedCopy) {
            copiesOnRequest(c.copied);
        } else {
            primary.select(321, c.copied);
            primary.changedAt = gestureBegan;
        }
        clock().advance(150ms);

        const auto outcome = read(ReadStrategy::ax, 321, std::nullopt, {}, gestureBegan);
        EXPECT_EQ(outcome.selection ? outcome.selection->text.toStdString() : std::string(), c.expected.toStdString());
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
        primary.ownerPid = 0;
        primary.text.reset();
        primary.changedAt.reset();
    }
}

TEST_F(SelectionReaderTest, EnhancedAccessibilityIsSwitchedOnOnceAndGivenATenthOfASecond)
{
    auto element = std::make_shared<EnhancedOnlyElement>(321, app->element);
    app->focused = element;
    app->element->settable[QStringLiteral("AXEnhancedUserInterface")] = os::Settability::settable;
    app->element->settable[QStringLiteral("AXManualAccessibility")] = os::Settability::settable;

    const auto outcome = read(ReadStrategy::axEnhanced);
    ASSERT_TRUE(outcome.selection);
    EXPECT_EQ(outcome.selection->text, QStringLiteral("hidden until asked"));
    EXPECT_EQ(outcome.path, Path::axEnhanced);
    EXPECT_TRUE(outcome.didApplyEnhancedAX);
    EXPECT_EQ(outcome.elapsedMs, 100);
    EXPECT_EQ(app->element->setLog,
        (QStringList { QStringLiteral("AXEnhancedUserInterface"), QStringLiteral("AXManualAccessibility") }));
}

TEST_F(SelectionReaderTest, EnhancedSwitchIsSkippedWhenAppliedBeforeOrRefused)
{
    struct Case {
        const char* name;
        bool alreadyApplied;
        bool accepts;
        QStringList expectedSets;
    };
    const Case cases[] = {
        { "already applied", true, true, {} },
        { "the application refuses both switches", false, false,
            { QStringLiteral("AXEnhancedUserInterface"), QStringLiteral("AXManualAccessibility") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->element->setLog.clear();
        app->element->attributes.clear();
        app->element->acceptsSet[QStringLiteral("AXEnhancedUserInterface")] = c.accepts;
        app->element->acceptsSet[QStringLiteral("AXManualAccessibility")] = c.accepts;
        app->focused = nullptr;
        copiesOnRequest(QStringLiteral("copied instead"));
        const auto sleepsBefore = clock().requestedSleeps().size();

        const auto outcome = read(ReadStrategy::axEnhanced, 321, std::nullopt, {}, std::nullopt, c.alreadyApplied);
        EXPECT_EQ(outcome.path, Path::clipboard);
        EXPECT_FALSE(outcome.didApplyEnhancedAX);
        EXPECT_EQ(app->element->setLog, c.expectedSets);
        // No 0.1 s pause: the first sleep is the 60 ms settle delay.
        ASSERT_GT(clock().requestedSleeps().size(), sleepsBefore);
        EXPECT_EQ(clock().requestedSleeps()[sleepsBefore], Duration(60ms));
    }
}

TEST_F(SelectionReaderTest, ASlowApplicationIsReadAgainAfterTheSettleDelay)
{
    auto field = desktop->focusTextField(app, QStringLiteral("late selection"));
    clock().after(30ms, [field] { field->select(0, 4); });
    const auto outcome = read();
    ASSERT_TRUE(outcome.selection);
    EXPECT_EQ(outcome.selection->text, QStringLiteral("late"));
    EXPECT_EQ(outcome.path, Path::ax);
    EXPECT_EQ(outcome.elapsedMs, 60);
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
}

TEST_F(SelectionReaderTest, SyntheticCopyReadsThePasteboardAndPutsTheUsersBack)
{
    desktop->setMenuBar(app, { { QStringLiteral("Edit"), { { QStringLiteral("Paste"), false } } } });
    copiesOnRequest(QStringLiteral("我明天不能来"));
    const auto outcome = read(ReadStrategy::clipboard);
    ASSERT_TRUE(outcome.selection);
    EXPECT_EQ(outcome.path, Path::clipboard);
    EXPECT_EQ(
        *outcome.selection, SelectionInfo(QStringLiteral("我明天不能来"), SelectionLanguage::zh, false, false, false));
    EXPECT_EQ(postedChords(), QList<os::Chord> { os::Chord::copy });
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    // 60 ms settle, then the change is seen at the first 15 ms poll after the copy landed.
    EXPECT_EQ(outcome.elapsedMs, 75);

    desktop->setMenuBar(app, { { QStringLiteral("Edit"), { { QStringLiteral("Paste"), true } } } });
    EXPECT_TRUE(read(ReadStrategy::clipboard, 321).selection->canPaste);
    // Without a process our copy could not be told from another program's:
    // none is typed.
    desktop->simKeys().posted.clear();
    EXPECT_FALSE(read(ReadStrategy::clipboard, std::nullopt).selection);
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
}

// The focus is announced on a frame without text (a word processor's
// document, KDE's editor), so a copy reads the selection: the element of the
// application that holds the copied text says whether it can be edited. How
// long a busy application takes to answer never makes it read-only: where the
// search for that element, or the element, did not answer in time, whether
// the application can paste decides.
TEST_F(SelectionReaderTest, ACopiedSelectionIsEditableWhereTheTextHoldingItTakesTyping)
{
    const QString copied = QStringLiteral("Please send the report by Friday.");
    struct Case {
        const char* name;
        std::optional<os::Settability> holder; // absent: no element holds the text
        std::optional<qint32> pid;
        bool editable;
        bool searchCutShort = false;
        bool pasteDisabled = false;
    };
    const Case cases[] = {
        { "held by a paragraph whose text can be set", os::Settability::settable, 321, true },
        { "held by text that only keys reach", os::Settability::editableByKeys, 321, true },
        { "held by a read-only view", os::Settability::readOnly, 321, false },
        { "held by nothing the application names", std::nullopt, 321, false },
        { "the search for its text not answered in time", std::nullopt, 321, true, true },
        { "the same where the application cannot paste", std::nullopt, 321, false, true, true },
        { "held by text that did not answer in time", os::Settability::unknown, 321, true },
        { "the same where the application cannot paste", os::Settability::unknown, 321, false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->focusElement(app);
        desktop->simAccessibility().cutsLookupsShort = c.searchCutShort;
        if (c.pasteDisabled) {
            desktop->setMenuBar(app, { { QStringLiteral("Edit"), { { QStringLiteral("Paste"), false } } } });
        } else {
            desktop->setMenuBar(app, {});
        }
        auto paragraph = std::make_shared<os::sim::SimElement>(321);
        if (c.holder) {
            paragraph->settable[AXAttribute::selectedText] = *c.holder;
        }
        QStringList asked;
        app->element->parameterized
            = [&](const QString& attribute, const os::AXValue& parameter) -> std::optional<os::AXValue> {
            if (attribute != AXParameterizedAttribute::focusedElementForSelectedText) {
                return std::nullopt;
            }
            asked << std::get<QString>(parameter);
            return c.holder ? std::optional(os::AXValue(os::ElementRef(paragraph))) : std::nullopt;
        };
        copiesOnRequest(copied);
        const auto outcome = read(ReadStrategy::ax, c.pid);
        ASSERT_TRUE(outcome.selection);
        EXPECT_EQ(outcome.path, Path::clipboard);
        EXPECT_EQ(outcome.selection->text, copied);
        EXPECT_EQ(outcome.selection->isEditable, c.editable);
        EXPECT_EQ(asked, c.pid ? QStringList { copied } : QStringList());
    }
}

// Chromium's text area shows nothing selected once a selection ends after an
// emoji, so a copy reads the selection and no element holds it as its own:
// the focused field whose text holds the copied text once tells where the
// selection stands, and takes the rewrite where it takes typing. Where its
// text holds it nowhere, or more than once, no one can tell where the
// selection is, and only the answer is shown.
TEST_F(SelectionReaderTest, ACopiedSelectionNoElementShowsIsEditableWhereItsFieldHoldsItOnce)
{
    const QString copied = QStringLiteral("Please send the report by Friday. 🙂");
    const QString around = QStringLiteral("The first line.\n%1\nThe last line.");
    struct Case {
        const char* name;
        QString text;
        bool editable;
        bool takesTyping = true;
        std::function<QString(const QString&)> accessibleText = nullptr;
    };
    const Case cases[] = {
        { "held once by a field that takes typing", around.arg(copied), true },
        { "held once, with U+FEFF after the emoji as accessibility gives it", around.arg(copied), true, true,
            [](const QString& text) {
                return QString(text).replace(QStringLiteral("🙂"), QStringLiteral("🙂\uFEFF"));
            } },
        { "held once by a read-only field", around.arg(copied), false, false },
        { "held twice", around.arg(copied + QLatin1Char('\n') + copied), false },
        { "held nowhere", around.arg(QStringLiteral("Please send the report by Monday. 🙂")), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto field = desktop->focusTextField(app, c.text);
        field->editable = c.takesTyping;
        field->accessibleText = c.accessibleText;
        // Accessibility cannot place the selection.
        field->placesItsSelection = false;
        field->select(0, 0);
        copiesOnRequest(copied);
        const auto outcome = read(ReadStrategy::ax, 321);
        ASSERT_TRUE(outcome.selection);
        EXPECT_EQ(outcome.path, Path::clipboard);
        EXPECT_EQ(outcome.selection->text, copied);
        EXPECT_EQ(outcome.selection->isEditable, c.editable);
    }
}

// A word processor's paragraph shows its own part of a selection over several,
// and its document only the paragraphs on screen. Where the paragraphs, read
// as one, show more selected than the focused paragraph (a drag held below
// the window while the document scrolled, whose first paragraphs are off
// screen), or the focused paragraph holds the caret alone at the selection's
// end (a drag to the start of the paragraph after the last one), the
// selection is read by copy, whole, and is editable where the paragraphs
// show it or the part of it on screen; never read as the one paragraph. A
// selection inside one paragraph is read through accessibility as before.
TEST_F(SelectionReaderTest, ASelectionOverParagraphsIsReadWholeByCopy)
{
    QStringList paragraphs;
    for (int i = 0; i < 60; ++i) {
        paragraphs << QStringLiteral("Paragraph number %1 is here.").arg(i);
    }
    // The paragraphs on screen: the 50th to the last.
    const QStringList onScreen = paragraphs.mid(50);
    const QString shown = onScreen.join(QLatin1Char('\n'));
    const auto offset = [&](int paragraph) { return qint64(shown.indexOf(paragraphs.at(paragraph))); };
    const QString held = paragraphs.mid(2, 57).join(QLatin1Char('\n')) + QStringLiteral("\nParagraph");
    const QString toTheNextStart = paragraphs.at(52) + QLatin1Char('\n') + paragraphs.at(53) + QLatin1Char('\n');
    struct Case {
        const char* name;
        int focused;
        os::TextRange focusedSelection;
        os::TextRange shownSelection;
        QString copied;
        Path path;
        QString text;
        bool editable;
    };
    const Case cases[] = {
        { "a drag held below the window, over paragraphs off screen", 59, { 0, 9 }, { 0, offset(59) + 9 }, held,
            Path::clipboard, held, true },
        { "a drag to the start of the paragraph after the last one", 54, { 0, 0 },
            { offset(52), qint64(toTheNextStart.size()) }, toTheNextStart, Path::clipboard, toTheNextStart, true },
        { "a drag inside one paragraph", 53, { 10, 6 }, { offset(53) + 10, 6 }, paragraphs.at(53).mid(10, 6), Path::ax,
            paragraphs.at(53).mid(10, 6), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->simKeys().posted.clear();
        auto document = std::make_shared<os::sim::SimTextField>(*desktop, 321, shown);
        document->select(c.shownSelection.location, c.shownSelection.length);
        const auto paragraph = desktop->focusTextField(app, paragraphs.at(c.focused));
        paragraph->select(c.focusedSelection.location, c.focusedSelection.length);
        paragraph->attributes[AXAttribute::paragraphsAround] = os::AXValue(os::ElementRef(document));
        copiesOnRequest(c.copied);
        const auto outcome = read(ReadStrategy::ax, 321);
        ASSERT_TRUE(outcome.selection);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.selection->text.toStdString(), c.text.toStdString());
        EXPECT_EQ(outcome.selection->isEditable, c.editable);
        EXPECT_EQ(
            postedChords(), c.path == Path::clipboard ? QList<os::Chord> { os::Chord::copy } : QList<os::Chord> {});
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    }
}

TEST_F(SelectionReaderTest, NothingReadableEndsAfterAboutHalfASecondWithThePasteboardUntouched)
{
    app->onChord = [](os::Chord) {};
    const auto outcome = read(ReadStrategy::ax);
    EXPECT_EQ(outcome.path, Path::none);
    EXPECT_FALSE(outcome.selection);
    EXPECT_TRUE(outcome.isEmpty());
    EXPECT_GE(outcome.elapsedMs, 460);
    EXPECT_LT(outcome.elapsedMs, 480);
    EXPECT_TRUE(pasteboardUntouched());
}

// The application is stopped or busy when the copy is typed, and answers it
// only after the read has stopped waiting: the read shows nothing, and when
// the copy lands, whenever that is, the user's clipboard goes back. A copy of
// the user's own that comes first (from another application) is what the
// clipboard holds at the end. A copy the application makes after a key of
// the user's is the user's own, and stays.
TEST_F(SelectionReaderTest, ACopyTheApplicationAnswersLateGivesTheUsersClipboardBack)
{
    const QList<os::PasteboardItem> usersNewCopy {
        item({ { QStringLiteral("text/plain"), QByteArrayLiteral("copied meanwhile") } }),
    };
    const QString selected = QStringLiteral("the selected line");
    struct Case {
        const char* name;
        // The user copies in another application while ours is silent.
        bool userCopiesMeanwhile;
        // The application handles the key without copying; a copy of its own
        // comes later.
        bool copiesNothing;
    };
    const Case cases[] = {
        { "the copy lands late", false, false },
        { "the user copies elsewhere first", true, false },
        { "the key makes no copy, the user copies in the application later", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->pasteboard().externalWrite(userClipboard, std::nullopt, 99);
        auto& workspace = desktop->simWorkspace();
        workspace.silent.insert(321);
        bool copyAsked = false;
        app->onChord = [&copyAsked](os::Chord chord) { copyAsked = copyAsked || chord == os::Chord::copy; };
        const auto outcome = read(ReadStrategy::clipboard, 321);
        EXPECT_EQ(outcome.path, Path::none);
        EXPECT_FALSE(outcome.selection);
        ASSERT_TRUE(copyAsked);
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);

        clock().advance(3s);
        if (c.userCopiesMeanwhile) {
            copyBy(88, QStringLiteral("copied meanwhile"));
            clock().advance(500ms);
        }
        // The application goes on: it handles the key, then answers.
        if (!c.copiesNothing) {
            copyBy(321, selected);
        }
        workspace.letGo(321);
        clock().advance(LateCopy::settleBeforePuttingBack + 10ms);
        if (c.copiesNothing) {
            clock().advance(LateCopy::copyGrace + 1s);
            desktop->simInput().typeKey(os::KeyCodes::c);
            copyBy(321, QStringLiteral("the user's copy in the application"));
            clock().advance(LateCopy::settleBeforePuttingBack + 10ms);
            EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("the user's copy in the application"));
            clock().advance(LateCopy::readCopySpan);
            continue;
        }
        EXPECT_EQ(desktop->pasteboard().items(), c.userCopiesMeanwhile ? usersNewCopy : userClipboard);
        // Nothing is watched any more: a later copy of the application's
        // stays.
        clock().advance(LateCopy::copyGrace + 1s);
        copyBy(321, QStringLiteral("the user's copy in the application"));
        clock().advance(10ms);
        EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("the user's copy in the application"));
        EXPECT_EQ(workspace.inputHandledObserverCount(), 0);
    }
}

// Only the copy our key asked for is ours: one its application made, dated no
// earlier than the key and before any key or click of the user's since. What
// else reaches the clipboard, during the read's wait or long after it, is not
// the selection and stays: another program's copy, a copy of the user's own
// in the same application (which a stalled application hands over right
// after ours, dated by its key or, as some do, by its latest event), a copy
// made minutes later. Ours goes back however late it lands, dated by its key
// or by the moment a busy page made it.
TEST_F(SelectionReaderTest, OnlyTheCopyOurKeyAskedForIsTakenAndPutBack)
{
    const QString selected = QStringLiteral("the selected line");
    const QString others = QStringLiteral("another program's copy");
    const QString users = QStringLiteral("the user's own copy");
    enum class Dated {
        byOurKey,
        whenMade,
        byTheUsersKey,
    };
    struct Case {
        const char* name;
        // When the application makes the copy our key asked for, after the
        // key, and how it dates it; never where absent.
        std::optional<Duration> appCopiesAfter;
        Dated dated;
        // When another program copies, with no key of the user's.
        std::optional<Duration> otherCopiesAfter;
        // When the user presses Ctrl+C in the application, which copies
        // `users` right after ours (or at once, where it copies nothing for
        // our key).
        std::optional<Duration> userCopiesAfter;
        QString read;
        QString clipboardAtTheEnd;
    };
    const QString kept = QStringLiteral("user's text");
    const Case cases[] = {
        { "answered at once", 5ms, Dated::byOurKey, std::nullopt, std::nullopt, selected, kept },
        { "another program copies 50 ms after our key, the application never", std::nullopt, Dated::byOurKey, 50ms,
            std::nullopt, QString(), others },
        { "another program copies 50 ms after our key, a busy page 4 s after", 4s, Dated::whenMade, 50ms, std::nullopt,
            QString(), others },
        { "a busy page copies 4 s after our key", 4s, Dated::whenMade, std::nullopt, std::nullopt, QString(), kept },
        { "a stalled application copies 6 s after, dated by our key", 6s, Dated::byOurKey, std::nullopt, std::nullopt,
            QString(), kept },
        { "the user copies in the stalled application, dated by each key", 6s, Dated::byOurKey, std::nullopt, 3s,
            QString(), users },
        { "the user copies in the stalled application, dated by its latest event", 6s, Dated::byTheUsersKey,
            std::nullopt, 3s, QString(), users },
        { "no copy for our key, the user copies 3 s later", std::nullopt, Dated::byOurKey, std::nullopt, 3s, QString(),
            users },
        { "no copy for our key, the user copies 60 s later", std::nullopt, Dated::byOurKey, std::nullopt, 60s,
            QString(), users },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->pasteboard().externalWrite(userClipboard, std::nullopt, 99);
        clock().advance(1s);
        TimePoint keyAt {};
        TimePoint userKeyAt {};
        const auto copy = [this](const QString& text, TimePoint dated) {
            desktop->pasteboard().externalWrite(
                { item({ { QStringLiteral("text/plain"), text.toUtf8() } }) }, dated, 321);
        };
        app->onChord = [&](os::Chord chord) {
            if (chord != os::Chord::copy) {
                return;
            }
            keyAt = clock().now();
            if (c.otherCopiesAfter) {
                desktop->simClock().after(*c.otherCopiesAfter, [this, &others] { copyBy(88, others); });
            }
            if (c.userCopiesAfter) {
                desktop->simClock().after(*c.userCopiesAfter, [&] {
                    desktop->simInput().typeKey(os::KeyCodes::c);
                    userKeyAt = clock().now();
                    if (!c.appCopiesAfter) {
                        copy(users, userKeyAt);
                    }
                });
            }
            if (c.appCopiesAfter) {
                desktop->simClock().after(*c.appCopiesAfter, [&] {
                    const TimePoint made = clock().now();
                    copy(selected,
                        c.dated == Dated::byOurKey       ? keyAt
                            : c.dated == Dated::whenMade ? made
                                                         : (userKeyAt != TimePoint {} ? userKeyAt : keyAt));
                    // The user's own copy, taken by the application right
                    // after ours.
                    if (c.userCopiesAfter) {
                        desktop->simClock().after(5ms, [&] { copy(users, userKeyAt); });
                    }
                });
            }
        };
        const auto outcome = read(ReadStrategy::clipboard, 321);
        EXPECT_EQ(outcome.selection ? outcome.selection->text : QString(), c.read);
        clock().advance(70s);
        EXPECT_EQ(desktop->pasteboard().plainText(), c.clipboardAtTheEnd);
        clock().advance(LateCopy::readCopySpan);
    }
}

// A field that shows its caret and nothing selected has nothing to copy: no
// key is typed, though its application would copy the caret's whole line (as
// KDE's editors do). A field that cannot place its selection, or whose
// paragraphs read as one show one, is read by copy as before.
TEST_F(SelectionReaderTest, AFieldShowingOnlyItsCaretGetsNoCopyKey)
{
    const QString text = QStringLiteral("The first line.\nThe caret's line.\n");
    struct Case {
        const char* name;
        bool placesItsSelection;
        bool copies;
    };
    const Case cases[] = {
        { "the caret shown, nothing selected", true, false },
        { "a selection it cannot place", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->simKeys().posted.clear();
        const auto field = desktop->focusTextField(app, text);
        field->placesItsSelection = c.placesItsSelection;
        field->selection = { 20, 0 };
        copiesOnRequest(QStringLiteral("The caret's line.\n"));
        const auto outcome = read(ReadStrategy::ax, 321);
        EXPECT_EQ(postedChords(), c.copies ? QList<os::Chord> { os::Chord::copy } : QList<os::Chord> {});
        EXPECT_EQ(outcome.selection.has_value(), c.copies);
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    }
}

// While a copy typed for a read is awaited in an application that answers
// nothing (stopped), no key goes to it: neither a second read's copy nor the
// field rewrite's select-all, which would land with it and leave the whole
// field selected. Once it answers, the copy goes back and keys go to it again.
TEST_F(SelectionReaderTest, NoKeyFollowsACopyTheApplicationHasNotTaken)
{
    auto field = desktop->focusTextField(app, QStringLiteral("The whole document."));
    field->select(4, 5);
    const QString whole = field->text;
    field->silentUntil = clock().now() + 20s;
    desktop->simWorkspace().silent.insert(321);
    desktop->pasteboard().externalWrite(userClipboard, std::nullopt, 99);

    EXPECT_FALSE(read(ReadStrategy::clipboard, 321).selection);
    EXPECT_EQ(postedChords(), QList<os::Chord> { os::Chord::copy });
    EXPECT_FALSE(read(ReadStrategy::clipboard, 321).selection);
    auto capturing = TextCapture().captureAll();
    EXPECT_FALSE(finish(capturing).has_value());
    EXPECT_EQ(postedChords(), QList<os::Chord> { os::Chord::copy });

    clock().advance(20s);
    desktop->simWorkspace().letGo(321);
    clock().advance(LateCopy::settleBeforePuttingBack + 10ms);
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    EXPECT_EQ(field->selection, (os::TextRange { 4, 5 }));
    EXPECT_EQ(field->text, whole);
    capturing = TextCapture().captureAll();
    const auto captured = finish(capturing);
    ASSERT_TRUE(captured.has_value());
    EXPECT_EQ(captured->text, whole);
    EXPECT_EQ(postedChords(), (QList<os::Chord> { os::Chord::copy, os::Chord::selectAll, os::Chord::copy }));
}

// A late copy and a later run of ours. Landed before the run borrows the
// clipboard, it goes back first: the run neither takes it for its own copy
// nor gives it back as the user's. Landing while the run holds the
// clipboard, it is left to the run, which gives back the user's clipboard.
TEST_F(SelectionReaderTest, ALateCopyAndALaterRunOfOursLeaveTheUsersClipboard)
{
    auto& workspace = desktop->simWorkspace();
    const QString late = QStringLiteral("the first selection, copied late");
    struct Case {
        const char* name;
        bool landsBeforeTheRun;
    };
    for (const Case c : { Case { "landed before a second read", true }, Case { "landing during a write", false } }) {
        SCOPED_TRACE(c.name);
        desktop->pasteboard().externalWrite(userClipboard, std::nullopt, 99);
        workspace.silent.insert(321);
        app->onChord = [](os::Chord) {};
        EXPECT_EQ(read(ReadStrategy::clipboard, 321).path, Path::none);
        clock().advance(2s);
        if (c.landsBeforeTheRun) {
            // Landed, and the next run borrows the clipboard before anything
            // looked at it: it saves the user's clipboard, not the copy.
            copyBy(321, late);
            workspace.letGo(321);
            auto saving = PasteboardGuard::save(desktop->pasteboard());
            const std::optional<PasteboardGuard::Snapshot> saved = finish(saving);
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->items, userClipboard);
            EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
            // The next read goes on as usual.
            copiesOnRequest(QStringLiteral("the second selection"));
            const auto outcome = read(ReadStrategy::clipboard, 321);
            ASSERT_TRUE(outcome.selection);
            EXPECT_EQ(outcome.selection->text, QStringLiteral("the second selection"));
            EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
            continue;
        }
        // A write-back borrows the clipboard and puts its answer there.
        const PasteboardGuard::Snapshot saved = PasteboardGuard::snapshot(desktop->pasteboard());
        PasteboardGuard::writeTransient(QStringLiteral("the answer"), desktop->pasteboard());
        const int writes = desktop->pasteboard().writeCount;
        copyBy(321, late);
        workspace.letGo(321);
        clock().advance(LateCopy::copyGrace + 1s);
        // Nothing was put over the run's clipboard.
        EXPECT_EQ(desktop->pasteboard().writeCount, writes);
        EXPECT_EQ(desktop->pasteboard().plainText(), late);
        PasteboardGuard::restore(saved, desktop->pasteboard());
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    }
}

TEST_F(SelectionReaderTest, ACopyWithoutPlainTextGivesNothingButRestoresThePasteboard)
{
    app->onChord = [this](os::Chord) {
        desktop->simClock().after(5ms, [this] {
            desktop->pasteboard().externalWrite(
                { item({ { QStringLiteral("image/png"), QByteArrayLiteral("png") } }) }, std::nullopt, 321);
        });
    };
    const auto outcome = read(ReadStrategy::clipboard);
    EXPECT_EQ(outcome.path, Path::none);
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
}

TEST_F(SelectionReaderTest, PrimarySelectionOfTheFrontApplicationIsReadWithoutAnyKey)
{
    auto terminal = desktop->addApp(QStringLiteral("debian-xterm"), QStringLiteral("XTerm"), 77, true);
    auto other = desktop->addApp(QStringLiteral("org.example.other"), QStringLiteral("Other"), 88);
    desktop->setFrontmost(terminal);

    struct Case {
        const char* name;
        qint32 owner;
        Duration changedBeforeGesture; // negative: after the gesture began
        Duration ownerLatency;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { "selected during the gesture", 77, -120ms, 3ms, QStringLiteral("ls -la /tmp") },
        { "selected before the gesture", 77, 200ms, 3ms, std::nullopt },
        { "owned by another application", 88, -120ms, 3ms, std::nullopt },
        { "an owner slower than the time-out", 77, -120ms, 500ms, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->simKeys().posted.clear();
        const TimePoint gestureBegan = desktop->clock().now();
        auto& primary = desktop->primary();
        primary.select(c.owner, QStringLiteral("ls -la /tmp"));
        primary.changedAt = gestureBegan - std::chrono::duration_cast<TimePoint::duration>(c.changedBeforeGesture);
        primary.latency = c.ownerLatency;
        clock().advance(150ms);

        const auto outcome = read(ReadStrategy::ax, 77, std::nullopt, {}, gestureBegan);
        EXPECT_EQ(outcome.selection ? std::optional(outcome.selection->text) : std::nullopt, c.expected);
        EXPECT_EQ(outcome.path, c.expected ? Path::clipboard : Path::none);
        // A terminal never gets a key: Control-C would interrupt its program.
        EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
        EXPECT_TRUE(pasteboardUntouched());
    }
    Q_UNUSED(other);
}

// A window just opened may hold the keyboard before the desktop tells it is
// in front: where that is a terminal, neither the read's copy nor the field
// rewrite's keys are typed, whatever the front application.
TEST_F(SelectionReaderTest, ATerminalHoldingTheKeyboardGetsNoKey)
{
    auto terminal = desktop->addApp(QStringLiteral("org.kde.konsole"), QStringLiteral("Konsole"), 77, true);
    desktop->simWorkspace().keyboardHolder = terminal->info;
    desktop->focusTextField(app, QStringLiteral("The whole document."))->placesItsSelection = false;
    copiesOnRequest(QStringLiteral("the selected line"));
    EXPECT_FALSE(read(ReadStrategy::clipboard, 321).selection);
    auto capturing = TextCapture().captureAll();
    EXPECT_FALSE(finish(capturing).has_value());
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
    EXPECT_TRUE(pasteboardUntouched());
}

TEST_F(SelectionReaderTest, WithoutTheGestureStartOnlyARecentPrimaryChangeCounts)
{
    struct Case {
        const char* name;
        Duration age; // at the start of the read
        bool primaryUsed;
    };
    const Case cases[] = {
        { "0.4 s old", 400ms, true },
        { "0.6 s old", 600ms, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->simKeys().posted.clear();
        desktop->primary().select(321, QStringLiteral("from primary"));
        copiesOnRequest(QStringLiteral("from the copy"));
        clock().advance(c.age);
        const auto outcome = read(ReadStrategy::clipboard);
        ASSERT_TRUE(outcome.selection);
        EXPECT_EQ(outcome.path, Path::clipboard);
        EXPECT_EQ(
            outcome.selection->text, c.primaryUsed ? QStringLiteral("from primary") : QStringLiteral("from the copy"));
        EXPECT_EQ(desktop->simKeys().posted.isEmpty(), c.primaryUsed);
    }
}

TEST_F(SelectionReaderTest, TheSelectionTheApplicationPublishedWinsOverADifferingAccessibilityText)
{
    // A terminal whose accessibility offsets are wrong: a double-clicked
    // "report" reads as ".\nPle".
    auto terminal = desktop->addApp(QStringLiteral("org.kde.konsole"), QStringLiteral("Konsole"), 77, true);
    desktop->setFrontmost(terminal);
    struct Case {
        const char* name;
        std::optional<qint32> primaryOwner; // none: nothing published
        Duration changedBeforeGesture; // negative: after the gesture began
        QString published;
        QString expected;
        Path path;
    };
    const Case cases[] = {
        { "published during the gesture, differing", 77, -120ms, QStringLiteral("report"), QStringLiteral("report"),
            Path::clipboard },
        { "published, the same text but for a line break", 77, -120ms, QStringLiteral(".\nPle\n"),
            QStringLiteral(".\nPle"), Path::ax },
        { "published before the gesture", 77, 200ms, QStringLiteral("report"), QStringLiteral(".\nPle"), Path::ax },
        { "published by another application", 88, -120ms, QStringLiteral("report"), QStringLiteral(".\nPle"),
            Path::ax },
        { "nothing published", std::nullopt, 0ms, QString(), QStringLiteral(".\nPle"), Path::ax },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = desktop->focusTextField(terminal, QStringLiteral("Please see the report.\nPlease"));
        field->select(21, 5);
        const TimePoint gestureBegan = desktop->clock().now();
        auto& primary = desktop->primary();
        if (c.primaryOwner) {
            primary.select(*c.primaryOwner, c.published);
            primary.changedAt = gestureBegan - std::chrono::duration_cast<TimePoint::duration>(c.changedBeforeGesture);
        }
        primary.latency = 3ms;
        clock().advance(150ms);

        const auto outcome = read(ReadStrategy::ax, 77, std::nullopt, {}, gestureBegan);
        ASSERT_TRUE(outcome.selection);
        EXPECT_EQ(outcome.selection->text, c.expected);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
        EXPECT_TRUE(pasteboardUntouched());
        primary.ownerPid = 0;
        primary.text.reset();
        primary.changedAt.reset();
    }
}

TEST_F(SelectionReaderTest, AnApplicationWhoseCopyKeyIsItsOwnCommandGetsNoKey)
{
    // Emacs: Ctrl+C starts a key sequence of its own; only a published
    // selection is read.
    copiesOnRequest(QStringLiteral("from the copy"));
    AppProfile profile = AppProfile::defaultProfile(QStringLiteral("emacs"));
    profile.readStrategy = ReadStrategy::clipboard;
    auto task = reader.read(profile, 321, std::nullopt);
    const auto outcome = finish(task);
    EXPECT_EQ(outcome.path, Path::none);
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
    EXPECT_TRUE(pasteboardUntouched());
}

TEST_F(SelectionReaderTest, OcrRecognisesOnlyDragsLargerThanFourPointsEachWay)
{
    app->onChord = [](os::Chord) {};
    QList<QRectF> asked;
    reader.recognizer = [&asked](QRectF rect, QStringList languages) -> QCoro::Task<std::expected<QString, QString>> {
        asked.append(rect);
        EXPECT_EQ(languages, (QStringList { QStringLiteral("zh-Hans"), QStringLiteral("en-US") }));
        co_return QStringLiteral("recognised words");
    };
    struct Case {
        const char* name;
        ReadStrategy strategy;
        std::optional<QRectF> rect;
        bool recognised;
    };
    const Case cases[] = {
        { "4 by 100", ReadStrategy::ocr, QRectF(10, 10, 4, 100), false },
        { "100 by 4", ReadStrategy::ocr, QRectF(10, 10, 100, 4), false },
        { "5 by 5", ReadStrategy::ocr, QRectF(10, 10, 5, 5), true },
        { "no drag", ReadStrategy::ocr, std::nullopt, false },
        { "not an OCR application", ReadStrategy::ax, QRectF(10, 10, 50, 50), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        const auto outcome = read(c.strategy, 321, c.rect);
        EXPECT_EQ(asked.size(), c.recognised ? 1 : 0);
        EXPECT_EQ(outcome.path, c.recognised ? Path::ocr : Path::none);
        if (c.recognised) {
            EXPECT_EQ(asked.first(), *c.rect);
            EXPECT_EQ(*outcome.selection,
                SelectionInfo(QStringLiteral("recognised words"), SelectionLanguage::en, false, false, false));
        }
    }
}

TEST_F(SelectionReaderTest, OcrFailureIsLoggedAndGivesNothing)
{
    app->onChord = [](os::Chord) {};
    test::LogCapture log;
    reader.recognizer = [](QRectF, QStringList) -> QCoro::Task<std::expected<QString, QString>> {
        co_return std::unexpected(QStringLiteral("未识别到文字"));
    };
    const auto outcome = read(ReadStrategy::ocr, 321, QRectF(0, 0, 200, 40));
    EXPECT_EQ(outcome.path, Path::none);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[qelt] OCR 兜底失败：未识别到文字")))
        << log.lines().join(u'\n').toStdString();
}

TEST_F(SelectionReaderTest, CancellationSkipsTheCopy)
{
    copiesOnRequest(QStringLiteral("should not be copied"));
    CancelSource source;
    clock().after(20ms, [&source] { source.cancel(); });
    const auto outcome = read(ReadStrategy::clipboard, 321, std::nullopt, source.token());
    EXPECT_EQ(outcome.path, Path::none);
    EXPECT_EQ(outcome.elapsedMs, 20);
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
    EXPECT_TRUE(pasteboardUntouched());
}

// The application that holds the user's clipboard never hands it over (it is
// stopped or hung): no copy is typed, as the clipboard could not be given
// back, and the read ends with nothing once the wait for it is over. One that
// takes its time gets it: the copy follows, and the clipboard comes back.
TEST_F(SelectionReaderTest, NoCopyIsTypedUntilTheClipboardIsSaved)
{
    struct Case {
        const char* name;
        Duration handsOverIn;
        bool read;
    };
    const Case cases[] = {
        { "never handed over", 10min, false },
        { "handed over after 3 s", 3s, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->pasteboard().externalWrite(userClipboard);
        writesBefore = desktop->pasteboard().writeCount;
        desktop->pasteboard().itemsHandOverTime = c.handsOverIn;
        copiesOnRequest(QStringLiteral("the selected words"));
        const qsizetype typed = desktop->simKeys().posted.size();
        const auto outcome = read(ReadStrategy::clipboard, 321);
        if (c.read) {
            ASSERT_TRUE(outcome.selection);
            EXPECT_EQ(outcome.selection->text, QStringLiteral("the selected words"));
            EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
        } else {
            EXPECT_EQ(outcome.path, Path::none);
            EXPECT_FALSE(outcome.selection);
            EXPECT_EQ(desktop->simKeys().posted.size(), typed);
            EXPECT_TRUE(pasteboardUntouched());
        }
    }
}

TEST_F(SelectionReaderTest, PathRawValuesRoundTrip)
{
    for (auto path : { Path::ax, Path::axRange, Path::axEnhanced, Path::clipboard, Path::ocr, Path::none }) {
        EXPECT_EQ(SelectionReader::pathFromRawValue(SelectionReader::rawValue(path)), path);
    }
    EXPECT_EQ(SelectionReader::rawValue(Path::axRange), QStringLiteral("axRange"));
    EXPECT_FALSE(SelectionReader::pathFromRawValue(QStringLiteral("AX")));
}

TEST(LanguageDetector, AsksTheRecogniserOnlyWhenTheHeuristicCannotTell)
{
    struct Case {
        const char* name;
        QString text;
        SelectionLanguage expected;
    };
    const Case cases[] = {
        { "Latin letters", QStringLiteral("The quick brown fox"), SelectionLanguage::en },
        { "CJK", QStringLiteral("今天天气很好"), SelectionLanguage::zh },
        { "mixed is the heuristic's", QStringLiteral("我们用 Kubernetes 部署 the whole cluster today"),
            SelectionLanguage::mixed },
        { "digits and punctuation", QStringLiteral("12345 !!! 678"), SelectionLanguage::other },
        { "Russian", QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю"),
            SelectionLanguage::other },
        { "English with too many Greek letters for the heuristic",
            QStringLiteral("The committee will meet on Thursday to discuss the budget for ΑΒΓΔΕΖΗΘ next year"),
            SelectionLanguage::en },
        { "Traditional Chinese among Greek capitals", QStringLiteral("我們明天開會討論預算 ΑΒΓΔΕΖΗΘΙΚΛΜ"),
            SelectionLanguage::zh },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LanguageDetector::detect(c.text), c.expected);
    }
    EXPECT_EQ(LanguageDetector::languageCode(QStringLiteral("Съешь же ещё этих мягких французских булок")),
        QStringLiteral("ru"));
    EXPECT_FALSE(LanguageDetector::languageCode(QStringLiteral("12345")));
}

TEST(NLSentenceTokenizer, SplitsTrimsAndDropsEmptySentences)
{
    const NLSentenceTokenizer tokenizer;
    EXPECT_EQ(tokenizer.sentences(u"  First one. Second one?\n\nThird!  "),
        (QStringList { QStringLiteral("First one."), QStringLiteral("Second one?"), QStringLiteral("Third!") }));
    EXPECT_EQ(tokenizer.sentences(u"今天很好。明天呢？"),
        (QStringList { QStringLiteral("今天很好。"), QStringLiteral("明天呢？") }));
    EXPECT_TRUE(tokenizer.sentences(u"   \n").isEmpty());
}

} // namespace
