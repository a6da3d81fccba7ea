// Text recognition of one paragraph through our recogniser (both language
// passes, engines warm) against the tesseract command line with the same
// language data (one run per language order), and the warm latency of a
// one-line capture. Run with OMP_THREAD_LIMIT=1, as the application runs.

#include "QeltPlatform/capture/ScreenOCR.h"
#include "QeltPlatform/capture/TesseractRecognizer.h"
#include "QeltPlatform/support/TextImage.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

namespace
{

// The paragraph fills most of a picture 36 text heights wide.
constexpr int kColumns = 36;

QImage paragraph()
{
    return qelt::test::renderTextLines({ QStringLiteral("这个版本修复了登录页面在弱网下卡住的问题，"),
                                           QStringLiteral("并且把同步速度提升了大约三成。请在周五之前"),
                                           QStringLiteral("确认发布说明，有问题随时在群里说。") },
        16, kColumns);
}

void recognise(const QImage& image)
{
    auto task = qelt::ScreenOCR::recognizeImage(image, qelt::ScreenOCR::defaultLanguages(), std::nullopt);
    auto outcome = QCoro::waitFor(task);
    benchmark::DoNotOptimize(outcome);
}

void BM_OurRecogniserParagraph(benchmark::State& state)
{
    const QImage image = paragraph();
    recognise(image); // engines warm, as in a running application
    for (auto _ : state) {
        recognise(image);
    }
}
BENCHMARK(BM_OurRecogniserParagraph)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_TesseractCommandParagraph(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty()) {
        state.SkipWithError("the tesseract command is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paragraph.png"));
    // The command reads the picture as it is; ours doubles small captures, so
    // the command gets the doubled picture.
    const QImage image = paragraph();
    image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(path);
    for (auto _ : state) {
        for (const char* languages : { "chi_sim+eng", "eng+chi_sim" }) {
            QProcess process;
            process.start(QStringLiteral("tesseract"),
                { path, QStringLiteral("-"), QStringLiteral("-l"), QString::fromLatin1(languages) });
            process.waitForFinished(60000);
            benchmark::DoNotOptimize(process.readAllStandardOutput());
        }
    }
}
BENCHMARK(BM_TesseractCommandParagraph)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_OurRecogniserOneLine(benchmark::State& state)
{
    const QImage image
        = qelt::test::renderTextLines({ QStringLiteral("Please review the attached report by Friday.") }, 14, kColumns);
    recognise(image);
    for (auto _ : state) {
        recognise(image);
    }
}
BENCHMARK(BM_OurRecogniserOneLine)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
