#include "QeltApp/support/ProgramFixture.h"

#include "QeltApp/Coordinator.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ScreenGrab.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/ServiceStore.h"

#include "common/RunTool.h"
#include "common/WaitUntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMultiHash>
#include <QThread>
#include <QUrl>
#include <QStandardPaths>

#include <algorithm>

#include <signal.h>

namespace qelt::test
{

namespace
{

// The lines of text an editor shows in `area`: the left end of the first one,
// half way down, and how far apart they are.
struct TextLines {
    QPoint first;
    int pitch = 0;
};

// Finds at least `wanted` lines as bands of dark rows over the text view's
// white (the menu bar and any bar above the text are not white), in the left
// half of the area.
std::optional<TextLines> textLinesIn(const QRect& area, qsizetype wanted)
{
    const QImage image = grabScreen(area);
    if (image.isNull()) {
        return std::nullopt;
    }
    const int margin = 24;
    struct Band {
        int top;
        int bottom;
        int left;
    };
    QList<Band> bands;
    for (int y = 0; y < image.height(); ++y) {
        if (qGray(image.pixel(image.width() - margin, y)) < 250) {
            continue;
        }
        int left = -1;
        for (int x = 0; x < image.width() / 2; ++x) {
            if (qGray(image.pixel(x, y)) < 110) {
                left = x;
                break;
            }
        }
        if (left < 0) {
            continue;
        }
        if (!bands.isEmpty() && bands.last().bottom == y - 1) {
            bands.last().bottom = y;
            bands.last().left = std::min(bands.last().left, left);
        } else {
            bands.append(Band { y, y, left });
        }
    }
    // A line's glyphs are several rows high; a stray dark row is not a line.
    bands.removeIf([](const Band& band) { return band.bottom - band.top < 5; });
    if (bands.size() < wanted || bands.isEmpty()) {
        return std::nullopt;
    }
    // The caret stands on the first line at the start, taller than its
    // glyphs (FeatherPad's): where there are lines enough, the second and
    // third tell the pitch and where the first one is.
    if (bands.size() >= 3) {
        const Band& second = bands[1];
        const int pitch = bands[2].top - second.top;
        return TextLines { area.topLeft() + QPoint(second.left, (second.top + second.bottom) / 2 - pitch), pitch };
    }
    const Band& first = bands.first();
    const int pitch = bands.size() > 1 ? bands[1].top - first.top : (first.bottom - first.top + 1) * 3 / 2;
    return TextLines { area.topLeft() + QPoint(first.left, (first.top + first.bottom) / 2), pitch };
}

} // namespace

ProgramFixture::ProgramFixture(QStringList tools)
    : m_tools(std::move(tools))
{
}

void ProgramFixture::SetUp()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "no X display: run the suite under scripts/with-desktop";
    }
    for (const QString& tool : m_tools) {
        // A test that cannot drive its application tested nothing: a failure.
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            FAIL() << tool.toStdString() << " is missing: run scripts/bootstrap --tests";
        }
    }
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(runtime.isValid());
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("LANG", "zh_CN.UTF-8");
    // As a desktop session starts it: qelt sets the OpenMP limit for its
    // recognition helper alone.
    environment.remove("OMP_THREAD_LIMIT");
}

void ProgramFixture::TearDown()
{
    // qelt first: it must not see the others go.
    expectCleanExit();
    std::vector<QProcess*> processes { &qelt };
    for (auto it = m_launched.rbegin(); it != m_launched.rend(); ++it) {
        processes.push_back(it->get());
    }
    for (QProcess* process : processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    if (!m_serviceID.isNull()) {
        UserDefaults defaults(defaultsPath());
        KeychainStore keychain(Coordinator::applicationIdentifier);
        (void)ServiceStore(defaults, keychain).setAPIKey(std::nullopt, m_serviceID);
    }
}

void ProgramFixture::expectCleanExit()
{
    if (qelt.state() != QProcess::NotRunning) {
        qelt.terminate();
        // The sanitizer build looks through the whole heap on the way out.
        const bool ended = qelt.waitForFinished(60000);
        EXPECT_TRUE(ended) << "qelt did not end on SIGTERM";
        if (!ended) {
            qelt.kill();
            qelt.waitForFinished(5000);
        }
    }
    const QString output = log();
    EXPECT_EQ(qelt.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(qelt.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Sanitizer"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("runtime error:"))) << output.toStdString();
}

bool ProgramFixture::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return waitUntil(condition, timeoutMs, 20);
}

QByteArray ProgramFixture::clipboard()
{
    return runTool(QStringLiteral("xsel"), { "--clipboard", "--output" });
}

void ProgramFixture::holdClipboard(const QString& folder, const QByteArray& users)
{
    const QString usersFile = QDir(folder).filePath(QStringLiteral("users.txt"));
    QFile copied(usersFile);
    ASSERT_TRUE(copied.open(QIODevice::WriteOnly));
    ASSERT_EQ(copied.write(users), users.size());
    copied.close();
    runTool(QStringLiteral("sh"), { "-c", "xsel --clipboard --input < \"$0\"", usersFile });
    ASSERT_TRUE(waitFor([&] { return clipboard() == users; }));
}

QString ProgramFixture::defaultsPath() const
{
    return home.filePath(QStringLiteral(".config/Qelt/defaults.json"));
}

QByteArray ProgramFixture::storedDocument() const
{
    QFile file(defaultsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ServiceInstance ProgramFixture::loopbackService() const
{
    return ServiceInstance(QUuid::createUuid(), QStringLiteral("Loopback"), QStringLiteral("custom"), true,
        ProviderKind::openAICompatible, server.url(QStringLiteral("/v1")), QStringLiteral("m1"));
}

void ProgramFixture::useService(const ServiceInstance& instance, const QString& key)
{
    ServiceSettings settings;
    settings.instances = { instance };
    settings.routing.defaultID = instance.id;
    UserDefaults defaults(defaultsPath());
    KeychainStore keychain(Coordinator::applicationIdentifier);
    const ServiceStore store(defaults, keychain);
    ASSERT_TRUE(store.save(settings).has_value());
    m_serviceID = instance.id;
    ASSERT_TRUE(store.setAPIKey(key, instance.id).has_value());
}

bool ProgramFixture::clickOnOverlay(QPoint point)
{
    const bool taken = waitFor(
        [point] {
            const auto overlay = overlayDesktopWindow();
            return overlay && windowUnderPointer(point) == overlay->id;
        },
        10000);
    if (taken) {
        clickAt(point);
    }
    return taken;
}

void ProgramFixture::startProgram(QProcess& process, const QStringList& arguments)
{
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QELT_BINARY_DIR "/src/QeltApp/qelt"), arguments);
    ASSERT_TRUE(process.waitForStarted());
}

void ProgramFixture::startQelt(const QStringList& lines)
{
    startProgram(qelt);
    ASSERT_TRUE(waitFor([&] {
        const QString text = log();
        return std::all_of(lines.begin(), lines.end(), [&text](const QString& line) { return text.contains(line); });
    })) << log().toStdString();
}

QProcess& ProgramFixture::launch(
    const QString& program, const QStringList& arguments, const QProcessEnvironment& processEnvironment)
{
    QProcess& process = *m_launched.emplace_back(std::make_unique<QProcess>());
    process.setProcessEnvironment(processEnvironment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted()) << program.toStdString();
    return process;
}

namespace
{

// A page at `path` whose field holds `content`'s lines as `field` says, and
// the name of its file there.
void writePage(const QString& path, const QString& content, ProgramFixture::WebField field)
{
    using WebField = ProgramFixture::WebField;
    QString body = content;
    body.chop(1);
    const auto eachLineIn = [&body](const QString& element) {
        QString lines;
        for (const QString& line : body.split(QLatin1Char('\n'))) {
            lines += QStringLiteral("<%1>%2</%1>").arg(element, line.isEmpty() ? QStringLiteral("<br>") : line);
        }
        return lines;
    };
    switch (field) {
    case WebField::textArea:
        // Tall enough to show every line.
        body = QStringLiteral("<textarea rows=\"%1\" cols=\"60\">")
                   .arg(std::max<qsizetype>(12, body.count(QLatin1Char('\n')) + 2))
            + body + QStringLiteral("</textarea>");
        break;
    case WebField::editableBlock:
        body = QStringLiteral("<div contenteditable=\"true\">") + body.replace(u'\n', QStringLiteral("<br>"))
            + QStringLiteral("</div>");
        break;
    case WebField::divALine:
        // Its white space kept as it is given, as the web editors that hold
        // a block a line keep it (ProseMirror, Quill): two spaces, a tab and
        // spaces at a line's ends show as they are. Its letters small enough
        // for some thirty lines to show whole (the fallback font of Chinese
        // and emoji makes a line half as tall again as its letters).
        body = QStringLiteral("<div contenteditable=\"true\" style=\"white-space: pre-wrap; font-size: 13px\">")
            + eachLineIn(QStringLiteral("div")) + QStringLiteral("</div>");
        break;
    case WebField::paragraphALine:
        // Without the paragraphs' own margins, as a web editor shows them.
        body = QStringLiteral("<style>p { margin: 0 }</style><div contenteditable=\"true\">")
            + eachLineIn(QStringLiteral("p")) + QStringLiteral("</div>");
        break;
    case WebField::typedLines: {
        // As Chromium makes it of lines typed into an empty editable block:
        // the first line the block's own text, each line after it a <div>.
        const qsizetype firstBreak = body.indexOf(QLatin1Char('\n'));
        const QString first = body.left(firstBreak);
        body = body.mid(firstBreak + 1);
        body = QStringLiteral("<div contenteditable=\"true\">") + first + eachLineIn(QStringLiteral("div"))
            + QStringLiteral("</div>");
        break;
    }
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write((QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Note</title></head><body>") + body
        + QStringLiteral("</body></html>"))
                   .toUtf8());
}

QString pageName(ProgramFixture::WebField field)
{
    switch (field) {
    case ProgramFixture::WebField::textArea:
        return QStringLiteral("area.html");
    case ProgramFixture::WebField::editableBlock:
        return QStringLiteral("block.html");
    case ProgramFixture::WebField::divALine:
        return QStringLiteral("div-a-line.html");
    case ProgramFixture::WebField::paragraphALine:
        return QStringLiteral("p-a-line.html");
    case ProgramFixture::WebField::typedLines:
        return QStringLiteral("typed-lines.html");
    }
    return {};
}

} // namespace

QProcess* ProgramFixture::startChromium(const QString& content, WebField field)
{
    const QString page = home.filePath(pageName(field));
    writePage(page, content, field);
    return &launch(QStringLiteral("chromium"),
        { QStringLiteral("--no-sandbox"), QStringLiteral("--force-renderer-accessibility"),
            QStringLiteral("--no-first-run"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--user-data-dir=") + page + QStringLiteral(".profile"),
            QUrl::fromLocalFile(page).toString() },
        environment);
}

QProcess* ProgramFixture::startFirefox(const QString& content, WebField field, bool publishesSelection)
{
    const QString page = home.filePath(QStringLiteral("firefox-") + pageName(field));
    writePage(page, content, field);
    const QString profile = home.filePath(QStringLiteral("firefox-profile"));
    QDir().mkpath(profile);
    QFile prefs(QDir(profile).filePath(QStringLiteral("user.js")));
    EXPECT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n"
                "user_pref(\"app.update.auto\", false);\n");
    if (!publishesSelection) {
        prefs.write("user_pref(\"clipboard.autocopy\", false);\n");
    }
    prefs.close();
    QProcessEnvironment accessible = environment;
    accessible.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
    return &launch(QStringLiteral("firefox-esr"),
        { QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"), profile,
            QUrl::fromLocalFile(page).toString() },
        accessible);
}

QProcess* ProgramFixture::startKate(const QString& content, const QString& program)
{
    QDir().mkpath(home.filePath(QStringLiteral(".config")));
    QFile settings(home.filePath(QStringLiteral(".config/%1rc").arg(program)));
    EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[KTextEditor View]\nIcon Bar=false\nLine Numbers=false\nFolding Bar=false\n");
    settings.close();
    const QString path = home.filePath(program + QStringLiteral("-note.txt"));
    QFile note(path);
    EXPECT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(content.toUtf8());
    note.close();
    QProcessEnvironment accessible = environment;
    accessible.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Kate in a window of its own, not one of an instance already running;
    // KWrite always starts one.
    const QStringList own = program == QLatin1String("kate") ? QStringList { QStringLiteral("-n") } : QStringList();
    return &launch(program, own + QStringList { path }, accessible);
}

std::optional<QRect> ProgramFixture::capsuleNear(const QPoint& point, int timeoutMs)
{
    std::optional<QRect> panel;
    const bool shown = waitFor(
        [&] {
            panel = overlayWindow();
            return panel && std::abs(panel->center().x() - point.x()) < 120
                && std::abs(panel->center().y() - point.y()) < 80;
        },
        timeoutMs);
    return shown ? panel : std::nullopt;
}

QString ProgramFixture::primarySelection()
{
    return QString::fromUtf8(
        runTool(QStringLiteral("xsel"), { QStringLiteral("--primary"), QStringLiteral("--output") }));
}

atspi::Node ProgramFixture::frontTextHolding(const QProcess& application, const QString& text)
{
    if (!waitFor([&] { return frontPid() == QString::number(application.processId()); }, 90000)) {
        ADD_FAILURE() << application.program().toStdString() << " never came to the front";
        return {};
    }
    atspi::Node found = atspi::editableTextHolding(application.processId(), text);
    EXPECT_TRUE(found) << application.program().toStdString() << "'s text never showed on the accessibility bus";
    return found;
}

void ProgramFixture::startTray()
{
    launch(QStringLiteral("trayer"),
        { "--edge", "top", "--align", "right", "--widthtype", "request", "--expand", "false", "--transparent", "false",
            "--SetDockType", "true" });
    ASSERT_TRUE(waitFor(trayPanelShown));
}

void ProgramFixture::logToFile()
{
    m_logFile = home.filePath(QStringLiteral("qelt.log"));
    qelt.setStandardErrorFile(m_logFile);
}

QString ProgramFixture::log()
{
    if (!m_logFile.isEmpty()) {
        QFile file(m_logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    m_output += QString::fromUtf8(qelt.readAllStandardError());
    return m_output;
}

QString ProgramFixture::supportPath(const QString& name) const
{
    return home.filePath(QStringLiteral(".local/share/Qelt/") + name);
}

QString ProgramFixture::supportFile(const QString& name) const
{
    QFile file(supportPath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString ProgramFixture::selectionRecord() const
{
    return supportFile(QStringLiteral("last-selection.txt"));
}

void ProgramFixture::forgetSelectionRecord() const
{
    QFile::remove(supportPath(QStringLiteral("last-selection.txt")));
}

void ProgramFixture::keepSelectionText()
{
    UserDefaults(defaultsPath()).setBool(QStringLiteral("qelt.diagnostics.dumpText"), true);
}

bool ProgramFixture::pressUntilRewriteRequested(const QString& keys)
{
    const qsizetype before = server.requestCount("POST", chatPath);
    const QDeadlineTimer deadline(90000);
    while (!deadline.hasExpired()) {
        const qsizetype refused = log().count(QStringLiteral("输入框改写 ❌"));
        xdotool({ QStringLiteral("key"), keys });
        // However long a busy machine makes qelt take, the press is answered
        // before the next: a press while a run is under way would end it.
        if (!waitFor(
                [&] {
                    return server.requestCount("POST", chatPath) > before
                        || log().count(QStringLiteral("输入框改写 ❌")) > refused;
                },
                120000)) {
            return false;
        }
        if (server.requestCount("POST", chatPath) > before) {
            return true;
        }
        QThread::msleep(300);
    }
    return false;
}

void ProgramFixture::openNote(const QString& fileName, const QString& content, const QString& program)
{
    notePath = home.filePath(fileName);
    QFile note(notePath);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    ASSERT_EQ(note.write(content.toUtf8()), content.toUtf8().size());
    note.close();
    // A window of its own, not one of an instance already running.
    const QString own = program == QLatin1String("featherpad") || program == QLatin1String("gedit")
        ? QStringLiteral("--standalone")
        : QStringLiteral("--disable-server");
    // FeatherPad's tab bar and tool bar stand on white above the text, where
    // their labels would read as its first lines: it shows its text alone,
    // in a window tall enough for a note of some thirty lines.
    if (program == QLatin1String("featherpad")) {
        QDir().mkpath(home.filePath(QStringLiteral(".config/featherpad")));
        QFile settings(home.filePath(QStringLiteral(".config/featherpad/fp.conf")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[window]\nhideSingleTab=true\nnoToolbar=true\nhideSearchbar=true\nshowStatusbar=false\n"
                       "size=@Size(1000 720)\n");
    }
    editor = &launch(program, { own, notePath }, environment);
    ASSERT_TRUE(waitFor([&] { return (noteArea = windowArea(program)).has_value(); }));
    ASSERT_TRUE(waitFor([&] { return frontPid() == QString::number(editor->processId()); }));
    // Where the lines are drawn depends on the editor's face and on what it
    // shows above its text (a warning bar for root, a tool bar): they are
    // found on the screen, once the editor has drawn them.
    const qsizetype lines = content.count(QLatin1Char('\n')) + (content.endsWith(QLatin1Char('\n')) ? 0 : 1);
    std::optional<TextLines> found;
    ASSERT_TRUE(waitFor([&] {
        found = textLinesIn(*noteArea, std::min<qsizetype>(lines, 3));
        return found.has_value();
    })) << program.toStdString()
        << "'s text lines never showed";
    m_firstLine = found->first;
    m_linePitch = found->pitch;
}

void ProgramFixture::openStandIn(const QStringList& options, const QString& fileName, const QString& content)
{
    notePath = home.filePath(fileName);
    QFile note(notePath);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    ASSERT_EQ(note.write(content.toUtf8()), content.toUtf8().size());
    note.close();
    QProcessEnvironment settings = environment;
    // Qt decides at its start whether to show its interface to accessibility.
    settings.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QStringList arguments = options;
    arguments.insert(1, notePath);
    editor = &launch(QStringLiteral(QELT_TEST_EDITORS), arguments, settings);
    ASSERT_TRUE(waitFor([&] { return frontPid() == QString::number(editor->processId()); }));
    // "lines X Y PITCH": where the first line is drawn inside the window.
    QByteArray said;
    ASSERT_TRUE(waitFor([&] {
        said += editor->readAllStandardOutput();
        return said.contains('\n');
    })) << "the editor never said where its lines are";
    const QStringList words = QString::fromUtf8(said).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
    ASSERT_EQ(words.size(), 4) << said.toStdString();
    const QString window = xdotool({ QStringLiteral("getactivewindow") }).trimmed();
    noteArea = describeWindow(window).area;
    m_firstLine = noteArea->topLeft() + QPoint(words.at(1).toInt(), words.at(2).toInt());
    m_linePitch = words.at(3).toInt();
}

QString ProgramFixture::frontPid()
{
    return xdotool({ QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid") }).trimmed();
}

void ProgramFixture::activateEditor()
{
    xdotool({ "search", "--onlyvisible", "--class", "mousepad", "windowactivate", "--sync" });
    ASSERT_TRUE(waitFor([&] { return frontPid() == QString::number(editor->processId()); }));
}

std::optional<DesktopWindow> ProgramFixture::settingsWindow()
{
    for (const DesktopWindow& window : visibleWindows({ "--class", "qelt" })) {
        if (window.viewable
            && (window.title == QStringLiteral("Qelt 设置") || window.title == QStringLiteral("Qelt Settings"))) {
            return window;
        }
    }
    return std::nullopt;
}

void ProgramFixture::activateSettings()
{
    std::optional<DesktopWindow> shown;
    ASSERT_TRUE(waitFor([&] { return (shown = settingsWindow()).has_value(); }))
        << "the settings window is not on screen\n"
        << windowTree().toStdString();
    xdotool({ "windowactivate", "--sync", shown->id });
    ASSERT_TRUE(waitFor([&] { return xdotool({ "getactivewindow" }).trimmed() == shown->id; }));
}

QPoint ProgramFixture::onLine(int row, int dx) const
{
    return QPoint(m_firstLine.x() + dx, m_firstLine.y() + row * m_linePitch);
}

QPoint ProgramFixture::dragLine(int row)
{
    const QPoint from = onLine(row, 1);
    const QPoint to = onLine(row, 420);
    dragBetween(from, to);
    return to;
}

QList<pid_t> processTree(pid_t root)
{
    QMultiHash<pid_t, pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid …": the name may hold spaces and brackets.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) {
            children.insert(pid_t(fields.at(1).toInt()), pid);
        }
    }
    QList<pid_t> tree { root };
    for (qsizetype i = 0; i < tree.size(); ++i) {
        tree += children.values(tree.at(i));
    }
    return tree;
}

void signalProcessTree(pid_t root, int signal)
{
    for (const pid_t pid : processTree(root)) {
        ::kill(pid, signal);
    }
}

} // namespace qelt::test
