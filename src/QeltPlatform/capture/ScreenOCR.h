#pragma once

// Turns a rectangle of the screen, or a given image, into text. The rectangle
// is captured from the display under it without our own windows. A recognizer
// that reads its languages together reads the candidates in one pass, in their
// order; any other runs once per candidate language (that language first), the
// passes in parallel on worker threads, and the best-scoring pass is kept. The
// lines are joined into paragraph text. A minute after the last recognition
// the recognizer rests and gives back its memory.

#include "QeltCore/time/Clock.h"
#include "QeltPlatform/capture/TextRecognizer.h"
#include "QeltPlatform/os/ScreenCapture.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <expected>
#include <optional>

namespace qelt::ScreenOCR
{

struct Result {
    QString text;
    QStringList lines;
    std::optional<QByteArray> imagePNG;
    qint64 elapsedMs = 0;
    float minConfidence = 0.f;
    QString language;
};

struct OCRError {
    enum class Kind { captureFailed, recognitionFailed, noScreenRecordingPermission, displayNotFound, empty };
    Kind kind = Kind::empty;
    QString detail;

    QString description() const;
    friend bool operator==(const OCRError&, const OCRError&) = default;
};

using Outcome = std::expected<Result, OCRError>;

// How long the recognizer keeps warm after the last recognition ended.
inline constexpr Duration restAfter = std::chrono::minutes(1);

QStringList defaultLanguages();
// What the recognizer offers; the defaults when it offers nothing.
QStringList supportedLanguages();
// The given codes that are supported, in order (duplicates stay); the defaults
// when none is left.
QStringList sanitize(const QStringList& codes);
// The current locale's name for a code; the code itself when it names nothing.
QString displayName(const QString& code);

bool hasPermission();
bool requestPermission();

QCoro::Task<Outcome> recognize(QRectF rect, QStringList languages, bool excludingOwnWindows, bool includeImage,
    std::optional<QString> dumpTo = std::nullopt);
QCoro::Task<Outcome> recognizeImage(QImage image, QStringList languages, std::optional<QByteArray> imagePNG);
QCoro::Task<Outcome> recognizeImageSince(QImage image, QStringList languages, std::optional<TimePoint> since);

// The recognizer in use: the shared Tesseract one unless a test set another
// (nullptr goes back to it). Returns once the passes already under way on the
// one it replaces have ended; recognitions still running ask that one nothing
// more, so its owner may free it right after.
void setRecognizer(TextRecognizer* recognizer);

namespace detail
{
// The display of the first screen whose frame meets the rectangle, else the
// primary one.
std::optional<os::CaptureDisplay> displayFor(const QRectF& rect, const QList<os::CaptureDisplay>& displays);
// The rectangle relative to the display's top-left corner, y down.
QRectF sourceRect(const QRectF& rect, const os::CaptureDisplay& display);
// The pixel size of the rectangle on the display; none when it is not a
// usable size.
std::optional<QSize> outputPixels(const QRectF& rect, double backingScale);
} // namespace detail

} // namespace qelt::ScreenOCR
