// The rewrite hotkey on the scripted desktop: the local model service answers
// over real HTTP, the scripted applications hold the field, and the clock is
// virtual. Covers the guards, the refusals of terminals and password fields,
// the interruption after the capture, the mail default, and what every run
// leaves behind (log line, message, "last-action.txt", history row).

#include "LoopbackAppFixture.h"

#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltCore/rules/MailApplications.h"
#include "QeltPlatform/desktop/Replacer.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/os/KeyCodes.h"
#include "QeltStore/HistoryRepository.h"

#include <QRegularExpression>

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;

namespace
{

const QString draft = QStringLiteral("我明天不能来");
const QString answer = QStringLiteral("I can't make it tomorrow.");

class RewriteHotkeyTest : public LoopbackAppFixture
{
protected:
    void SetUp() override
    {
        server.route("POST", chatPath, chatStream({ QStringLiteral("I can't make it"), QStringLiteral(" tomorrow.") }));
    }

    // A front application with a focused field holding the draft.
    std::shared_ptr<os::sim::SimTextField> focusDraft(const QString& bundleId = QStringLiteral("org.example.notes"),
        const QString& name = QStringLiteral("Notes"), bool isTerminal = false, const QString& role = AXRole::textArea)
    {
        app = desktop->addApp(bundleId, name, 500 + ++apps, isTerminal);
        auto field = desktop->focusTextField(app, draft, role);
        desktop->activate(app);
        return field;
    }
    // A draft only keys can change (as in KDE's editor), its caret after its
    // second character, and the user's clipboard holding "user's".
    std::shared_ptr<os::sim::SimTextField> focusKeysOnlyDraftWithUsersClipboard()
    {
        auto field = focusDraft();
        field->settable[AXAttribute::value] = os::Settability::editableByKeys;
        field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        field->selection = { 2, 0 };
        desktop->pasteboard().externalWrite({ os::PasteboardItem { { { QStringLiteral("text/plain"), "user's" } } } });
        return field;
    }

    QStringList reportLines() const
    {
        QStringList result;
        for (const QString& line : lines()) {
            if (line.startsWith(QStringLiteral("输入框改写 "))) {
                result.append(line);
            }
        }
        return result;
    }
    // The text of the message the main overlay shows; empty while it shows none.
    static QString shownText(const Coordinator& coordinator)
    {
        const OverlayController* overlay = coordinator.overlay();
        if (!overlay || overlay->state() == OverlayState::hidden) {
            return {};
        }
        const auto message = overlay->surface().currentMessage();
        return message ? message->text() : QString();
    }
    bool logged(const QString& line) const
    {
        return lines().contains(line);
    }
    QString lastAction() const
    {
        return file(QStringLiteral("last-action.txt"));
    }
    std::vector<HistoryEntry> historyRows(const Coordinator& coordinator) const
    {
        RecordWriter::drainAll();
        auto rows = coordinator.history()->all();
        return rows ? *rows : std::vector<HistoryEntry>();
    }
};

TEST_F(RewriteHotkeyTest, GuardsEndTheRoadBeforeAnyKeyIsTyped)
{
    struct Case {
        const char* name;
        std::function<void(Coordinator&)> arrange;
        int settings;
    };
    const Case cases[] = {
        { "paused by the user", [](Coordinator& c) { c.setPaused(true, true); }, 0 },
        { "paused by secure input", [](Coordinator& c) { c.setPaused(true, false); }, 0 },
        { "secure input seen by the watcher", [](Coordinator& c) { c.secureInput().isActive = true; }, 0 },
        { "no usable service", [](Coordinator& c) { c.applyServices(ServiceSettings()); }, 1 },
        { "no front application",
            [this](Coordinator& c) {
                desktop->setFrontmost(nullptr);
                c.appMonitor().current.reset();
                c.appMonitor().currentPID.reset();
            },
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settingsShown = 0;
        alerts.clear();
        auto field = focusDraft();
        auto coordinator = start();
        c.arrange(*coordinator);
        desktop->simKeys().posted.clear();
        coordinator->rewriteHotkey().trigger();
        settle(30);
        EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
        EXPECT_EQ(field->text, draft);
        EXPECT_EQ(settingsShown, c.settings);
        EXPECT_TRUE(shownText(*coordinator).isEmpty());
        EXPECT_TRUE(reportLines().isEmpty()) << reportLines().join('\n').toStdString();
        EXPECT_EQ(chatRequests().size(), 0);
    }
}

TEST_F(RewriteHotkeyTest, TerminalsAndPasswordFieldsAreRefusedWithTheReadOnlyMessage)
{
    struct Case {
        const char* name;
        bool isTerminal;
        QString role;
        bool watcherSawIt;
    };
    const Case cases[] = {
        { "terminal application", true, AXRole::textArea, false },
        { "terminal element in another application", false, AXRole::terminal, false },
        { "password field before the watcher's next look", false, AXRole::secureTextField, false },
        { "password field the watcher paused for", false, AXRole::secureTextField, true },
    };
    const QString message
        = QStringLiteral("输入框改写失败：焦点处是只读的（终端这类地方 Ctrl+A 选的是整屏内容，不是输入框）");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        auto field = focusDraft(QStringLiteral("org.example.app"), QStringLiteral("App"), c.isTerminal, c.role);
        auto coordinator = start();
        if (c.watcherSawIt) {
            coordinator->secureInput().isActive = true;
            coordinator->setPaused(true, false);
        }
        desktop->simKeys().posted.clear();
        coordinator->rewriteHotkey().trigger();
        settle(30);
        EXPECT_TRUE(desktop->simKeys().posted.isEmpty()) << "no select-all, no copy";
        EXPECT_EQ(field->text, draft);
        EXPECT_EQ(shownText(*coordinator), message);
        EXPECT_TRUE(lines().last().startsWith(QStringLiteral("提示浮层锚点 "))) << lines().last().toStdString();
        EXPECT_TRUE(
            logged(QStringLiteral("输入框改写 ❌ 焦点处是只读的（终端这类地方 Ctrl+A 选的是整屏内容，不是输入框）")));
        EXPECT_EQ(chatRequests().size(), 0);
    }
}

TEST_F(RewriteHotkeyTest, RewritesTheFieldInPlaceAndLeavesItsTrace)
{
    defaults.setBool(QStringLiteral("qelt.diagnostics.dumpText"), true);
    auto field = focusDraft();
    auto coordinator = start();
    coordinator->rewriteHotkey().trigger();
    ASSERT_TRUE(pumpUntil([&] { return !reportLines().isEmpty(); }));
    EXPECT_EQ(field->text, answer);
    EXPECT_TRUE(shownText(*coordinator).isEmpty()) << "a write by accessibility shows nothing";
    EXPECT_FALSE(coordinator->rewriteHotkey().interrupts().isActive());

    static const QRegularExpression line(
        QStringLiteral(R"(^输入框改写 ✅ Loopback · m1 / 取文 \d+ms / LLM \d+ms / 写回 ax$)"));
    EXPECT_TRUE(line.match(reportLines().first()).hasMatch()) << reportLines().first().toStdString();

    const QStringList file = lastAction().split('\n');
    ASSERT_EQ(file.size(), 9) << lastAction().toStdString();
    static const QRegularExpression time(QStringLiteral(R"(^时间   : \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"));
    EXPECT_TRUE(time.match(file[0]).hasMatch()) << file[0].toStdString();
    EXPECT_EQ(file[1], QStringLiteral("通道   : 输入框改写"));
    static const QRegularExpression summary(
        QStringLiteral("^app Notes　服务 Loopback · m1　方案 对同事　取文 \\d+ms　LLM \\d+ms　写回 ax$"));
    EXPECT_TRUE(summary.match(file[2]).hasMatch()) << file[2].toStdString();
    EXPECT_EQ(file.mid(3), (QStringList { QString(), "── 输入 ──", draft, QString(), "── 输出 ──", answer }));

    ASSERT_TRUE(pumpUntil([&] { return !historyRows(*coordinator).empty(); }));
    const HistoryEntry row = historyRows(*coordinator).front();
    EXPECT_EQ(row.channel, QStringLiteral("输入框改写"));
    EXPECT_EQ(row.input, draft);
    EXPECT_EQ(row.output, answer);
    EXPECT_EQ(row.service, QStringLiteral("Loopback · m1"));
    EXPECT_EQ(row.appName, QStringLiteral("Notes"));
    EXPECT_EQ(row.writePath, QStringLiteral("ax"));
    EXPECT_FALSE(row.imageName.has_value());
}

TEST_F(RewriteHotkeyTest, AFrontApplicationWhoseActivationWentUnseenIsAskedFor)
{
    auto field = focusDraft();
    auto coordinator = start();
    coordinator->appMonitor().current.reset();
    coordinator->appMonitor().currentPID.reset();
    coordinator->rewriteHotkey().trigger();
    ASSERT_TRUE(pumpUntil([&] { return !reportLines().isEmpty(); }));
    EXPECT_EQ(field->text, answer);
    EXPECT_TRUE(lastAction().split('\n').value(2).startsWith(QStringLiteral("app Notes　")));
}

TEST_F(RewriteHotkeyTest, TheHotkeyAndADoubleTapOfTheChosenKeyBothRewrite)
{
    defaults.setString(QStringLiteral("qelt.hotkeys.tapRewrite"), QStringLiteral("option"));
    struct Case {
        const char* name;
        std::function<void()> trigger;
    };
    const Case cases[] = {
        { "Alt+R (the stored R with the Alt mask)",
            [this] {
                ASSERT_TRUE(desktop->simHotkeys().press(os::KeyCodes::r, 0x800));
                desktop->simHotkeys().release(os::KeyCodes::r, 0x800);
            } },
        { "Alt tapped twice",
            [this] {
                for (int tap = 0; tap < 2; ++tap) {
                    desktop->simInput().pressModifier(os::ModifierFlags::option);
                    advance(std::chrono::milliseconds(50));
                    desktop->simInput().releaseModifier(os::ModifierFlags::option);
                    advance(std::chrono::milliseconds(80));
                }
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = focusDraft();
        auto coordinator = start();
        const qsizetype before = reportLines().size();
        c.trigger();
        ASSERT_TRUE(pumpUntil([&] { return reportLines().size() > before; }));
        EXPECT_EQ(field->text, answer);
    }
}

TEST_F(RewriteHotkeyTest, MailApplicationsRewriteInTheManagersTone)
{
    struct Case {
        const char* bundleId;
        const char* title;
    };
    const Case cases[] = {
        { "com.apple.mail", "对上司" },
        { "thunderbird", "对上司" },
        { "org.gnome.Evolution", "对上司" },
        { "com.apple.mail.beta", "对同事" },
        { "org.xfce.mousepad", "对同事" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundleId);
        focusDraft(QString::fromLatin1(c.bundleId));
        auto coordinator = start();
        const int before = int(reportLines().size());
        coordinator->rewriteHotkey().trigger();
        ASSERT_TRUE(pumpUntil([&] { return reportLines().size() > before; }));
        EXPECT_TRUE(lastAction().split('\n').value(2).contains(
            QStringLiteral("　方案 ") + QString::fromUtf8(c.title) + QStringLiteral("　")))
            << lastAction().toStdString();
    }
    EXPECT_EQ(MailApplications::defaultRewriteProfile(QStringLiteral("com.microsoft.Outlook")),
        RewriteProfileCatalog::manager);
}

TEST_F(RewriteHotkeyTest, UserInputAfterTheCaptureCancelsTheRewrite)
{
    struct Case {
        const char* name;
        std::function<void(os::sim::SimInput&)> input;
        bool cancels;
    };
    const Case cases[] = {
        { "left click", [](os::sim::SimInput& in) { in.leftMouseDown(QPointF(10, 10)); }, true },
        { "right click", [](os::sim::SimInput& in) { in.rightMouseDown(); }, true },
        { "key press", [](os::sim::SimInput& in) { in.typeKey(os::KeyCodes::d); }, true },
        { "our own marked chord", [](os::sim::SimInput& in) { in.postMarkedChord(os::KeyCodes::v); }, false },
        { "scrolling", [](os::sim::SimInput& in) { in.scroll(); }, false },
    };
    server.route("POST", chatPath, chatPair(QStringLiteral("I can't make it"), QStringLiteral(" tomorrow."), 300));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = focusDraft();
        desktop->pasteboard().externalWrite({ os::PasteboardItem { { { QStringLiteral("text/plain"), "user's" } } } });
        auto coordinator = start();
        const qsizetype requestsBefore = chatRequests().size();
        const int reportsBefore = int(reportLines().size());
        coordinator->rewriteHotkey().trigger();
        ASSERT_TRUE(pumpUntil([&] { return chatRequests().size() > requestsBefore; }));
        ASSERT_TRUE(coordinator->rewriteHotkey().interrupts().isActive()) << "armed once the field was captured";
        c.input(desktop->simInput());
        if (c.cancels) {
            EXPECT_FALSE(coordinator->rewriteHotkey().interrupts().isActive());
            EXPECT_EQ(lines().last(), QStringLiteral("输入框改写被用户操作打断，已取消"));
            settle(800);
            EXPECT_EQ(field->text, draft);
            // The caret is back where it was: what the user types goes there
            // instead of replacing the whole field.
            EXPECT_EQ(field->selection, (os::TextRange { draft.size(), 0 }));
            EXPECT_EQ(reportLines().size(), reportsBefore);
            EXPECT_TRUE(shownText(*coordinator).isEmpty());
        } else {
            ASSERT_TRUE(pumpUntil([&] { return reportLines().size() > reportsBefore; }));
            EXPECT_EQ(field->text, answer);
        }
        EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("user's"));
    }
}

// A busy machine hands the keys of our own select-all, copy and paste back
// seconds after they were posted, once the run is already watching for the
// user's input: they never count as the user's, and the field is rewritten,
// through accessibility or with the keys.
TEST_F(RewriteHotkeyTest, OurOwnKeysHandedBackLateNeverInterruptTheRewrite)
{
    desktop->simInput().postsComeBackAfter = 2s;
    struct Case {
        const char* name;
        bool keysOnly;
        QString path;
    };
    const Case cases[] = {
        { "a field written through accessibility", false, QStringLiteral("ax") },
        { "a field only keys can change", true, QStringLiteral("paste") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = focusDraft();
        if (c.keysOnly) {
            field->settable[AXAttribute::value] = os::Settability::editableByKeys;
            field->settable[AXAttribute::selectedText] = os::Settability::editableByKeys;
        }
        auto coordinator = start();
        const qsizetype reportsBefore = reportLines().size();
        coordinator->rewriteHotkey().trigger();
        ASSERT_TRUE(pumpUntil([&] { return reportLines().size() > reportsBefore; }))
            << lines().join(u'\n').toStdString();
        // Every key of ours comes back.
        advance(3s);
        settle();
        EXPECT_TRUE(reportLines().last().endsWith(QStringLiteral(" / 写回 ") + c.path))
            << reportLines().last().toStdString();
        EXPECT_EQ(field->text, answer);
        EXPECT_FALSE(logged(QStringLiteral("输入框改写被用户操作打断，已取消")));
    }
}

TEST_F(RewriteHotkeyTest, TheRunShowsAtTheFocusAtOnceUntilItEnds)
{
    // A service that accepts the request and answers late.
    server.route("POST", chatPath, chatPair(QStringLiteral("I can't make it"), QStringLiteral(" tomorrow."), 600));
    auto field = focusDraft();
    auto coordinator = start();
    coordinator->rewriteHotkey().trigger();
    // Shown before anything else happens: no event has been served yet.
    EXPECT_EQ(shownText(*coordinator), QStringLiteral("正在改写…（按 Esc 取消）"));
    ASSERT_TRUE(pumpUntil([&] { return chatRequests().size() == 1; }));
    EXPECT_EQ(shownText(*coordinator), QStringLiteral("正在改写…（按 Esc 取消）"));
    // Escape, as any key, cancels the run, and the note goes with it.
    desktop->simInput().typeKey(os::KeyCodes::escape);
    EXPECT_TRUE(shownText(*coordinator).isEmpty());
    settle(1000);
    EXPECT_EQ(field->text, draft);
    EXPECT_TRUE(reportLines().isEmpty());

    // A run that ends writing with no note of its own takes the running one away.
    server.route("POST", chatPath, chatStream({ QStringLiteral("I can't make it"), QStringLiteral(" tomorrow.") }));
    coordinator->rewriteHotkey().trigger();
    ASSERT_TRUE(pumpUntil([&] { return !reportLines().isEmpty(); }));
    EXPECT_EQ(field->text, answer);
    EXPECT_TRUE(shownText(*coordinator).isEmpty());
}

// An application that stops answering the moment the write reaches it
// (busy, stopped) for longer than a write waits, and takes it then: the run
// sends it nothing more and reports what the field holds once it answers.
// Escape during the wait ends the wait at once, while the application is
// still silent: the note says that the rewrite may still appear, and it
// does, once.
TEST_F(RewriteHotkeyTest, AnApplicationSilentAtTheWriteIsWaitedForUntilItAnswersOrTheUserStops)
{
    for (const bool escape : { false, true }) {
        SCOPED_TRACE(escape ? "Escape pressed during the wait" : "waited for");
        app = desktop->addApp(QStringLiteral("org.example.notes"), QStringLiteral("Notes"), 500 + ++apps);
        auto field = std::make_shared<os::sim::SimTextField>(*desktop, app->info.pid, draft);
        field->silentAtTheWriteFor = 45s;
        app->focused = field;
        desktop->activate(app);
        auto coordinator = start();
        const qsizetype reportsBefore = reportLines().size();
        coordinator->rewriteHotkey().trigger();
        ASSERT_TRUE(pumpUntil([&] { return field->silentUntil.has_value(); }));
        const qsizetype chordsAtTheWrite = desktop->simKeys().posted.size();
        if (escape) {
            desktop->simInput().typeKey(os::KeyCodes::escape);
            ASSERT_TRUE(pumpUntil([&] { return reportLines().size() > reportsBefore; }));
            EXPECT_FALSE(field->answersNow());
            EXPECT_EQ(field->text, draft);
            EXPECT_EQ(shownText(*coordinator), Replacer::stoppedMessage());
            EXPECT_TRUE(logged(QStringLiteral("写回提示：") + Replacer::stoppedMessage()));
        }
        ASSERT_TRUE(pumpUntil([&] { return field->answersNow() && reportLines().size() > reportsBefore; }));
        settle(300);
        EXPECT_EQ(field->text, answer);
        EXPECT_EQ(reportLines().size(), reportsBefore + 1);
        if (!escape) {
            EXPECT_TRUE(reportLines().last().endsWith(QStringLiteral(" / 写回 ax")))
                << reportLines().last().toStdString();
            EXPECT_TRUE(shownText(*coordinator).isEmpty()) << shownText(*coordinator).toStdString();
        }
        // Nothing was typed after the write.
        EXPECT_EQ(desktop->simKeys().posted.size(), chordsAtTheWrite);
    }
}

// The user presses Escape while the check before the write waits for an
// application that fell silent at it (a field only keys can change): the
// note says at once that nothing was written, and once the application
// answers the select-all and copy it still had to take, the field's caret
// and the user's clipboard come back, and nothing more is typed.
TEST_F(RewriteHotkeyTest, EscapeWhileTheCheckWaitsForASilentApplicationLeavesFieldAndClipboardAsFound)
{
    auto field = focusKeysOnlyDraftWithUsersClipboard();
    // Silent from the first select-all after a copy: the capture's copy, then
    // the check's select-all.
    bool copied = false;
    app->onChord = [&, f = field](os::Chord chord) {
        if (chord == os::Chord::copy) {
            copied = true;
        } else if (chord == os::Chord::selectAll && copied && !f->silentUntil) {
            f->silentUntil = desktop->simClock().now() + 40s;
        }
        f->handleChord(chord);
    };
    auto coordinator = start();
    coordinator->rewriteHotkey().trigger();
    // The check's select-all and copy are typed; the copy is waited for.
    ASSERT_TRUE(pumpUntil(
        [&] { return field->silentUntil.has_value() && desktop->simKeys().posted.last().chord == os::Chord::copy; }));
    const qsizetype chordsAtTheCheck = desktop->simKeys().posted.size();
    desktop->simInput().typeKey(os::KeyCodes::escape);
    ASSERT_TRUE(pumpUntil([&] { return !reportLines().isEmpty(); }));
    EXPECT_FALSE(field->answersNow());
    EXPECT_EQ(shownText(*coordinator), Replacer::stoppedUnwrittenMessage());
    EXPECT_TRUE(logged(QStringLiteral("写回提示：") + Replacer::stoppedUnwrittenMessage()));
    EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("user's"));

    advance(1min);
    settle();
    EXPECT_TRUE(logged(QStringLiteral("晚到的复制已落地，剪贴板和输入框的选择已放回")));
    EXPECT_EQ(field->text, draft);
    EXPECT_EQ(field->selection, (os::TextRange { 2, 0 }));
    EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("user's"));
    // The select-all and the copy of the check, and nothing after them.
    EXPECT_EQ(desktop->simKeys().posted.size(), chordsAtTheCheck);
    EXPECT_EQ(reportLines().size(), 1);
}

// The user's Escape comes the moment an application that has fallen silent
// (KDE's editor, keys only) takes the select-all of the check before the
// write: the copy that was to follow it is never typed, nor any other key.
// Once the application takes the select-all it had been sent, the caret goes
// back where the user left it, and the clipboard is the user's.
TEST_F(RewriteHotkeyTest, NoKeyFollowsTheUsersEscapeAndTheSelectAllSentBeforeItIsUndone)
{
    auto field = focusKeysOnlyDraftWithUsersClipboard();
    bool copied = false;
    qsizetype checkAt = -1;
    app->onChord = [&, f = field](os::Chord chord) {
        if (chord == os::Chord::copy) {
            copied = true;
        } else if (chord == os::Chord::selectAll && copied && !f->silentUntil) {
            f->silentUntil = desktop->simClock().now() + 40s;
            checkAt = desktop->simKeys().posted.size() - 1;
            desktop->simInput().typeKey(os::KeyCodes::escape);
        }
        f->handleChord(chord);
    };
    auto coordinator = start();
    coordinator->rewriteHotkey().trigger();
    ASSERT_TRUE(pumpUntil([&] { return !reportLines().isEmpty(); }));
    EXPECT_TRUE(logged(QStringLiteral("输入框改写被用户操作打断，已取消")));
    EXPECT_EQ(shownText(*coordinator), Replacer::stoppedUnwrittenMessage());
    ASSERT_GE(checkAt, 0);
    EXPECT_EQ(desktop->simKeys().posted.size(), checkAt + 1) << "a key of ours followed the Escape";

    advance(1min);
    settle();
    EXPECT_TRUE(logged(QStringLiteral("晚到的全选已落地，输入框的选择已放回")));
    EXPECT_EQ(field->text, draft);
    EXPECT_EQ(field->selection, (os::TextRange { 2, 0 }));
    EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("user's"));
    EXPECT_EQ(desktop->simKeys().posted.size(), checkAt + 1);
    EXPECT_EQ(reportLines().size(), 1);
}

TEST_F(RewriteHotkeyTest, ASecondPressReplacesTheFirstRun)
{
    server.route("POST", chatPath, chatPair(QStringLiteral("I can't make it"), QStringLiteral(" tomorrow."), 200));
    auto field = focusDraft();
    auto coordinator = start();
    coordinator->rewriteHotkey().trigger();
    ASSERT_TRUE(pumpUntil([&] { return chatRequests().size() == 1; }));
    coordinator->rewriteHotkey().trigger();
    ASSERT_TRUE(pumpUntil([&] { return !reportLines().isEmpty(); }));
    settle(800);
    EXPECT_EQ(reportLines().size(), 1) << "the first run reports nothing";
    EXPECT_EQ(chatRequests().size(), 2);
    EXPECT_EQ(field->text, answer);
}

TEST_F(RewriteHotkeyTest, FailuresAndCopiesAreShownAboveTheField)
{
    struct Case {
        const char* name;
        std::function<void(os::sim::SimTextField&)> arrange;
        QString alert;
        QString logStart;
        bool recorded;
    };
    const Case cases[] = {
        { "an empty field", [](os::sim::SimTextField& f) { f.text = QStringLiteral("   "); },
            QStringLiteral("输入框改写失败：输入框是空的"), QStringLiteral("输入框改写 ❌ 输入框是空的"), false },
        { "an application that cannot paste",
            [this](os::sim::SimTextField& f) {
                f.settable[AXAttribute::selectedText] = os::Settability::readOnly;
                desktop->setMenuBar(app, { { QStringLiteral("编辑"), { { QStringLiteral("粘贴"), false } } } });
            },
            QStringLiteral("已复制，按 Ctrl+V 粘贴"), QStringLiteral("输入框改写 ✅ Loopback · m1 /"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        auto field = focusDraft();
        c.arrange(*field);
        auto coordinator = start();
        RecordWriter::drainAll(); // what the case before wrote
        QFile::remove(QDir(support).filePath(QStringLiteral("last-action.txt")));
        coordinator->rewriteHotkey().trigger();
        // The running note shows first, then the outcome's message.
        ASSERT_TRUE(pumpUntil([&] {
            const QString shown = shownText(*coordinator);
            return !shown.isEmpty() && shown != QStringLiteral("正在改写…（按 Esc 取消）");
        }));
        EXPECT_EQ(shownText(*coordinator), c.alert);
        const QString report = reportLines().value(reportLines().size() - 1);
        EXPECT_TRUE(report.startsWith(c.logStart)) << report.toStdString();
        EXPECT_EQ(!lastAction().isEmpty(), c.recorded);
        if (c.recorded) {
            EXPECT_TRUE(report.endsWith(QStringLiteral("写回 copyOnly")));
            EXPECT_TRUE(lastAction().split('\n').value(2).endsWith(QStringLiteral("写回 copyOnly")));
        }
    }
}

TEST_F(RewriteHotkeyTest, ReportTurnsEveryOutcomeIntoItsMessage)
{
    auto coordinator = start();
    RewriteEngine::Result written { draft, answer, Replacer::Outcome { Replacer::Path::paste, 3, std::nullopt }, 12,
        340, QStringLiteral("S · m"), false, std::nullopt };
    RewriteEngine::Result shown = written;
    shown.replacement.reset();
    RewriteEngine::Result card = shown;
    card.isDictionary = true;
    card.dictionaryEntry = OverlayDictEntry { QStringLiteral("hello"), std::nullopt, {}, {} };
    OverlaySection cardSection { QStringLiteral("S · m"), answer, false, true, card.dictionaryEntry, false, false };

    struct Case {
        const char* name;
        RunReports::RunOutcome outcome;
        std::optional<OverlayMessage> presented;
        QString log;
    };
    const Case cases[] = {
        { "written back", written, std::nullopt,
            QStringLiteral("划选改写 ✅ S · m / 取文 12ms / LLM 340ms / 写回 paste") },
        { "shown", shown, OverlayMessage::result(answer),
            QStringLiteral("划选改写 ✅ S · m / 取文 12ms / LLM 340ms / 写回 displayOnly") },
        { "dictionary card", card, OverlayMessage::comparison({ cardSection }),
            QStringLiteral("划选改写 ✅ S · m / 取文 12ms / LLM 340ms / 写回 displayOnly") },
        { "model failure", std::unexpected(RewriteEngine::EngineError::emptyOutput()),
            OverlayMessage::failure(QStringLiteral("划选改写失败：模型没有返回内容"), true),
            QStringLiteral("划选改写 ❌ 模型没有返回内容") },
        { "no input", std::unexpected(RewriteEngine::EngineError::noInput(QStringLiteral("输入框是空的"))),
            OverlayMessage::failure(QStringLiteral("划选改写失败：输入框是空的"), false),
            QStringLiteral("划选改写 ❌ 输入框是空的") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        std::optional<OverlayMessage> presented;
        coordinator->reports().reportRewrite(c.outcome, QStringLiteral("划选改写"), QStringLiteral("Notes"),
            std::nullopt, [&](const OverlayMessage& message) {
                ++calls;
                presented = message;
            });
        EXPECT_EQ(presented, c.presented);
        EXPECT_LE(calls, 1);
        EXPECT_EQ(lines().last(), c.log);
    }
    // Without a profile the summary names none.
    EXPECT_TRUE(
        lastAction().split('\n').value(2).startsWith(QStringLiteral("app Notes　服务 S · m　方案 —　取文 12ms")))
        << lastAction().toStdString();
    EXPECT_TRUE(lastAction().endsWith(QStringLiteral("\n\n（内容记录已关闭 —— 设置 → 通用 → 诊断）")));
}

TEST_F(RewriteHotkeyTest, WithoutAnOverlayTheMessageIsAnAlert)
{
    Coordinator::Environment env = environment();
    env.showAlert = [this](const QString& text) { alerts.append(text); };
    Coordinator coordinator(std::move(env));
    ASSERT_EQ(coordinator.overlay(), nullptr);
    coordinator.reports().present(OverlayMessage::failure(QStringLiteral("输入框改写失败：输入框是空的"), false),
        FocusAnchor::Located { QRectF(10, 10, 80, 12), FocusAnchor::Source::mouse });
    EXPECT_EQ(alerts, QStringList { QStringLiteral("输入框改写失败：输入框是空的") });
}

TEST_F(RewriteHotkeyTest, HistoryOffStillWritesTheFile)
{
    defaults.setBool(QStringLiteral("qelt.history.enabled"), false);
    auto field = focusDraft();
    auto coordinator = start();
    coordinator->rewriteHotkey().trigger();
    ASSERT_TRUE(pumpUntil([&] { return !reportLines().isEmpty(); }));
    settle(50);
    EXPECT_FALSE(lastAction().isEmpty());
    EXPECT_TRUE(historyRows(*coordinator).empty());
}

} // namespace
