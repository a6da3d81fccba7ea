#pragma once

// Text recognition with Tesseract's LSTM engine, in a helper process
// (qelt-recognizer) started on the first recognition and reused for the next
// ones. The helper keeps one engine warm per language list (starting one
// costs about a tenth of a second) and runs Tesseract with its OpenMP teams
// held to one thread, in its environment alone. Recognitions are answered one
// at a time. Language codes map to Tesseract's data names ("zh-Hans" ↔
// chi_sim, "en-US" ↔ eng, …); what is supported is what is installed.
//
// A warm engine holds its models (about 180 MB for Chinese and English): after
// a minute without recognition the helper is ended (see rest), and everything
// Tesseract held leaves with it. qelt itself never loads Tesseract.

#include "QeltPlatform/capture/TextRecognizer.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include <sys/types.h>

namespace qelt
{

class RecognizerProcess;

class TesseractRecognizer final : public TextRecognizer
{
public:
    // dataDirectory: the folder of the *.traineddata files; empty: the
    // system's (TESSDATA_PREFIX, else Debian's location). helperPath: the
    // helper program; empty: the one beside the program, else the one in the
    // build folder (never one found through PATH). answerLimit: how long one
    // recognition may take before the helper is ended and the recognition
    // fails. Without a helper every recognition fails with an error that says
    // why.
    explicit TesseractRecognizer(QString dataDirectory = {}, QString helperPath = {},
        std::chrono::milliseconds answerLimit = defaultAnswerLimit);
    ~TesseractRecognizer() override;

#if defined(__SANITIZE_ADDRESS__)
    // With AddressSanitizer every allocation records its stack, and loading
    // the models takes many times longer.
    static constexpr std::chrono::milliseconds defaultAnswerLimit = std::chrono::minutes(8);
#else
    static constexpr std::chrono::milliseconds defaultAnswerLimit = std::chrono::minutes(1);
#endif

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

    // The process-wide recognizer over the system's data. Its helper is ended
    // as the application object goes away.
    static TesseractRecognizer& shared();

    // Ends the helper, and with it every warm engine; the next recognition
    // starts a fresh one. Waits for a recognition under way, unless it is
    // interrupted.
    void endHelper();
    // Fails a recognition under way at once, its helper killed; safe from any
    // thread.
    void interrupt();
    void rest() override
    {
        endHelper();
    }

    // The running helper's process id; 0 when none runs.
    pid_t helperProcessId();

private:
    QString helperProgram() const;

    QString m_dataDirectory;
    QString m_helperPath;
    std::chrono::milliseconds m_answerLimit;
    std::mutex m_mutex; // held for the length of an exchange with the helper
    const std::unique_ptr<RecognizerProcess> m_helper;
};

} // namespace qelt
