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
// of a tenth of a second. OpenMP reads its limit from the environment once, as
// it is loaded, which is when the module is: limitOpenMPThreads sets it before.
//
// A warm engine holds its models (about 180 MB for Chinese and English): the
// engines are ended after a minute without recognition (see rest).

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
    // Tesseract's models of a language list ("chi_sim+eng") read together.
    bool readsLanguagesTogether() const override
    {
        return true;
    }
    [[nodiscard]] std::expected<std::vector<RecognitionScore::Line>, QString> recognize(
        const QImage& image, const QStringList& languages) override;

    // The Tesseract data name of a language code, if there is one.
    static std::optional<QString> dataName(const QString& code);

    // Sets OMP_THREAD_LIMIT to 1 unless a limit was chosen. The program calls it
    // first thing, while it runs a single thread: setenv beside other threads
    // that read the environment is not safe.
    static void limitOpenMPThreads();

    // The process-wide recognizer over the system's data. Its engines are
    // released as the application object goes away, before Tesseract's own
    // caches are torn down at exit.
    static TesseractRecognizer& shared();

    // Ends every warm engine and gives their memory back to the system; the
    // next recognition starts them again. Waits for a recognition under way.
    void releaseEngines();
    void rest() override
    {
        releaseEngines();
    }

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
