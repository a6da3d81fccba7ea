#pragma once

// The real qelt program on the private desktop of scripts/with-desktop: a home
// and runtime folder of its own, Chinese as its language, the tests' loopback
// server as its model service, and the other programs a test starts beside
// it, all ended with the test.

#include "QeltApp/support/AtspiDriver.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltLLM/ServiceSettings.h"
#include "QeltLLM/support/LoopbackServer.h"

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace qelt::test
{

// A program's processes: it and every process below it.
QList<pid_t> processTree(pid_t root);
// Sends `signal` to a program's processes: it and every process below it
// (SIGSTOP and SIGCONT stop a program and let it go on).
void signalProcessTree(pid_t root, int signal);

class ProgramFixture : public ::testing::Test
{
public:
    // How a browser's page holds the lines of its field: in a text area; in
    // an editable block, with a line break between the lines; or in an
    // editable block of one element a line, a <div> or a <p> each, as web
    // mail and most web editors hold them; or as lines typed into an empty
    // editable block: the first line its own text, a <div> for each after.
    enum class WebField { textArea, editableBlock, divALine, paragraphALine, typedLines };

protected:
    // The tools the test drives besides qelt: without one of them the test
    // fails (scripts/bootstrap --tests installs them); without a display it
    // is skipped.
    explicit ProgramFixture(QStringList tools);

    void SetUp() override;
    void TearDown() override;

    // The conditions ask other processes (and the loopback server serves its
    // replies meanwhile): they are looked at every 20 ms.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000);
    // Clicks at `point` of the overlay once it takes the pointer there: the
    // overlay grows into the tone chooser and the panel as they open, and
    // takes the pointer only where it has drawn so far. False (and no click)
    // when it never does.
    static bool clickOnOverlay(QPoint point);

    // The clipboard's text as xsel reads it.
    static QByteArray clipboard();
    // xsel holds the user's clipboard, with `users`, written through a file
    // in `folder`; returns once the clipboard reads so.
    static void holdClipboard(const QString& folder, const QByteArray& users);

    // The settings document qelt reads when it starts.
    QString defaultsPath() const;
    // Its text as stored now (empty when there is none), for looks at what
    // qelt stored: read it through UserDefaults(UserDefaults::InMemoryDocument
    // { ... }), never through a UserDefaults over the file, which writes the
    // document when loading the action list seeds or repairs it, over what
    // qelt writes meanwhile.
    QByteArray storedDocument() const;
    // The loopback server as a service: "Loopback", model "m1".
    ServiceInstance loopbackService() const;
    // Stores `instance` as the only service and every channel's default, its
    // key in the session keyring; the key goes again with the test.
    void useService(const ServiceInstance& instance, const QString& key = QStringLiteral("sk-e2e"));

    // Starts the qelt program in `process` with these arguments.
    void startProgram(QProcess& process, const QStringList& arguments = {});
    // Starts qelt and waits until its log holds each of `lines`.
    void startQelt(const QStringList& lines = { QStringLiteral("热键注册"), QStringLiteral("辅助功能授权") });
    // Another program beside qelt, running when this returns; ended with the test.
    QProcess& launch(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& processEnvironment = QProcessEnvironment::systemEnvironment());
    // The tray host along the top of the screen, once its panel shows.
    void startTray();

    // Sends qelt's log to a file in its home instead of a pipe: a program it
    // starts in its place writes on into the same file after it has quit.
    // Call before starting it.
    void logToFile();
    // qelt's log so far.
    QString log();
    // A file in qelt's data folder ("last-action.txt"): its path, and its
    // text (empty when missing).
    QString supportPath(const QString& name) const;
    QString supportFile(const QString& name) const;
    // The record of the last selection qelt read ("last-selection.txt"),
    // with the selection's text where qelt is told to keep it
    // (`keepSelectionText`); and that record removed, before a selection
    // whose record is awaited.
    QString selectionRecord() const;
    void forgetSelectionRecord() const;
    void keepSelectionText();

    // Mousepad (or another GTK or Qt editor that draws dark text on white,
    // gedit, FeatherPad) on a new file of qelt's home holding `content`, running and
    // in front when this returns (a fatal failure otherwise): the file in
    // `notePath`, the editor in `editor`, its window in `noteArea`.
    void openNote(const QString& fileName, const QString& content, const QString& program = QStringLiteral("mousepad"));
    // The same with one of the small editors that stand in for applications
    // heavy to install (tests/editors/DocumentEditors.cpp), started with
    // these options ("--like-kde"): they say themselves where their lines are.
    void openStandIn(const QStringList& options, const QString& fileName, const QString& content);
    // A browser on a page of qelt's home whose field holds the lines of
    // `content` (its last line break left out), running when this returns.
    // Chromium with its accessibility on and a profile of its own.
    QProcess* startChromium(const QString& content, WebField field);
    QProcess* startChromium(const QString& content, bool textArea)
    {
        return startChromium(content, textArea ? WebField::textArea : WebField::editableBlock);
    }
    // Firefox with accessibility on and a profile of its own that asks
    // nothing at its first start. Told not to publish its selection
    // (PRIMARY), its selection is read through accessibility alone.
    QProcess* startFirefox(const QString& content, WebField field, bool publishesSelection = true);
    QProcess* startFirefox(const QString& content, bool textArea = true, bool publishesSelection = true)
    {
        return startFirefox(content, textArea ? WebField::textArea : WebField::editableBlock, publishesSelection);
    }
    // Kate (or KWrite, `program` "kwrite") on a file of qelt's home holding
    // `content`, with its accessibility on and its text alone in its view (no
    // line numbers, marks or folding beside it, which would put
    // accessibility's boxes of its characters a border's width off).
    QProcess* startKate(const QString& content, const QString& program = QStringLiteral("kate"));
    // The overlay near `point` (where a gesture ended), once it shows there.
    static std::optional<QRect> capsuleNear(const QPoint& point, int timeoutMs = 30000);
    // The PRIMARY selection's text, as xsel reads it.
    static QString primarySelection();
    // The editable text of `application` that holds `text`, once its window
    // is in front and accessibility shows that text; a null node (and a
    // failure that says which did not happen) otherwise.
    atspi::Node frontTextHolding(const QProcess& application, const QString& text);
    // The process of the window in front, as xdotool reads it.
    static QString frontPid();
    // Brings openNote's editor to the front, with the keyboard.
    void activateEditor();
    // The settings window on the screen, as another client finds it: a
    // viewable window of qelt's class titled "Qelt 设置" (or, in English,
    // "Qelt Settings"). (xdotool's title search cannot match Chinese without
    // a UTF-8 locale.)
    static std::optional<DesktopWindow> settingsWindow();
    // Brings the settings window to the front once it shows, so the pointer
    // and the keyboard reach it.
    void activateSettings();
    // A point on the note's text line `row` (0 first), `dx` points into it
    // (right of its first character's left edge). Lines past the note's end
    // follow at the same distance.
    QPoint onLine(int row, int dx) const;
    // Drags over the whole line `row`, past its end; where the drag ended.
    QPoint dragLine(int row);

    // Where the loopback service takes chat requests.
    static inline const QByteArray chatPath = QByteArrayLiteral("/v1/chat/completions");
    // Presses the field-rewrite hotkey `keys` until qelt has captured the
    // focused field and asked the model: an editor's text view may take the
    // focus a moment after its window comes to the front, and a press before
    // that is refused. A press follows only one qelt has refused. False when
    // no press got that far within 90 s.
    bool pressUntilRewriteRequested(const QString& keys = QStringLiteral("alt+r"));

    QTemporaryDir home;
    QTemporaryDir runtime;
    // qelt's: its home, runtime folder, xcb, zh_CN and one OpenMP thread.
    QProcessEnvironment environment;
    LoopbackServer server;
    QProcess qelt;
    QString notePath;
    QProcess* editor = nullptr;
    std::optional<QRect> noteArea;

private:
    // Where the note's first line starts (its left end, half way down) and
    // how far apart its lines are, as the editor itself says.
    QPoint m_firstLine;
    int m_linePitch = 0;

    // Asks a qelt that still runs to quit as a desktop session does at logout
    // (SIGTERM), and checks that it shut down cleanly: a normal exit with 0
    // and no sanitizer report. The sanitizer build looks for leaks as the
    // program exits and reports them with an exit code of its own, so there a
    // clean exit also says that the run leaked nothing.
    void expectCleanExit();

    QStringList m_tools;
    std::vector<std::unique_ptr<QProcess>> m_launched;
    QUuid m_serviceID;
    QString m_output;
    QString m_logFile;
};

} // namespace qelt::test
