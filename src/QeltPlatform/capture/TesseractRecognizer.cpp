#include "QeltPlatform/capture/TesseractRecognizer.h"

#include "QeltCore/Strings.h"
#include "QeltPlatform/capture/RecognizerProcess.h"
#include "QeltPlatform/support/LoadableModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <memory>

#include <malloc.h>

namespace qelt
{

namespace
{

struct LanguageRow {
    const char* code;
    const char* dataName;
};

// Recognition languages in the order they are offered, with their data.
const LanguageRow languageRows[] = {
    { "en-US", "eng" },
    { "fr-FR", "fra" },
    { "it-IT", "ita" },
    { "de-DE", "deu" },
    { "es-ES", "spa" },
    { "pt-BR", "por" },
    { "zh-Hans", "chi_sim" },
    { "zh-Hant", "chi_tra" },
    { "ko-KR", "kor" },
    { "ja-JP", "jpn" },
    { "ru-RU", "rus" },
    { "uk-UA", "ukr" },
    { "th-TH", "tha" },
    { "vi-VN", "vie" },
    { "ar-SA", "ara" },
};

QString systemDataDirectory()
{
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty()) {
        return prefix;
    }
    for (const char* candidate :
        { "/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata" }) {
        if (QFileInfo(QString::fromLatin1(candidate)).isDir()) {
            return QString::fromLatin1(candidate);
        }
    }
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

bool isWideScript(QChar c)
{
    const ushort u = c.unicode();
    if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0xAC00 && u <= 0xD7AF)) {
        return true;
    }
    return c.script() == QChar::Script_Han;
}

// Tesseract separates the characters of Chinese and Japanese lines with
// blanks; those blanks are not in the text.
QString withoutBlanksBetweenWideCharacters(const QString& line)
{
    QString result;
    result.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u' ') {
            qsizetype end = i;
            while (end < line.size() && line[end] == u' ') {
                ++end;
            }
            if (!result.isEmpty() && end < line.size() && isWideScript(result.back()) && isWideScript(line[end])) {
                i = end - 1;
                continue;
            }
        }
        result += c;
    }
    return result;
}

const QString helperFileName = QStringLiteral("qelt-recognizer");

// Small text is recognised far better at twice its size.
int upscaleFor(const QImage& image)
{
    return std::max(image.width(), image.height()) < 1600 ? 2 : 1;
}

QString faultText(const RecognizerProcess::Failure& failure)
{
    switch (failure.fault) {
    case RecognizerProcess::Fault::cannotStart:
        return TrPlatform::tr("文字识别程序无法启动（%1）").arg(failure.detail);
    case RecognizerProcess::Fault::ended:
        return TrPlatform::tr("文字识别程序意外结束（%1）").arg(failure.detail);
    case RecognizerProcess::Fault::malformed:
        return TrPlatform::tr("文字识别程序的回答有误（%1）").arg(failure.detail);
    case RecognizerProcess::Fault::tooSlow:
        break;
    }
    return TrPlatform::tr("文字识别超过 %1 秒没有结果").arg(failure.detail);
}

} // namespace

TesseractRecognizer::TesseractRecognizer(
    QString dataDirectory, QString helperPath, std::chrono::milliseconds answerLimit)
    : m_dataDirectory(dataDirectory.isEmpty() ? systemDataDirectory() : std::move(dataDirectory))
    , m_helperPath(std::move(helperPath))
    , m_answerLimit(answerLimit)
    , m_helper(std::make_unique<RecognizerProcess>())
{
}

TesseractRecognizer::~TesseractRecognizer() = default;

TesseractRecognizer& TesseractRecognizer::shared()
{
    static TesseractRecognizer recognizer;
    static const bool endedAtExit = [] {
        // The program is ending: a recognition under way is not waited for.
        qAddPostRoutine([] {
            recognizer.interrupt();
            recognizer.endHelper();
        });
        return true;
    }();
    (void)endedAtExit;
    return recognizer;
}

void TesseractRecognizer::endHelper()
{
    std::lock_guard lock(m_mutex);
    m_helper->end();
    // Pages and frames are large allocations made on worker threads: without
    // a trim their freed heap stays with the program.
    malloc_trim(0);
}

void TesseractRecognizer::interrupt()
{
    m_helper->interrupt();
}

pid_t TesseractRecognizer::helperProcessId()
{
    std::lock_guard lock(m_mutex);
    return m_helper->processId();
}

QString TesseractRecognizer::helperProgram() const
{
    if (!m_helperPath.isEmpty()) {
        return m_helperPath;
    }
    const QStringList paths = LoadableModule::candidates(helperFileName, QStringLiteral(QELT_RECOGNIZER_PROGRAM));
    for (const QString& path : paths) {
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return paths.first();
}

std::optional<QString> TesseractRecognizer::dataName(const QString& code)
{
    for (const LanguageRow& row : languageRows) {
        if (code == QLatin1String(row.code)) {
            return QString::fromLatin1(row.dataName);
        }
    }
    return std::nullopt;
}

QStringList TesseractRecognizer::supportedLanguages() const
{
    QStringList codes;
    const QDir dir(m_dataDirectory);
    for (const LanguageRow& row : languageRows) {
        if (QFileInfo::exists(dir.filePath(QString::fromLatin1(row.dataName) + QStringLiteral(".traineddata")))) {
            codes << QString::fromLatin1(row.code);
        }
    }
    return codes;
}

std::expected<std::vector<RecognitionScore::Line>, QString> TesseractRecognizer::recognize(
    const QImage& image, const QStringList& languages)
{
    QStringList names;
    const QStringList supported = supportedLanguages();
    for (const QString& code : languages) {
        if (const auto name = dataName(code); name && supported.contains(code) && !names.contains(*name)) {
            names << *name;
        }
    }
    if (names.isEmpty()) {
        return std::unexpected(QStringLiteral("没有可用的识别语言数据"));
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::unexpected(QStringLiteral("图像是空的"));
    }

    const int scale = upscaleFor(image);
    if (std::max(image.width(), image.height()) * qint64(scale) > RecognizerProtocol::maxSide
        || qint64(image.width()) * image.height() * scale * scale * 3 > RecognizerProtocol::maxRequestBytes - 8192) {
        return std::unexpected(TrPlatform::tr("图像太大，无法识别"));
    }
    // Transparent parts become white paper, as they look on screen.
    QImage page(image.size() * scale, QImage::Format_RGB888);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), page.size()), image);
    }
    RecognizerProtocol::Request request;
    request.dataPath = QFile::encodeName(m_dataDirectory).toStdString();
    request.dataNames = names.join(u'+').toStdString();
    request.width = page.width();
    request.height = page.height();
    request.resolution = 70 * scale;
    // The rows as they are when they have no padding, else packed.
    const auto rowBytes = static_cast<std::size_t>(page.width()) * 3;
    std::string packed;
    if (static_cast<std::size_t>(page.bytesPerLine()) == rowBytes) {
        request.rgb = std::string_view(reinterpret_cast<const char*>(page.constBits()), rowBytes * page.height());
    } else {
        packed.reserve(rowBytes * static_cast<std::size_t>(page.height()));
        for (int y = 0; y < page.height(); ++y) {
            packed.append(reinterpret_cast<const char*>(page.constScanLine(y)), rowBytes);
        }
        request.rgb = packed;
    }
    const std::string frame = RecognizerProtocol::encodeRequest(request);

    std::expected<RecognizerProtocol::Answer, RecognizerProcess::Failure> answer;
    {
        std::lock_guard lock(m_mutex);
        answer = m_helper->exchange(helperProgram(), frame, m_answerLimit);
    }
    if (!answer) {
        return std::unexpected(faultText(answer.error()));
    }
    if (!answer->error.empty()) {
        return std::unexpected(TrPlatform::tr("文字识别引擎出错（%1）").arg(QString::fromStdString(answer->error)));
    }
    std::vector<RecognitionScore::Line> lines;
    for (const RecognizerProtocol::Line& line : answer->lines) {
        const QString trimmed = withoutBlanksBetweenWideCharacters(QString::fromStdString(line.utf8).trimmed());
        if (!trimmed.isEmpty()) {
            lines.push_back({ trimmed, line.confidence / 100.0f });
        }
    }
    return lines;
}

} // namespace qelt
