#pragma once

// Text recognition with Tesseract's LSTM engine. Tesseract and what it pulls
// in live in a module of their own (capture/tesseract/TesseractEngine.h),
// loaded on the first recognition. One engine is kept warm per language list
// (starting one costs about a tenth of a second), each behind its own lock, so
// the passes of different candidate languages run in parallel. Language codes
// map to Tesseract's data names ("zh-Hans" ↔ chi_sim, "en-US" ↔ eng, …); what
// is supported is what is installed.
//
// Tesseract also parallelises each recognition with OpenMP, with thread
// counts fixed in its code; beside our own parallel passes those threads only
// contend, and on a busy machine a one-line recognition took minutes instead
// of a tenth of a second. OpenMP reads its limit only from the environment:
// the application and the tests run with OMP_THREAD_LIMIT=1 (see
// ompThreadLimit).

#include "QeltPlatform/capture/TextRecognizer.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace qelt
{

class TesseractRecognizer final : public TextRecognizer
{
public:
    // dataDirectory: the folder of the *.traineddata files; empty: the
    // system's (TESSDATA_PREFIX, else Debian's location). modulePath: the
    // Tesseract module to load on the first recognition; empty: the one beside
    // the program, else the one in the build folder. Without a module every
    // recognition fails with an error that says why.
    explicit TesseractRecognizer(QString dataDirectory = {}, QString modulePath = {});
    ~TesseractRecognizer() override;

    QStringList supportedLanguages() const override;
    [[nodiscard]] std::expected<std::vector<RecognitionScore::Line>, QString> recognize(
        const QImage& image, const QStringList& languages) override;

    // The Tesseract data name of a language code, if there is one.
    static std::optional<QString> dataName(const QString& code);

    // The environment variable and value the process must start with.
    static constexpr const char* ompThreadLimit = "OMP_THREAD_LIMIT=1";

    // The process-wide recognizer over the system's data. Its engines are
    // released as the application object goes away, before Tesseract's own
    // caches are torn down at exit.
    static TesseractRecognizer& shared();

    // Ends every warm engine; the next recognition starts them again.
    void releaseEngines();

private:
    struct Module;
    struct Engine;
    std::expected<const Module*, QString> module();
    std::shared_ptr<Engine> engineFor(const Module& loaded, const QString& dataNames);

    QString m_dataDirectory;
    QString m_modulePath;
    std::mutex m_mutex;
    std::unique_ptr<Module> m_module; // loaded on the first recognition
    QString m_moduleError; // why it could not be loaded
    std::map<QString, std::shared_ptr<Engine>> m_engines;
};

} // namespace qelt
