#include "QeltPlatform/desktop/TextCapture.h"

#include "SimFixture.h"

using namespace qelt;
using namespace std::chrono_literals;
using Kind = TextCapture::CaptureError::Kind;

namespace
{

class TextCaptureTest : public test::SimDesktopTest
{
protected:
    void SetUp() override
    {
        desktop->setFrontmost(app);
        desktop->pasteboard().externalWrite(userClipboard);
    }

    std::expected<TextCapture::Outcome, TextCapture::CaptureError> capture(CancelToken token = {})
    {
        auto task = TextCapture().captureAll(token);
        return finish(task);
    }

    os::sim::SimAppPtr app = desktop->addApp(QStringLiteral("org.example.chat"), QStringLiteral("Chat"), 321);
    const QList<os::PasteboardItem> userClipboard {
        item({ { QStringLiteral("text/plain"), QByteArrayLiteral("user's text") },
            { QStringLiteral("text/html"), QByteArrayLiteral("<p>user's text</p>") } }),
        item({ { QStringLiteral("image/png"), QByteArrayLiteral("\x89PNG...") } }),
    };
};

TEST_F(TextCaptureTest, CapturesTheWholeFieldTrimmedAndRestoresThePasteboard)
{
    auto field = desktop->focusTextField(app, QStringLiteral("  please review this draft \n"));
    const qint64 start = nowMs();
    const auto result = capture();
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    // A focus lookup can take 150 ms in some toolkits: one per capture.
    EXPECT_EQ(desktop->simAccessibility().focusLookups, 1);
    EXPECT_EQ(result->text, QStringLiteral("please review this draft"));
    EXPECT_TRUE(result->didCapture);
    EXPECT_EQ(result->elapsedMs, nowMs() - start);
    // 20 ms between the chords, the copy seen at the first poll, 60 ms before the restore.
    EXPECT_GE(result->elapsedMs, 80);
    EXPECT_LT(result->elapsedMs, 120);
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    // The caret is back where it was: a key typed while the answer comes
    // must not replace the whole field.
    EXPECT_EQ(field->selection, (os::TextRange { field->text.size(), 0 }));
    EXPECT_EQ(result->userSelection, (os::TextRange { field->text.size(), 0 }));
    const QList<os::Chord> chords { os::Chord::selectAll, os::Chord::copy };
    QList<os::Chord> posted;
    for (const auto& p : desktop->simKeys().posted) {
        posted.append(p.chord);
    }
    EXPECT_EQ(posted, chords);
}

TEST_F(TextCaptureTest, TheUsersCaretAndSelectionComeBackAfterTheCapture)
{
    struct Case {
        const char* name;
        os::TextRange before;
    };
    const Case cases[] = {
        { "caret at the start", { 0, 0 } },
        { "caret in the middle", { 7, 0 } },
        { "a word selected", { 7, 6 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = desktop->focusTextField(app, QStringLiteral("please review this draft"));
        field->selection = c.before;
        const auto result = capture();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->text, QStringLiteral("please review this draft"));
        EXPECT_EQ(field->selection, c.before);
        // A key the user types now goes where they left off.
        field->replaceSelection(QStringLiteral("XYZ"));
        EXPECT_NE(field->text, QStringLiteral("XYZ"));
    }
}

// KDE's editor announces the focus on the frame around its text: the caret
// goes back into the text, where the select-all took it.
TEST_F(TextCaptureTest, AFieldWhoseFrameClaimsTheFocusGetsItsCaretBack)
{
    auto field = desktop->focusTextField(app, QStringLiteral("please review this draft"));
    field->selection = { 7, 0 };
    desktop->focusElement(app);
    app->element->attributes[AXAttribute::focusedTextElement] = os::ElementRef(field);
    app->onChord = [field](os::Chord chord) { field->handleChord(chord); };
    const auto result = capture();
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    EXPECT_EQ(result->text, QStringLiteral("please review this draft"));
    EXPECT_EQ(field->selection, (os::TextRange { 7, 0 }));
    EXPECT_EQ(result->userSelection, (os::TextRange { 7, 0 }));
}

// An application busy at the copy answers it only after the capture has
// given up: its copy lands then, and the user's pasteboard and the field's
// caret come back after it, with nothing more typed.
TEST_F(TextCaptureTest, ACopyAnsweredAfterTheCaptureGaveUpLeavesPasteboardAndCaretAsFound)
{
    auto field = desktop->focusTextField(app, QStringLiteral("please review this draft"));
    field->selection = { 7, 0 };
    app->onChord = [this, field](os::Chord chord) {
        if (chord == os::Chord::copy) {
            field->silentUntil = clock().now() + 3s;
        }
        field->handleChord(chord);
    };
    const auto result = capture();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::pasteboardUnchanged);
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);

    clock().advance(10s);
    EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    EXPECT_EQ(field->text, QStringLiteral("please review this draft"));
    EXPECT_EQ(field->selection, (os::TextRange { 7, 0 }));
    EXPECT_EQ(desktop->simKeys().posted.size(), 2);
}

// The application that holds the user's clipboard takes its time to hand it
// over, or never does (it is stopped or hung), or the user stops the run
// while it is waited for. Nothing is typed before the clipboard is saved: a
// clipboard that cannot be saved is left as it is, and so is the field.
TEST_F(TextCaptureTest, NoKeyIsTypedUntilTheClipboardIsSaved)
{
    struct Case {
        const char* name;
        Duration handsOverIn;
        // The user stops the run this long into the wait.
        std::optional<Duration> stoppedAfter;
        std::optional<Kind> error;
    };
    const Case cases[] = {
        { "handed over after 3 s", 3s, std::nullopt, std::nullopt },
        { "never handed over", 10min, std::nullopt, Kind::clipboardUnanswered },
        { "the run stopped while it is waited for", 10min, 1s, Kind::pasteboardUnchanged },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->pasteboard().externalWrite(userClipboard);
        desktop->pasteboard().itemsHandOverTime = c.handsOverIn;
        auto field = desktop->focusTextField(app, QStringLiteral("please review this draft"));
        field->selection = { 7, 0 };
        const int writes = desktop->pasteboard().writeCount;
        const qsizetype typed = desktop->simKeys().posted.size();
        CancelSource stop;
        Timer stopping;
        if (c.stoppedAfter) {
            stopping = desktop->scheduler().after(*c.stoppedAfter, [&stop] { stop.cancel(); });
        }
        const auto result = capture(stop.token());
        if (!c.error) {
            ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
            EXPECT_EQ(result->text, QStringLiteral("please review this draft"));
            EXPECT_EQ(desktop->simKeys().posted.size(), typed + 2);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind, *c.error);
            EXPECT_EQ(desktop->simKeys().posted.size(), typed);
            EXPECT_EQ(desktop->pasteboard().writeCount, writes);
        }
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
        EXPECT_EQ(field->selection, (os::TextRange { 7, 0 }));
        EXPECT_EQ(field->text, QStringLiteral("please review this draft"));
    }
}

TEST_F(TextCaptureTest, AFieldThatOnlyKeysCanChangeIsCaptured)
{
    // Chromium's text areas and KDE's editor say they are editable but offer
    // no way to set their text: not read-only.
    auto field = desktop->focusTextField(app, QStringLiteral("你今天能看一下草稿吗"));
    field->settable[AXAttribute::value] = os::Settability::editableByKeys;
    field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
    const auto result = capture();
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    EXPECT_EQ(result->text, QStringLiteral("你今天能看一下草稿吗"));
}

TEST_F(TextCaptureTest, RefusesFocusesItMustNotTypeInto)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        { "value and selection read-only",
            [&] {
                auto e = desktop->focusElement(app);
                e->settable[AXAttribute::value] = os::Settability::readOnly;
                e->settable[AXAttribute::selectedText] = os::Settability::readOnly;
            } },
        { "a terminal element", [&] { desktop->focusTextField(app, QStringLiteral("$ make"), AXRole::terminal); } },
        { "a terminal application without accessibility",
            [&] {
                auto xterm = desktop->addApp(QStringLiteral("xterm"), QStringLiteral("XTerm"), 99, true);
                desktop->setFrontmost(xterm);
            } },
        { "a password field",
            [&] { desktop->focusTextField(app, QStringLiteral("hunter2"), AXRole::secureTextField); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->setFrontmost(app);
        desktop->simKeys().posted.clear();
        const auto writes = desktop->pasteboard().writeCount;
        c.arrange();
        desktop->simAccessibility().focusLookups = 0;
        const auto result = capture();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, Kind::readOnlyFocus);
        EXPECT_LE(desktop->simAccessibility().focusLookups, 1);
        EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
        EXPECT_EQ(desktop->pasteboard().writeCount, writes);
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    }
}

TEST_F(TextCaptureTest, FailuresAfterTheCopyStillRestoreThePasteboard)
{
    struct Case {
        const char* name;
        QString text;
        bool reactsToKeys;
        TextCapture::CaptureError expected;
    };
    const Case cases[] = {
        { "only spaces", QStringLiteral("   \n\t "), true, TextCapture::CaptureError::empty() },
        { "ignores synthetic keys", QStringLiteral("hello"), false, TextCapture::CaptureError::pasteboardUnchanged() },
        { "a whole document", QString(2001, QLatin1Char('x')), true, TextCapture::CaptureError::tooLong(2001) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = desktop->focusTextField(app, c.text);
        field->reactsToKeys = c.reactsToKeys;
        const qint64 start = nowMs();
        const auto result = capture();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.expected);
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
        if (!c.reactsToKeys) {
            EXPECT_GE(nowMs() - start, 400 + 20);
        }
    }
}

// The copy is taken whole when it holds all the field's text as accessibility
// gives it, whatever marks accessibility adds there (Firefox's U+FEFF after an
// emoji); a copy that holds less is a select-all that did not take effect.
TEST_F(TextCaptureTest, ACopyIsWholeWhenItHoldsTheFieldAsTheFieldHoldsIt)
{
    const QString text = QStringLiteral("你好，世界 🌍 Qelt");
    struct Case {
        const char* name;
        std::function<void(os::sim::SimTextField&)> arrange;
        std::optional<TextCapture::CaptureError> error;
    };
    const Case cases[] = {
        { "U+FEFF after the emoji",
            [](os::sim::SimTextField& f) {
                f.accessibleText = [](const QString& t) {
                    return QString(t).replace(QStringLiteral("🌍"), QStringLiteral("🌍\uFEFF"));
                };
            },
            std::nullopt },
        { "an embedded object's mark and CR LF line breaks",
            [](os::sim::SimTextField& f) {
                f.accessibleText
                    = [](const QString& t) { return QStringLiteral("\uFFFC") + t + QStringLiteral("\r\n"); };
            },
            std::nullopt },
        { "the field holds more than the copy",
            [&](os::sim::SimTextField& f) { f.attributes[AXAttribute::value] = text + QStringLiteral(" more"); },
            TextCapture::CaptureError::partial() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = desktop->focusTextField(app, text);
        c.arrange(*field);
        const auto result = capture();
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
        } else {
            ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
            EXPECT_EQ(result->text, text);
        }
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
    }
}

TEST_F(TextCaptureTest, LengthLimitCountsUserPerceivedCharacters)
{
    // Each "é" is two UTF-16 units (e + combining acute) but one character.
    QString accented;
    for (int i = 0; i < 2000; ++i) {
        accented += QStringLiteral("e\u0301");
    }
    desktop->focusTextField(app, accented);
    auto result = capture();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text.size(), 4000);

    desktop->focusTextField(app, accented + QStringLiteral("!"));
    result = capture();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), TextCapture::CaptureError::tooLong(2001));
}

// A capture stopped before its keys types none; one stopped while it waits
// for the copy stops waiting at once, and the pasteboard is the user's
// either way.
TEST_F(TextCaptureTest, CancellationShortensTheWaitButNeverSkipsTheRestore)
{
    struct Case {
        const char* name;
        bool stoppedBefore;
        int typed;
    };
    const Case cases[] = { { "stopped before the keys", true, 0 }, { "stopped at the copy", false, 2 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = desktop->focusTextField(app, QStringLiteral("hello"));
        desktop->simKeys().posted.clear();
        CancelSource source;
        if (c.stoppedBefore) {
            source.cancel();
        }
        // The copy is never answered.
        app->onChord = [&source, field](os::Chord chord) {
            if (chord == os::Chord::copy) {
                source.cancel();
            } else {
                field->handleChord(chord);
            }
        };
        const qint64 start = nowMs();
        const auto result = capture(source.token());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, Kind::pasteboardUnchanged);
        EXPECT_LT(nowMs() - start, 120);
        EXPECT_EQ(desktop->pasteboard().items(), userClipboard);
        EXPECT_EQ(desktop->simKeys().posted.size(), c.typed);
        app->onChord = nullptr;
    }
}

TEST(TextCaptureErrorTest, DescriptionsAreTheUsersMessages)
{
    using E = TextCapture::CaptureError;
    EXPECT_EQ(E::tooLong(2001).description(),
        QStringLiteral("选到了 2001 个字符，不像一条消息 —— Ctrl+A 在这里可能是「全选整篇/整屏」"));
    EXPECT_EQ(E::empty().description(), QStringLiteral("输入框是空的"));
    EXPECT_EQ(E::pasteboardUnchanged().description(), QStringLiteral("没抓到文本（app 可能不响应合成的 Ctrl+C）"));
    EXPECT_EQ(E::readOnlyFocus().description(),
        QStringLiteral("焦点处是只读的（终端这类地方 Ctrl+A 选的是整屏内容，不是输入框）"));
}

TEST(TextCaptureDefaultsTest, EngineValues)
{
    const TextCapture capture;
    EXPECT_EQ(capture.captureTimeout, 400ms);
    EXPECT_EQ(capture.maxCharacters, 2000);
    EXPECT_EQ(capture.restoreDelay, 60ms);
}

} // namespace
