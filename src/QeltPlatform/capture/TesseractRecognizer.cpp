#include "QeltPlatform/capture/TesseractRecognizer.h"

#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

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
    { "vi-VT", "vie" },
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

// Small text is recognised far better at twice its size.
int upscaleFor(const QImage& image)
{
    return std::max(image.width(), image.height()) < 1600 ? 2 : 1;
}

} // namespace

struct TesseractRecognizer::Engine {
    std::mutex mutex;
    tesseract::TessBaseAPI api;
    bool ready = false;
};

TesseractRecognizer::TesseractRecognizer(QString dataDirectory)
    : m_dataDirectory(dataDirectory.isEmpty() ? systemDataDirectory() : std::move(dataDirectory))
{
}

TesseractRecognizer::~TesseractRecognizer() = default;

TesseractRecognizer& TesseractRecognizer::shared()
{
    static TesseractRecognizer recognizer;
    static const bool releasedAtExit = [] {
        qAddPostRoutine([] { recognizer.releaseEngines(); });
        return true;
    }();
    (void)releasedAtExit;
    return recognizer;
}

void TesseractRecognizer::releaseEngines()
{
    std::map<QString, std::shared_ptr<Engine>> engines;
    {
        std::lock_guard lock(m_mutex);
        engines.swap(m_engines);
    }
    for (auto& [names, engine] : engines) {
        std::lock_guard lock(engine->mutex);
        engine->api.End();
    }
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

std::shared_ptr<TesseractRecognizer::Engine> TesseractRecognizer::engineFor(const QString& dataNames)
{
    std::lock_guard lock(m_mutex);
    auto& engine = m_engines[dataNames];
    if (!engine) {
        engine = std::make_shared<Engine>();
        const QByteArray path = QFile::encodeName(m_dataDirectory);
        const QByteArray names = dataNames.toLatin1();
        engine->ready = engine->api.Init(path.constData(), names.constData(), tesseract::OEM_LSTM_ONLY) == 0;
    }
    return engine;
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
    const std::shared_ptr<Engine> engine = engineFor(names.join(u'+'));
    if (!engine->ready) {
        return std::unexpected(QStringLiteral("文字识别引擎无法启动（%1）").arg(names.join(u'+')));
    }

    // Transparent parts become white paper, as they look on screen.
    const int scale = upscaleFor(image);
    QImage page(image.size() * scale, QImage::Format_RGB888);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), page.size()), image);
    }

    std::vector<RecognitionScore::Line> lines;
    std::lock_guard lock(engine->mutex);
    tesseract::TessBaseAPI& api = engine->api;
    api.SetImage(page.constBits(), page.width(), page.height(), 3, static_cast<int>(page.bytesPerLine()));
    api.SetSourceResolution(70 * scale);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return std::unexpected(QStringLiteral("文字识别引擎出错"));
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text) {
                continue;
            }
            const QString trimmed = withoutBlanksBetweenWideCharacters(QString::fromUtf8(text.get()).trimmed());
            if (trimmed.isEmpty()) {
                continue;
            }
            lines.push_back({ trimmed, it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f });
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return lines;
}

} // namespace qelt
