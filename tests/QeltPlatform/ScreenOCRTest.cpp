#include "QeltPlatform/capture/ScreenOCR.h"
#include "QeltPlatform/capture/TesseractRecognizer.h"

#include "QeltPlatform/support/TextImage.h"

#include "SimFixture.h"
#include "common/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QThreadPool>

#include <unicode/locid.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace qelt;

namespace
{

// Answers from a script: one list of lines per first language, and a record
// of the language orders it was asked with.
class ScriptedRecognizer final : public TextRecognizer
{
public:
    QStringList supportedLanguages() const override
    {
        return supported;
    }
    bool readsLanguagesTogether() const override
    {
        noteUseAfterEnd();
        return together;
    }
    std::expected<std::vector<RecognitionScore::Line>, QString> recognize(
        const QImage&, const QStringList& languages) override
    {
        noteUseAfterEnd();
        std::unique_lock lock(mutex);
        asked << languages.join(u',');
        opened.wait(lock, [this] { return !held; });
        if (failing.contains(languages.first())) {
            return std::unexpected(QStringLiteral("engine failed"));
        }
        return answers.value(languages.first());
    }
    void rest() override
    {
        ++rests;
    }

    QStringList supported { QStringLiteral("zh-Hans"), QStringLiteral("en-US"), QStringLiteral("ja-JP") };
    QMap<QString, std::vector<RecognitionScore::Line>> answers;
    QStringList failing;
    bool together = false;
    std::atomic<int> rests = 0;
    std::mutex mutex;
    QStringList asked;
    // A held recognizer keeps its passes waiting until opened.
    bool held = false;
    std::condition_variable opened;
    // Set once its owner has let it go: it must not be asked anything after.
    std::atomic<bool> ended = false;
    mutable std::atomic<int> usesAfterEnd = 0;

    void open()
    {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        opened.notify_all();
    }
    qsizetype askedCount()
    {
        std::lock_guard lock(mutex);
        return asked.size();
    }

private:
    void noteUseAfterEnd() const
    {
        if (ended) {
            ++usesAfterEnd;
        }
    }
};

class ScopedRecognizer
{
public:
    explicit ScopedRecognizer(TextRecognizer* recognizer)
    {
        ScreenOCR::setRecognizer(recognizer);
    }
    ~ScopedRecognizer()
    {
        ScreenOCR::setRecognizer(nullptr);
    }
};

QString withoutBlanks(QString text)
{
    text.remove(u' ');
    text.remove(u'\n');
    return text;
}

class ScreenOCRTest : public test::SimDesktopTest
{
};

} // namespace

TEST_F(ScreenOCRTest, SanitizeKeepsSupportedCodesInOrder)
{
    ScriptedRecognizer recognizer;
    ScopedRecognizer installedRecognizer(&recognizer);
    struct Case {
        QStringList given;
        QStringList expected;
    };
    const Case cases[] = {
        { { QStringLiteral("en-US"), QStringLiteral("xx-XX") }, { QStringLiteral("en-US") } },
        { { QStringLiteral("xx-XX") }, { QStringLiteral("zh-Hans"), QStringLiteral("en-US") } },
        { {}, { QStringLiteral("zh-Hans"), QStringLiteral("en-US") } },
        { { QStringLiteral("ja-JP"), QStringLiteral("en-US"), QStringLiteral("ja-JP") },
            { QStringLiteral("ja-JP"), QStringLiteral("en-US"), QStringLiteral("ja-JP") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.join(u',').toStdString());
        EXPECT_EQ(ScreenOCR::sanitize(c.given), c.expected);
    }
}

TEST_F(ScreenOCRTest, BestPassWinsAndTiesGoToTheFirstCandidate)
{
    ScriptedRecognizer recognizer;
    ScopedRecognizer installedRecognizer(&recognizer);
    const QImage image(10, 10, QImage::Format_RGB32);
    struct Case {
        const char* name;
        std::vector<RecognitionScore::Line> zh;
        std::vector<RecognitionScore::Line> en;
        QString language;
        QString text;
    };
    const Case cases[] = {
        { "English scores higher", { { QStringLiteral("Hel1o"), 0.3f } }, { { QStringLiteral("Hello"), 0.9f } },
            QStringLiteral("en-US"), QStringLiteral("Hello") },
        { "equal scores", { { QStringLiteral("ab"), 0.5f } }, { { QStringLiteral("cd"), 0.5f } },
            QStringLiteral("zh-Hans"), QStringLiteral("ab") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recognizer.answers = { { QStringLiteral("zh-Hans"), c.zh }, { QStringLiteral("en-US"), c.en } };
        auto task = ScreenOCR::recognizeImage(image, ScreenOCR::defaultLanguages(), QByteArray("png"));
        const ScreenOCR::Outcome outcome = finish(task);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->language, c.language);
        EXPECT_EQ(outcome->text, c.text);
        EXPECT_EQ(outcome->imagePNG, QByteArray("png"));
    }
    recognizer.asked.sort();
    EXPECT_TRUE(recognizer.asked.contains(QStringLiteral("zh-Hans,en-US")));
    EXPECT_TRUE(recognizer.asked.contains(QStringLiteral("en-US,zh-Hans")));
}

// A recognizer that reads its languages together is asked once, with the
// candidates in their order (a repeated one once), and its reading is reported
// under the first candidate.
TEST_F(ScreenOCRTest, LanguagesReadTogetherTakeOnePassInCandidateOrder)
{
    ScriptedRecognizer recognizer;
    recognizer.together = true;
    ScopedRecognizer installedRecognizer(&recognizer);
    struct Case {
        QStringList candidates;
        QString asked;
        QString language;
    };
    const Case cases[] = {
        { {}, QStringLiteral("zh-Hans,en-US"), QStringLiteral("zh-Hans") },
        { { QStringLiteral("en-US"), QStringLiteral("zh-Hans") }, QStringLiteral("en-US,zh-Hans"),
            QStringLiteral("en-US") },
        { { QStringLiteral("ja-JP"), QStringLiteral("en-US"), QStringLiteral("ja-JP") }, QStringLiteral("ja-JP,en-US"),
            QStringLiteral("ja-JP") },
        { { QStringLiteral("en-US") }, QStringLiteral("en-US"), QStringLiteral("en-US") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.toStdString());
        recognizer.asked.clear();
        recognizer.answers = { { c.candidates.value(0, QStringLiteral("zh-Hans")),
            { { QStringLiteral("把 report 发给我"), 0.9f } } } };
        auto task = ScreenOCR::recognizeImage(QImage(10, 10, QImage::Format_RGB32), c.candidates, std::nullopt);
        const ScreenOCR::Outcome outcome = finish(task);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(recognizer.asked, QStringList { c.asked });
        EXPECT_EQ(outcome->language, c.language);
        EXPECT_EQ(outcome->text, QStringLiteral("把 report 发给我"));
    }

    // A reading without Chinese in it may be Latin letters the Chinese model
    // misread: each other language then leads a pass too, and the score chooses.
    recognizer.asked.clear();
    recognizer.answers = { { QStringLiteral("zh-Hans"), { { QStringLiteral("PLease review"), 0.6f } } },
        { QStringLiteral("en-US"), { { QStringLiteral("Please review"), 0.95f } } } };
    {
        auto task = ScreenOCR::recognizeImage(QImage(10, 10, QImage::Format_RGB32), {}, std::nullopt);
        const ScreenOCR::Outcome outcome = finish(task);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(recognizer.asked, (QStringList { QStringLiteral("zh-Hans,en-US"), QStringLiteral("en-US,zh-Hans") }));
        EXPECT_EQ(outcome->text, QStringLiteral("Please review"));
        EXPECT_EQ(outcome->language, QStringLiteral("en-US"));
    }

    // Its one pass failing is the recognition failing, with the reason.
    recognizer.failing << QStringLiteral("zh-Hans");
    auto task = ScreenOCR::recognizeImage(QImage(4, 4, QImage::Format_RGB32), {}, std::nullopt);
    const ScreenOCR::Outcome outcome = finish(task);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().description(), QStringLiteral("识别失败：engine failed"));
}

// A test, or a recognizer's owner ending, may put another recognizer in use
// while a recognition is still waiting for a pass: once the switch returns,
// the old recognizer is asked nothing more, so its owner may free it at once.
TEST_F(ScreenOCRTest, ARecognizerReplacedDuringARecognitionIsAskedNothingMore)
{
    ScriptedRecognizer first;
    first.together = true;
    // Without Chinese in the reading, a second pass led by English would follow.
    first.answers = { { QStringLiteral("zh-Hans"), { { QStringLiteral("PLease review"), 0.6f } } },
        { QStringLiteral("en-US"), { { QStringLiteral("Please review"), 0.95f } } } };
    first.held = true;
    ScriptedRecognizer second;
    ScopedRecognizer installedRecognizer(&first);
    auto task = ScreenOCR::recognizeImage(QImage(10, 10, QImage::Format_RGB32), {}, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return first.askedCount() == 1; }));
    first.open();
    ScreenOCR::setRecognizer(&second);
    first.ended = true;
    const ScreenOCR::Outcome outcome = finish(task);
    EXPECT_EQ(first.usesAfterEnd, 0);
    EXPECT_EQ(first.askedCount(), 1);
    EXPECT_EQ(second.askedCount(), 0);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->text, QStringLiteral("PLease review"));
}

// A recognition takes seconds; Qt's shared thread pool also does the main
// thread's own image work (scaling, conversions, large fills) and the main
// thread waits for it there. A recognition under way, however long, leaves
// that pool free, also on a machine whose pool has a single thread.
TEST_F(ScreenOCRTest, ARecognitionUnderWayLeavesQtsSharedThreadsFree)
{
    ScriptedRecognizer held;
    held.answers = { { QStringLiteral("zh-Hans"), { { QStringLiteral("稍后再说"), 0.9f } } } };
    held.held = true;
    ScopedRecognizer installedRecognizer(&held);
    // However the test ends, the recognition is let go and the shared pool
    // given back its threads.
    struct SharedPoolOfOneThread {
        explicit SharedPoolOfOneThread(ScriptedRecognizer& held)
            : recognizer(held)
        {
            pool.setMaxThreadCount(1);
        }
        ~SharedPoolOfOneThread()
        {
            recognizer.open();
            pool.waitForDone();
            pool.setMaxThreadCount(threads);
        }
        ScriptedRecognizer& recognizer;
        QThreadPool& pool = *QThreadPool::globalInstance();
        const int threads = pool.maxThreadCount();
    } shared(held);
    auto task
        = ScreenOCR::recognizeImage(QImage(10, 10, QImage::Format_RGB32), { QStringLiteral("zh-Hans") }, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return held.askedCount() == 1; }));

    std::atomic<bool> ran = false;
    shared.pool.start([&ran] { ran = true; });
    EXPECT_TRUE(test::waitUntil([&] { return ran.load(); }, 3000)) << "Qt's shared pool waited for the recognition";

    held.open();
    const ScreenOCR::Outcome outcome = finish(task);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->text, QStringLiteral("稍后再说"));
}

// The recognizer rests a minute after the last recognition ended, not
// sooner, and a recognition in that minute starts the minute again.
TEST_F(ScreenOCRTest, RecognizerRestsAMinuteAfterTheLastRecognition)
{
    ScriptedRecognizer recognizer;
    recognizer.answers = { { QStringLiteral("zh-Hans"), { { QStringLiteral("字"), 0.9f } } } };
    ScopedRecognizer installedRecognizer(&recognizer);
    const QImage image(4, 4, QImage::Format_RGB32);
    auto first = ScreenOCR::recognizeImage(image, {}, std::nullopt);
    ASSERT_TRUE(finish(first).has_value());
    clock().advance(ScreenOCR::restAfter - std::chrono::seconds(1));
    auto second = ScreenOCR::recognizeImage(image, {}, std::nullopt);
    ASSERT_TRUE(finish(second).has_value());
    clock().advance(ScreenOCR::restAfter - std::chrono::seconds(1));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(recognizer.rests, 0);
    clock().advance(std::chrono::seconds(2));
    EXPECT_TRUE(test::waitUntil([&] { return recognizer.rests == 1; }));
    // Resting is done once; nothing more is due.
    clock().advance(ScreenOCR::restAfter * 2);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(recognizer.rests, 1);
}

TEST_F(ScreenOCRTest, NothingRecognisedIsEmpty)
{
    ScriptedRecognizer recognizer;
    recognizer.failing << QStringLiteral("en-US");
    recognizer.answers = { { QStringLiteral("zh-Hans"), { { QStringLiteral("x"), 0.f } } } };
    ScopedRecognizer installedRecognizer(&recognizer);
    auto task = ScreenOCR::recognizeImage(QImage(4, 4, QImage::Format_RGB32), {}, std::nullopt);
    const ScreenOCR::Outcome outcome = finish(task);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, ScreenOCR::OCRError::Kind::empty);
    EXPECT_EQ(outcome.error().description(), QStringLiteral("没识别出文字"));
}

TEST_F(ScreenOCRTest, EveryPassFailingIsARecognitionErrorWithItsReason)
{
    ScriptedRecognizer recognizer;
    recognizer.failing << QStringLiteral("zh-Hans") << QStringLiteral("en-US");
    ScopedRecognizer installedRecognizer(&recognizer);
    auto task = ScreenOCR::recognizeImage(QImage(4, 4, QImage::Format_RGB32), {}, std::nullopt);
    const ScreenOCR::Outcome outcome = finish(task);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, ScreenOCR::OCRError::Kind::recognitionFailed);
    // Both passes failed for the same reason: it is told once.
    EXPECT_EQ(outcome.error().description(), QStringLiteral("识别失败：engine failed"));
}

TEST_F(ScreenOCRTest, CaptureChoosesTheDisplayAndPixelSize)
{
    ScriptedRecognizer recognizer;
    recognizer.answers = { { QStringLiteral("zh-Hans"), { { QStringLiteral("字"), 0.9f } } } };
    ScopedRecognizer installedRecognizer(&recognizer);
    auto& capture = desktop->simCapture();
    capture.screens = { { QRectF(0, 0, 1440, 900), 2.0, 1 }, { QRectF(1440, 0, 1920, 1080), 1.0, 2 } };
    struct Case {
        const char* name;
        QRectF rect;
        quint32 display;
        QRectF source;
        QSize pixels;
    };
    const Case cases[] = {
        { "primary at 2x", QRectF(100, 800, 200, 50), 1, QRectF(100, 50, 200, 50), QSize(400, 100) },
        { "secondary", QRectF(1540, 100, 200, 150), 2, QRectF(100, 830, 200, 150), QSize(200, 150) },
        { "across both: the first that it touches", QRectF(1400, 100, 100, 100), 1, QRectF(1400, 700, 100, 100),
            QSize(200, 200) },
        { "on no screen: the primary", QRectF(-500, -500, 10, 10), 1, QRectF(-500, 1390, 10, 10), QSize(20, 20) },
        { "0.3 points wide at 2x", QRectF(10, 10, 0.3, 10), 1, QRectF(10, 880, 0.3, 10), QSize(1, 20) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.grabs.clear();
        auto task = ScreenOCR::recognize(c.rect, {}, true, false);
        ASSERT_TRUE(finish(task).has_value());
        ASSERT_EQ(capture.grabs.size(), 1);
        EXPECT_EQ(capture.grabs[0].display.displayID, c.display);
        EXPECT_EQ(capture.grabs[0].sourceRect, c.source);
        EXPECT_EQ(capture.grabs[0].outputPixels, c.pixels);
        EXPECT_TRUE(capture.grabs[0].excludingOwnWindows);
    }
}

TEST_F(ScreenOCRTest, PermissionFailuresAndTheDiagnosticPicture)
{
    ScriptedRecognizer recognizer;
    ScopedRecognizer installedRecognizer(&recognizer);
    auto& capture = desktop->simCapture();

    capture.permitted = false;
    auto refused = ScreenOCR::recognize(QRectF(0, 0, 10, 10), {}, true, false);
    ASSERT_FALSE(finish(refused).has_value());
    EXPECT_EQ(QCoro::waitFor(refused).error().kind, ScreenOCR::OCRError::Kind::noScreenRecordingPermission);
    EXPECT_EQ(capture.permissionRequests, 0);
    EXPECT_TRUE(capture.grabs.isEmpty());

    capture.permitted = true;
    capture.failure = QStringLiteral("no pixels");
    auto failed = ScreenOCR::recognize(QRectF(0, 0, 10, 10), {}, true, false);
    const auto failure = finish(failed);
    ASSERT_FALSE(failure.has_value());
    EXPECT_EQ(failure.error().description(), QStringLiteral("截图失败：no pixels"));

    // The picture is written before recognition, even when it finds nothing,
    // and stays out of the result unless asked for.
    capture.failure.reset();
    QTemporaryDir dir;
    const QString dump = dir.filePath(QStringLiteral("last-ocr.png"));
    auto dumped = ScreenOCR::recognize(QRectF(0, 0, 30, 20), {}, true, false, dump);
    const auto empty = finish(dumped);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().kind, ScreenOCR::OCRError::Kind::empty);
    EXPECT_EQ(QImage(dump).size(), QSize(30, 20));

    recognizer.answers = { { QStringLiteral("zh-Hans"), { { QStringLiteral("字"), 0.9f } } } };
    auto withoutImage = ScreenOCR::recognize(QRectF(0, 0, 30, 20), {}, true, false, dump);
    const auto found = finish(withoutImage);
    ASSERT_TRUE(found.has_value());
    EXPECT_FALSE(found->imagePNG.has_value());
    auto withImage = ScreenOCR::recognize(QRectF(0, 0, 30, 20), {}, true, true);
    const auto shown = finish(withImage);
    ASSERT_TRUE(shown.has_value());
    ASSERT_TRUE(shown->imagePNG.has_value());
    EXPECT_EQ(QImage::fromData(*shown->imagePNG).size(), QSize(30, 20));

    EXPECT_FALSE(ScreenOCR::detail::outputPixels(QRectF(0, 0, 1e300, 10), 2.0).has_value());
}

// Languages are named in the interface language, the program's default
// locale, whatever the process's own locale says.
TEST(ScreenOCRNames, DisplayNamesFollowTheInterfaceLanguage)
{
    struct Case {
        QLocale interface;
        const char* processLocale;
        QString chinese;
        QString english;
    };
    const Case cases[] = {
        { QLocale(QLocale::English, QLocale::UnitedStates), "zh_CN", QStringLiteral("Chinese (Simplified)"),
            QStringLiteral("English (United States)") },
        { QLocale(QLocale::Chinese, QLocale::China), "en_US", QStringLiteral("中文（简体）"),
            QStringLiteral("英语（美国）") },
    };
    const icu::Locale previous = icu::Locale::getDefault();
    const QLocale previousInterface;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interface.name().toStdString());
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.processLocale), status);
        QLocale::setDefault(c.interface);
        EXPECT_EQ(ScreenOCR::displayName(QStringLiteral("zh-Hans")), c.chinese);
        EXPECT_EQ(ScreenOCR::displayName(QStringLiteral("en-US")), c.english);
        EXPECT_EQ(ScreenOCR::displayName(QStringLiteral("qq-ZZ")), QStringLiteral("qq-ZZ"));
    }
    QLocale::setDefault(previousInterface);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(previous, status);
}

// Every language whose data is installed is offered under a code that names a
// real language and region, in the order of the offer.
TEST(TesseractRecognizerTest, OffersInstalledDataUnderWellFormedCodes)
{
    QTemporaryDir data;
    const QStringList dataNames { "eng", "fra", "ita", "deu", "spa", "por", "chi_sim", "chi_tra", "kor", "jpn", "rus",
        "ukr", "tha", "vie", "ara" };
    for (const QString& name : dataNames) {
        QFile file(data.filePath(name + ".traineddata"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QStringList offered = TesseractRecognizer(data.path()).supportedLanguages();
    EXPECT_EQ(offered.size(), dataNames.size());
    for (const QString& code : offered) {
        SCOPED_TRACE(code.toStdString());
        const QString name = ScreenOCR::displayName(code);
        EXPECT_NE(name, code);
        if (code.contains(u'-') && code.section(u'-', 1).size() == 2) {
            // A region code that names no region is shown raw inside the name.
            EXPECT_FALSE(name.contains(code.section(u'-', 1) + u')')) << name.toStdString();
        }
    }
    EXPECT_TRUE(offered.contains(QStringLiteral("vi-VN")));
    EXPECT_EQ(ScreenOCR::displayName(QStringLiteral("vi-VN")), QStringLiteral("Vietnamese (Vietnam)"));
    QLocale::setDefault(previous);

    QFile::remove(data.filePath("fra.traineddata"));
    EXPECT_FALSE(TesseractRecognizer(data.path()).supportedLanguages().contains(QStringLiteral("fr-FR")));
}

TEST(TesseractRecognizerTest, RecognisesRenderedChineseAndEnglish)
{
    TesseractRecognizer recognizer;
    const QStringList supported = recognizer.supportedLanguages();
    if (!supported.contains(QStringLiteral("zh-Hans")) || !supported.contains(QStringLiteral("en-US"))) {
        GTEST_SKIP() << "the Chinese and English recognition data are not installed";
    }
    ScreenOCR::setRecognizer(&recognizer);
    struct Case {
        const char* name;
        QStringList lines;
        int pixelSize;
        QString language;
    };
    const Case cases[] = {
        { "English line, 20 px", { QStringLiteral("The quick brown fox jumps over the lazy dog.") }, 20, {} },
        { "English line, 14 px", { QStringLiteral("Please review the attached report by Friday.") }, 14, {} },
        { "Chinese line, 20 px", { QStringLiteral("今天天气很好，我们去公园散步吧。") }, 20,
            QStringLiteral("zh-Hans") },
        { "Chinese line, 14 px", { QStringLiteral("请在周五之前审阅附件中的报告。") }, 14, QStringLiteral("zh-Hans") },
        // Read by a pass led by either language alone, the Chinese words of
        // this line came out as Latin letters and digits.
        { "Chinese and English mixed in one line, 18 px", { QStringLiteral("请把 Q3 report 发给 Alice，谢谢。") }, 18,
            QStringLiteral("zh-Hans") },
        { "Chinese paragraph of two lines",
            { QStringLiteral("这个版本修复了登录页面的问题，"), QStringLiteral("并且提升了同步速度。") }, 18,
            QStringLiteral("zh-Hans") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<ScreenOCR::Outcome> task = ScreenOCR::recognizeImage(
            test::renderTextLines(c.lines, c.pixelSize), ScreenOCR::defaultLanguages(), std::nullopt);
        const ScreenOCR::Outcome outcome = QCoro::waitFor(task);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(withoutBlanks(outcome->text).toStdString(), withoutBlanks(c.lines.join(QString())).toStdString());
        if (!c.language.isEmpty()) {
            EXPECT_EQ(outcome->language, c.language);
        }
        EXPECT_GT(outcome->minConfidence, 0.5f);
    }
    ScreenOCR::setRecognizer(nullptr);
}

// Recognition runs in a helper process with OpenMP held to one thread in its
// environment alone: this process neither loads Tesseract nor changes its
// own environment. The helper is started on the first recognition, reused
// for the next, and ended by rest(); a helper killed in the middle of a
// recognition fails that recognition with the reason, and the next one
// starts a fresh helper and reads as well as before.
namespace
{

// What a process has read through its read calls so far ("rchar" of /proc/<pid>/io).
std::optional<qint64> bytesRead(pid_t pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return std::nullopt;
}

} // namespace

TEST(TesseractRecognizerTest, RecognisesInAHelperProcessStartedOnDemand)
{
    TesseractRecognizer recognizer;
    if (!recognizer.supportedLanguages().contains(QStringLiteral("en-US"))) {
        GTEST_SKIP() << "the English recognition data are not installed";
    }
    const QByteArray ownLimit = qgetenv("OMP_THREAD_LIMIT");
    EXPECT_EQ(recognizer.helperProcessId(), 0);
    const QImage page = test::renderTextLines({ QStringLiteral("Hello from the helper") }, 20);
    const auto first = recognizer.recognize(page, { QStringLiteral("en-US") });
    ASSERT_TRUE(first.has_value()) << first.error().toStdString();
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ(first->front().text, QStringLiteral("Hello from the helper"));
    EXPECT_GT(first->front().confidence, 0.5f);
    EXPECT_LE(first->front().confidence, 1.0f);

    const pid_t helper = recognizer.helperProcessId();
    ASSERT_GT(helper, 0);
    QFile environment(QStringLiteral("/proc/%1/environ").arg(helper));
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    const QList<QByteArray> variables = environment.readAll().split('\0');
    const QByteArray expectedLimit = ownLimit.isNull() ? QByteArray("1") : ownLimit;
    EXPECT_TRUE(variables.contains("OMP_THREAD_LIMIT=" + expectedLimit));
    EXPECT_EQ(qgetenv("OMP_THREAD_LIMIT"), ownLimit);
    QFile ownMaps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(ownMaps.open(QIODevice::ReadOnly));
    const QByteArray maps = ownMaps.readAll();
    EXPECT_FALSE(maps.contains("libtesseract")) << "Tesseract is loaded into the recognising process";

    // The next recognition goes to the same helper.
    ASSERT_TRUE(recognizer.recognize(page, { QStringLiteral("en-US") }).has_value());
    EXPECT_EQ(recognizer.helperProcessId(), helper);

    // rest() ends it: the process is gone, not merely idle.
    recognizer.rest();
    EXPECT_EQ(recognizer.helperProcessId(), 0);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(helper)));

    // Killed in the middle of a recognition of a page large enough to take a
    // while: that recognition fails and says why, without waiting for the
    // answer limit.
    const QImage paragraph
        = test::renderTextLines({ QStringLiteral("A paragraph long enough to keep the helper busy for a moment,"),
                                    QStringLiteral("so that it is killed while it recognises these lines of text,"),
                                    QStringLiteral("and the recognition that waits for it learns what happened.") },
            20);
    ASSERT_TRUE(recognizer.recognize(page, { QStringLiteral("en-US") }).has_value());
    const pid_t busy = recognizer.helperProcessId();
    ASSERT_GT(busy, 0);
    // Killed once the page is in its hands: a helper found ended before that
    // is replaced by a fresh one, and the recognition would succeed. It has
    // the page once it has read at least the page's own pixels (it is sent
    // in RGB, no smaller).
    const auto readBefore = bytesRead(busy);
    ASSERT_TRUE(readBefore.has_value());
    const qint64 pageBytes = qint64(paragraph.width()) * paragraph.height() * 3;
    std::expected<std::vector<RecognitionScore::Line>, QString> interrupted;
    std::thread recognising([&] { interrupted = recognizer.recognize(paragraph, { QStringLiteral("en-US") }); });
    const bool handedOver = test::waitUntil(
        [&] {
            const auto read = bytesRead(busy);
            return read && *read - *readBefore >= pageBytes;
        },
        60000, 1);
    ::kill(busy, SIGKILL);
    recognising.join();
    ASSERT_TRUE(handedOver) << "the helper never read the page";
    ASSERT_FALSE(interrupted.has_value());
    EXPECT_TRUE(interrupted.error().startsWith(QStringLiteral("文字识别程序意外结束（signal 9")))
        << interrupted.error().toStdString();
    EXPECT_EQ(recognizer.helperProcessId(), 0);

    const auto again = recognizer.recognize(page, { QStringLiteral("en-US") });
    ASSERT_TRUE(again.has_value()) << again.error().toStdString();
    ASSERT_EQ(again->size(), 1u);
    EXPECT_EQ(again->front().text, QStringLiteral("Hello from the helper"));
    EXPECT_NE(recognizer.helperProcessId(), busy);

    // Interrupted (as when the program ends), a recognition under way fails
    // at once, and the helper goes with it.
    const pid_t interruptedHelper = recognizer.helperProcessId();
    std::atomic<bool> done = false;
    std::thread waiting([&] {
        interrupted = recognizer.recognize(paragraph, { QStringLiteral("en-US") });
        done = true;
    });
    while (!done) {
        recognizer.interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    waiting.join();
    ASSERT_FALSE(interrupted.has_value());
    EXPECT_TRUE(interrupted.error().contains(QStringLiteral("interrupted"))) << interrupted.error().toStdString();
    EXPECT_EQ(recognizer.helperProcessId(), 0);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(interruptedHelper)));
    // An interruption with nothing under way does not touch the next one.
    recognizer.interrupt();
    EXPECT_TRUE(recognizer.recognize(page, { QStringLiteral("en-US") }).has_value());
}

// Ending the warm engines frees their memory, and the next recognition starts
// them again and reads as well as before.
TEST(TesseractRecognizerTest, RecognisesAgainAfterItsEnginesRested)
{
    TesseractRecognizer recognizer;
    if (!recognizer.supportedLanguages().contains(QStringLiteral("en-US"))) {
        GTEST_SKIP() << "the English recognition data are not installed";
    }
    const QImage page = test::renderTextLines({ QStringLiteral("Release the engines") }, 20);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto lines = recognizer.recognize(page, { QStringLiteral("en-US") });
        ASSERT_TRUE(lines.has_value());
        ASSERT_EQ(lines->size(), 1u);
        EXPECT_EQ(lines->front().text, QStringLiteral("Release the engines"));
        recognizer.rest();
    }
    // Resting with nothing warm does nothing.
    recognizer.rest();
}

// A helper that ended while it waited between recognitions (the
// out-of-memory killer takes an idle helper and its models first) costs the
// next recognition nothing: it is found ended before the work goes to it, and
// a fresh one reads the page.
TEST(TesseractRecognizerTest, AHelperThatEndedWhileIdleIsStartedAfresh)
{
    TesseractRecognizer recognizer;
    ASSERT_TRUE(recognizer.supportedLanguages().contains(QStringLiteral("en-US")))
        << "the English recognition data (tesseract-ocr-eng) are not installed";
    const QImage page = test::renderTextLines({ QStringLiteral("Hello from the helper") }, 20);
    struct Case {
        const char* name;
        int signal;
    };
    const Case cases[] = { { "killed", SIGKILL }, { "terminated", SIGTERM } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(recognizer.recognize(page, { QStringLiteral("en-US") }).has_value());
        const pid_t idle = recognizer.helperProcessId();
        ASSERT_GT(idle, 0);
        ASSERT_EQ(::kill(idle, c.signal), 0);
        // Ended, not yet reaped: its end of the conversation is closed.
        ASSERT_TRUE(test::waitUntil([&] {
            QFile status(QStringLiteral("/proc/%1/stat").arg(idle));
            return status.open(QIODevice::ReadOnly) && status.readAll().contains(") Z ");
        }));
        const auto next = recognizer.recognize(page, { QStringLiteral("en-US") });
        ASSERT_TRUE(next.has_value()) << next.error().toStdString();
        ASSERT_EQ(next->size(), 1u);
        EXPECT_EQ(next->front().text, QStringLiteral("Hello from the helper"));
        EXPECT_NE(recognizer.helperProcessId(), idle);
        EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(idle)));
    }
}

// A helper that is missing, cannot be run or misbehaves fails the
// recognition with the reason, within the answer limit, and the next
// recognition starts a fresh one (which here fails the same way rather than
// hanging on what the last one left behind). Each fault is found by what the
// helper does, however long a busy machine takes to start it: the helpers
// that do something wrong are given a limit no machine reaches (the fault
// reported is theirs, not the limit's), and the one that never answers a
// short one.
TEST_F(ScreenOCRTest, AFaultyHelperFailsTheRecognitionWithTheReason)
{
    if (!TesseractRecognizer().supportedLanguages().contains(QStringLiteral("en-US"))) {
        GTEST_SKIP() << "the English recognition data are not installed";
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto script = [&](const char* name, const QByteArray& body, bool executable = true) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
        file.close();
        if (executable) {
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        }
        return path;
    };
    struct Case {
        const char* name;
        QString helper;
        QString description;
        std::chrono::milliseconds limit = TesseractRecognizer::defaultAnswerLimit;
    };
    // Helpers that answer once they have read the whole request: its kind,
    // its length (little-endian, as od reads it here) and that many bytes. An
    // answer's header is "QRA1" and its length (octal escapes: dash's printf
    // has no others).
    const QByteArray readRequest = "#!/bin/sh\n"
                                   "dd bs=4 count=1 iflag=fullblock status=none >/dev/null\n"
                                   "length=$(($(dd bs=4 count=1 iflag=fullblock status=none | od -An -tu4)))\n"
                                   "dd bs=$length count=1 iflag=fullblock status=none >/dev/null\n";
    const Case cases[] = {
        { "missing", folder.filePath(QStringLiteral("absent/qelt-recognizer")),
            QStringLiteral("识别失败：文字识别程序无法启动（not found: ") },
        { "not executable", script("plain", "#!/bin/sh\n", false),
            QStringLiteral("识别失败：文字识别程序无法启动（not executable: ") },
        { "not a program", script("text", "this is not a program\n"),
            QStringLiteral("识别失败：文字识别程序无法启动（") },
        { "ends at once", script("ends", "#!/bin/sh\nexit 3\n"),
            QStringLiteral("识别失败：文字识别程序意外结束（exit status 3") },
        { "killed while reading", script("killed", "#!/bin/sh\nkill -9 $$\n"),
            QStringLiteral("识别失败：文字识别程序意外结束（signal 9") },
        { "writes garbage", script("garbage", "#!/bin/sh\nprintf 'Hello, world'\nexec sleep 30\n"),
            QStringLiteral("识别失败：文字识别程序的回答有误（not a frame of this conversation") },
        { "echoes the request", QStringLiteral("/bin/cat"),
            QStringLiteral("识别失败：文字识别程序的回答有误（not a frame of this conversation") },
        { "announces an answer over the limit",
            script("huge", readRequest + "printf 'QRA1\\377\\377\\377\\177'\nexec sleep 30\n"),
            QStringLiteral("识别失败：文字识别程序的回答有误（a frame of 2147483647 bytes, over the limit") },
        { "truncates its answer", script("short", readRequest + "printf 'QRA1\\144\\0\\0\\0\\0\\1\\0\\0'\nexit 0\n"),
            QStringLiteral("识别失败：文字识别程序意外结束（exit status 0, after 12 of 108 bytes of its answer") },
        { "answers with a malformed line",
            script("malformed",
                readRequest
                    + "printf "
                      "'QRA1\\017\\0\\0\\0\\0\\1\\0\\0\\0\\2\\0\\0\\0\\377\\376\\0\\0\\0\\0'\nexec sleep 30\n"),
            QStringLiteral("识别失败：文字识别程序的回答有误（an answer whose line 1 is not UTF-8") },
        { "never answers", script("slow", "#!/bin/sh\nexec sleep 30\n"),
            QStringLiteral("识别失败：文字识别超过 0.5 秒没有结果"), std::chrono::milliseconds(500) },
    };
    const QImage page = test::renderTextLines({ QStringLiteral("Hello") }, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TesseractRecognizer recognizer({}, c.helper, c.limit);
        ScopedRecognizer installedRecognizer(&recognizer);
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            const auto started = std::chrono::steady_clock::now();
            auto task = ScreenOCR::recognizeImage(page, { QStringLiteral("en-US") }, std::nullopt);
            const ScreenOCR::Outcome outcome = finish(task);
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error().kind, ScreenOCR::OCRError::Kind::recognitionFailed);
            const QString description = outcome.error().description();
            EXPECT_TRUE(description.startsWith(c.description)) << description.toStdString();
            // Whatever ran was ended with the recognition.
            EXPECT_EQ(recognizer.helperProcessId(), 0);
        }
    }
}
