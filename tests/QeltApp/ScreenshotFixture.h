#pragma once

// The roads that start from an image, on the simulated desktop: a scripted
// screen and recognizer, the real region selector driven with mouse events,
// the loopback model service as the screenshot channel's service, and the
// virtual clock for every delay.

#include "AppFixture.h"

#include "QeltApp/settings/HotkeySetting.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltLLM/support/ChatEvents.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "QeltPlatform/capture/ScreenOCR.h"
#include "QeltPlatform/capture/TextRecognizer.h"
#include "common/PngBytes.h"
#include "common/WaitUntil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>

#include <condition_variable>
#include <mutex>

namespace qelt::test
{

// Answers every recognition from a script keyed by the first language; a
// gate can hold the recognitions of one image until the test opens it.
class ScriptedRecognizer final : public TextRecognizer
{
public:
    QStringList supportedLanguages() const override
    {
        return { QStringLiteral("zh-Hans"), QStringLiteral("en-US") };
    }
    std::expected<std::vector<RecognitionScore::Line>, QString> recognize(
        const QImage& image, const QStringList& languages) override
    {
        std::unique_lock lock(mutex);
        ++calls;
        if (held && image.size() == *held) {
            opened.wait(lock, [this, &image] { return !held || image.size() != *held; });
        }
        if (answer) {
            return answer(image, languages.first());
        }
        return std::vector<RecognitionScore::Line> {};
    }
    void hold(QSize size)
    {
        std::lock_guard lock(mutex);
        held = size;
    }
    void open()
    {
        {
            std::lock_guard lock(mutex);
            held.reset();
        }
        opened.notify_all();
    }

    std::function<std::vector<RecognitionScore::Line>(const QImage&, const QString&)> answer;
    std::mutex mutex;
    std::condition_variable opened;
    std::optional<QSize> held;
    int calls = 0;
};

inline void mouse(QWidget* window, QEvent::Type type, QPointF position)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, window->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

class ScreenshotRoadsTest : public AppFixture
{
public:
    ScreenshotRoadsTest()
    {
        ScreenOCR::setRecognizer(&recognizer);
        recognizer.answer = [](const QImage&, const QString& language) {
            if (language == QStringLiteral("en-US")) {
                return std::vector<RecognitionScore::Line> { { QStringLiteral("Hello world"), 0.9f } };
            }
            return std::vector<RecognitionScore::Line> {};
        };
        server.route("POST", "/v1/chat/completions", chatStream({ QStringLiteral("你好"), QStringLiteral("，世界") }));
    }
    ~ScreenshotRoadsTest() override
    {
        recognizer.open();
        coordinator.reset();
        ScreenOCR::setRecognizer(nullptr);
    }

    // One service for every channel, answering from the loopback server.
    void configureService()
    {
        ServiceSettings settings;
        settings.instances
            = { ServiceInstance(QUuid::createUuid(), QStringLiteral("Loopback"), QStringLiteral("custom"), true,
                ProviderKind::openAICompatible, server.url(QStringLiteral("/v1")), QStringLiteral("m1")) };
        settings.routing.defaultID = settings.instances[0].id;
        secrets.items[settings.instances[0].secretAccount()] = QStringLiteral("sk-test");
        (void)ServiceStore(defaults, secrets).save(settings);
    }

    void start(bool withService = true)
    {
        if (withService) {
            configureService();
        }
        coordinator = launch();
        coordinator->settingsPresenter = [this] { ++settingsShown; };
        coordinator->screenshots().screenRecordingAlert = [this] {
            ++alerts;
            return false;
        };
    }

    StoredShortcut screenshotKey() const
    {
        return HotkeySetting::load(defaults).screenshot;
    }
    void pressHotkey()
    {
        ASSERT_TRUE(desktop->simHotkeys().press(screenshotKey().keyCode, screenshotKey().modifiers));
    }
    void releaseHotkey()
    {
        ASSERT_TRUE(desktop->simHotkeys().release(screenshotKey().keyCode, screenshotKey().modifiers));
    }

    RegionSelector& selector()
    {
        return coordinator->screenshots().regionSelector();
    }
    QWidget* selectorWindow()
    {
        return selector().windows().isEmpty() ? nullptr : selector().windows().first().data();
    }
    // A drag on the selector from one window point to another.
    void drag(QPointF from, QPointF to)
    {
        QWidget* window = selectorWindow();
        ASSERT_NE(window, nullptr) << "the region selector is not open";
        mouse(window, QEvent::MouseButtonPress, from);
        mouse(window, QEvent::MouseMove, to);
        mouse(window, QEvent::MouseButtonRelease, to);
    }
    double screenHeight() const
    {
        return QGuiApplication::primaryScreen()->geometry().height();
    }

    // Serves real events (worker threads, the loopback server) and virtual
    // time until the condition holds.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        return test::waitUntil(desktop->simClock(), condition, timeoutMs);
    }
    // Lets whatever is still under way finish (or not).
    void settle(int realMs = 200)
    {
        test::serveEventsFor(desktop->simClock(), realMs);
    }
    // Lines written since the last forgetLogs().
    QStringList recent() const
    {
        return lines().mid(m_mark);
    }
    void forgetLogs()
    {
        m_mark = lines().size();
    }
    // The hotkey tapped and a rectangle dragged; waits for the translation
    // (or a failure) to be logged.
    bool translateScreenshot(QPointF from = { 100, 100 }, QPointF to = { 300, 250 })
    {
        const qsizetype before = linesStartingWith(QStringLiteral("截图翻译")).size();
        pressHotkey();
        releaseHotkey();
        drag(from, to);
        return waitFor([&] { return linesStartingWith(QStringLiteral("截图翻译")).size() > before + 1; });
    }
    // What the main overlay's panel shows now.
    std::optional<OverlayMessage> shown() const
    {
        return coordinator->overlay()->surface().currentMessage();
    }

    bool logged(const QString& line) const
    {
        return recent().contains(line);
    }
    QStringList linesStartingWith(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : recent()) {
            if (line.startsWith(prefix)) {
                found << line;
            }
        }
        return found;
    }
    int chatRequests() const
    {
        return server.requestCount("POST", "/v1/chat/completions");
    }
    // A record the application leaves, once its writes are done.
    QString file(const QString& name) const
    {
        RecordWriter::drainAll();
        QFile f(QDir(support).filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    ScriptedRecognizer recognizer;
    LoopbackServer server;
    std::unique_ptr<Coordinator> coordinator;
    int settingsShown = 0;
    int alerts = 0;

private:
    qsizetype m_mark = 0;
};

} // namespace qelt::test
