#include "QeltPlatform/capture/ScreenOCR.h"

#include "QeltCore/Strings.h"
#include "QeltCore/text/TextReflow.h"
#include "QeltPlatform/capture/TesseractRecognizer.h"
#include "QeltPlatform/os/Platform.h"

#include <QLocale>
#include <QBuffer>
#include <QFuture>
#include <QPromise>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace qelt::ScreenOCR
{

namespace
{

std::atomic<TextRecognizer*> g_recognizer { nullptr };
// Bumped each time another recognizer is put in use (main thread only): a
// recognition that finds it moved on after an await asks its own nothing more.
quint64 g_recognizerTurn = 0;

// Passes and rests handed to worker threads and not yet ended: the recognizer
// they use is let go only after them.
std::mutex g_workMutex;
std::condition_variable g_workEnded;
int g_working = 0;

void beginWork()
{
    std::lock_guard lock(g_workMutex);
    ++g_working;
}

void endWork()
{
    {
        std::lock_guard lock(g_workMutex);
        --g_working;
    }
    g_workEnded.notify_all();
}

void waitForWork()
{
    std::unique_lock lock(g_workMutex);
    g_workEnded.wait(lock, [] { return g_working == 0; });
}

// Passes and rests run on threads of their own: Qt's shared pool also does the
// main thread's image work (scaling, conversions, large fills) while the main
// thread waits, and a recognition takes seconds.
class Workers final : public QThreadPool
{
public:
    Workers()
    {
        // A pass mostly waits for its engine, and a newer rectangle's passes
        // start while an older one's still run: however few the cores, they
        // do not queue behind each other.
        setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
    }
};

QThreadPool& workers()
{
    static Workers pool;
    return pool;
}

// Recognitions under way, and the wait after the last one before the
// recognizer rests (main thread only).
int g_running = 0;
Timer g_rest;

TextRecognizer& recognizer()
{
    TextRecognizer* chosen = g_recognizer.load();
    return chosen ? *chosen : TesseractRecognizer::shared();
}

std::optional<QByteArray> encodePNG(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return bytes;
}

using Pass = std::vector<RecognitionScore::Line>;

// What one pass found, or why it failed.
struct PassOutcome {
    Pass lines;
    QString error;
};

// One recognition on a worker thread.
QFuture<PassOutcome> startPass(TextRecognizer& recognizer, const QImage& image, QStringList languages)
{
    auto promise = std::make_shared<QPromise<PassOutcome>>();
    QFuture<PassOutcome> future = promise->future();
    promise->start();
    TextRecognizer* target = &recognizer;
    beginWork();
    workers().start([promise, image, languages = std::move(languages), target] {
        auto lines = target->recognize(image, languages);
        endWork();
        promise->addResult(lines ? PassOutcome { std::move(*lines), {} } : PassOutcome { {}, lines.error() });
        promise->finish();
    });
    return future;
}

// Held for the length of a recognition: the rest waits for the last to end.
class Running
{
public:
    Running()
    {
        ++g_running;
        g_rest.cancel();
    }
    ~Running()
    {
        if (--g_running > 0) {
            return;
        }
        g_rest = os::current().scheduler().after(restAfter, [] {
            TextRecognizer* target = &recognizer();
            // Ending engines takes a while; a recognition that starts meanwhile
            // simply starts its own.
            beginWork();
            workers().start([target] {
                target->rest();
                endWork();
            });
        });
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

} // namespace

QString OCRError::description() const
{
    switch (kind) {
    case Kind::captureFailed:
        return TrPlatform::tr("截图失败：%1").arg(detail);
    case Kind::recognitionFailed:
        return TrPlatform::tr("识别失败：%1").arg(detail);
    case Kind::noScreenRecordingPermission:
        return TrPlatform::tr("没有屏幕录制权限");
    case Kind::displayNotFound:
        return TrPlatform::tr("找不到包含该区域的显示器");
    case Kind::empty:
        break;
    }
    return TrPlatform::tr("没识别出文字");
}

QStringList defaultLanguages()
{
    return { QStringLiteral("zh-Hans"), QStringLiteral("en-US") };
}

QStringList supportedLanguages()
{
    const QStringList offered = recognizer().supportedLanguages();
    return offered.isEmpty() ? defaultLanguages() : offered;
}

QStringList sanitize(const QStringList& codes)
{
    const QStringList supported = supportedLanguages();
    QStringList kept;
    for (const QString& code : codes) {
        if (supported.contains(code)) {
            kept << code;
        }
    }
    return kept.isEmpty() ? defaultLanguages() : kept;
}

QString displayName(const QString& code)
{
    char localeId[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(code.toUtf8().constData(), localeId, sizeof localeId, nullptr, &status);
    if (U_FAILURE(status) || localeId[0] == '\0') {
        return code;
    }
    const icu::Locale locale(localeId);
    // Named in the interface language (the program sets it as the default
    // locale), which may differ from the locale the process was started in.
    const QLocale interface;
    const icu::Locale display(interface.language() == QLocale::C ? "en" : interface.name().toLatin1().constData());
    icu::UnicodeString language;
    locale.getDisplayLanguage(display, language);
    // ICU answers an unknown language with its code.
    if (language.isEmpty() || language == icu::UnicodeString::fromUTF8(locale.getLanguage())) {
        return code;
    }
    icu::UnicodeString name;
    locale.getDisplayName(display, name);
    return QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
}

bool hasPermission()
{
    return os::current().screenCapture().hasPermission();
}

bool requestPermission()
{
    return os::current().screenCapture().requestPermission();
}

QCoro::Task<Outcome> recognize(
    QRectF rect, QStringList languages, bool excludingOwnWindows, bool includeImage, std::optional<QString> dumpTo)
{
    const TimePoint start = os::current().clock().now();
    os::ScreenCapture& capture = os::current().screenCapture();
    if (!capture.hasPermission()) {
        co_return std::unexpected(OCRError { OCRError::Kind::noScreenRecordingPermission, {} });
    }
    const std::optional<os::CaptureDisplay> display = detail::displayFor(rect, capture.displays());
    if (!display || !display->displayID) {
        co_return std::unexpected(OCRError { OCRError::Kind::displayNotFound, {} });
    }
    const std::optional<QSize> pixels = detail::outputPixels(rect, display->backingScale);
    if (!pixels) {
        co_return std::unexpected(OCRError { OCRError::Kind::captureFailed, TrPlatform::tr("区域大小无效") });
    }
    auto image = co_await capture.grab(*display, detail::sourceRect(rect, *display), *pixels, excludingOwnWindows);
    if (!image) {
        co_return std::unexpected(OCRError { OCRError::Kind::captureFailed, image.error() });
    }
    std::optional<QByteArray> png;
    if (includeImage || dumpTo) {
        png = encodePNG(*image);
    }
    // Written before recognition, so the picture is there even when nothing is found.
    if (dumpTo && png) {
        QSaveFile file(*dumpTo);
        if (file.open(QIODevice::WriteOnly) && file.write(*png) == png->size()) {
            file.commit();
        }
    }
    auto outcome = co_await recognizeImageSince(*image, languages, start);
    if (outcome && includeImage) {
        outcome->imagePNG = png;
    }
    co_return outcome;
}

QCoro::Task<Outcome> recognizeImage(QImage image, QStringList languages, std::optional<QByteArray> imagePNG)
{
    auto outcome = co_await recognizeImageSince(std::move(image), std::move(languages), std::nullopt);
    if (outcome) {
        outcome->imagePNG = std::move(imagePNG);
    }
    co_return outcome;
}

QCoro::Task<Outcome> recognizeImageSince(QImage image, QStringList languages, std::optional<TimePoint> since)
{
    const TimePoint start = since.value_or(os::current().clock().now());
    const Running running;
    const QStringList candidates = sanitize(languages);
    // Every pass starts before any is awaited, so they run side by side. A
    // recognizer that reads its languages together gets one pass over all of
    // them: a line that mixes two is then read as it stands, where a pass led
    // by either language alone misreads the other's words.
    // The recognizer in use may be replaced while a pass is awaited (its owner
    // ending): it is asked only while it is still the one in use.
    TextRecognizer& target = recognizer();
    const quint64 turn = g_recognizerTurn;
    const bool together = target.readsLanguagesTogether();
    QList<QStringList> orders;
    QStringList languageOfPass;
    if (together) {
        QStringList order;
        for (const QString& candidate : candidates) {
            if (!order.contains(candidate)) {
                order << candidate;
            }
        }
        orders << order;
        languageOfPass << order.first();
    } else {
        for (const QString& candidate : candidates) {
            QStringList order { candidate };
            for (const QString& other : candidates) {
                if (other != candidate && !order.contains(other)) {
                    order << other;
                }
            }
            orders << order;
            languageOfPass << candidate;
        }
    }
    // A failing pass counts as one without lines; only when every pass failed
    // is the recognition itself at fault (for example, its engine could not
    // be loaded), and the user is told why.
    std::vector<Pass> passes;
    QStringList errors;
    size_t failed = 0;
    const auto runPasses = [&](const QList<QStringList>& batch) -> QCoro::Task<void> {
        QList<QFuture<PassOutcome>> futures;
        for (const QStringList& order : batch) {
            futures << startPass(target, image, order);
        }
        for (QFuture<PassOutcome>& future : futures) {
            PassOutcome outcome = co_await future;
            if (!outcome.error.isEmpty()) {
                ++failed;
                if (!errors.contains(outcome.error)) {
                    errors << outcome.error;
                }
            }
            passes.push_back(std::move(outcome.lines));
        }
    };
    co_await runPasses(orders);
    // Read together, a text with Chinese in it is read as it stands. A text
    // without any can still be Latin letters that the Chinese model misread
    // ("PLease" for "Please"): then each other language leads a pass of its
    // own too, and the score chooses.
    const auto hasHan = [](const Pass& pass) {
        return std::any_of(pass.begin(), pass.end(), [](const RecognitionScore::Line& line) {
            return std::any_of(
                line.text.cbegin(), line.text.cend(), [](QChar c) { return c.script() == QChar::Script_Han; });
        });
    };
    if (together && turn == g_recognizerTurn && failed == 0 && orders.size() == 1 && orders.first().size() > 1
        && !hasHan(passes.front())) {
        QList<QStringList> more;
        for (const QString& leader : orders.first().mid(1)) {
            QStringList order { leader };
            for (const QString& other : orders.first()) {
                if (other != leader) {
                    order << other;
                }
            }
            more << order;
            languageOfPass << leader;
        }
        co_await runPasses(more);
    }
    const std::optional<qsizetype> best = RecognitionScore::bestIndex(passes);
    if (!best) {
        if (failed > 0 && failed == passes.size()) {
            co_return std::unexpected(
                OCRError { OCRError::Kind::recognitionFailed, errors.join(QStringLiteral("；")) });
        }
        co_return std::unexpected(OCRError { OCRError::Kind::empty, {} });
    }
    const Pass& chosen = passes[static_cast<size_t>(*best)];
    Result result;
    for (const RecognitionScore::Line& line : chosen) {
        result.lines << line.text;
    }
    result.text = TextReflow::join(result.lines);
    result.elapsedMs = elapsedMs(start, os::current().clock().now());
    result.minConfidence = chosen.empty() ? 0.f : chosen.front().confidence;
    for (const RecognitionScore::Line& line : chosen) {
        result.minConfidence = std::min(result.minConfidence, line.confidence);
    }
    result.language = languageOfPass[*best];
    co_return result;
}

void setRecognizer(TextRecognizer* chosen)
{
    // A rest due belongs to the recognizer that was in use.
    g_rest.cancel();
    // Its passes already under way end first, so that its owner may free it as
    // soon as this returns. Only tests put another recognizer in use.
    waitForWork();
    g_recognizer.store(chosen);
    ++g_recognizerTurn;
}

namespace detail
{

std::optional<os::CaptureDisplay> displayFor(const QRectF& rect, const QList<os::CaptureDisplay>& displays)
{
    for (const os::CaptureDisplay& display : displays) {
        if (display.frame.intersects(rect)) {
            return display;
        }
    }
    if (displays.isEmpty()) {
        return std::nullopt;
    }
    return displays.first();
}

QRectF sourceRect(const QRectF& rect, const os::CaptureDisplay& display)
{
    return QRectF(
        rect.left() - display.frame.left(), display.frame.bottom() - rect.bottom(), rect.width(), rect.height());
}

std::optional<QSize> outputPixels(const QRectF& rect, double backingScale)
{
    const double width = rect.width() * backingScale;
    const double height = rect.height() * backingScale;
    constexpr double limit = 1 << 20;
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0 || width > limit || height > limit) {
        return std::nullopt;
    }
    return QSize(std::max(1, static_cast<int>(width)), std::max(1, static_cast<int>(height)));
}

} // namespace detail

} // namespace qelt::ScreenOCR
