#include "QeltPlatform/capture/TesseractRecognizer.h"

#include "QeltCore/Strings.h"
#include "QeltPlatform/capture/tesseract/TesseractEngine.h"
#include "QeltPlatform/support/LoadableModule.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <cstdlib>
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

const QString moduleFileName = QStringLiteral("libqelt_tesseract.so");

} // namespace

// The module's entry points, resolved on the first recognition.
struct TesseractRecognizer::Module {
    QeltTessOpen open = nullptr;
    QeltTessClose close = nullptr;
    QeltTessRecognize recognize = nullptr;
};

namespace
{

void collectLine(void* context, const char* utf8, float confidence)
{
    auto& lines = *static_cast<std::vector<RecognitionScore::Line>*>(context);
    const QString trimmed = withoutBlanksBetweenWideCharacters(QString::fromUtf8(utf8).trimmed());
    if (!trimmed.isEmpty()) {
        lines.push_back({ trimmed, confidence / 100.0f });
    }
}

// Small text is recognised far better at twice its size.
int upscaleFor(const QImage& image)
{
    return std::max(image.width(), image.height()) < 1600 ? 2 : 1;
}

} // namespace

struct TesseractRecognizer::Engine {
    std::mutex mutex;
    QeltTessClose close = nullptr;
    void* handle = nullptr; // null when Tesseract could not start

    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine()
    {
        end();
    }
    void end()
    {
        if (handle) {
            close(handle);
            handle = nullptr;
        }
    }
};

TesseractRecognizer::TesseractRecognizer(QString dataDirectory, QString modulePath)
    : m_dataDirectory(dataDirectory.isEmpty() ? systemDataDirectory() : std::move(dataDirectory))
    , m_modulePath(std::move(modulePath))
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

void TesseractRecognizer::limitOpenMPThreads()
{
    ::setenv("OMP_THREAD_LIMIT", "1", 0);
}

void TesseractRecognizer::releaseEngines()
{
    std::map<QString, std::shared_ptr<Engine>> engines;
    {
        std::lock_guard lock(m_mutex);
        engines.swap(m_engines);
    }
    if (engines.empty()) {
        return;
    }
    for (auto& [names, engine] : engines) {
        std::lock_guard lock(engine->mutex);
        engine->end();
    }
    // The models are many small allocations: without a trim the freed heap
    // stays with the process.
    malloc_trim(0);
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

std::expected<const TesseractRecognizer::Module*, QString> TesseractRecognizer::module()
{
    std::lock_guard lock(m_mutex);
    if (!m_module && m_moduleError.isEmpty()) {
        const QStringList paths = m_modulePath.isEmpty()
            ? LoadableModule::candidates(moduleFileName, QStringLiteral(QELT_TESSERACT_MODULE))
            : QStringList { m_modulePath };
        const auto functions = LoadableModule::load(paths, { QELT_TESS_OPEN, QELT_TESS_CLOSE, QELT_TESS_RECOGNIZE });
        if (functions) {
            auto loaded = std::make_unique<Module>();
            loaded->open = reinterpret_cast<QeltTessOpen>((*functions)[0]);
            loaded->close = reinterpret_cast<QeltTessClose>((*functions)[1]);
            loaded->recognize = reinterpret_cast<QeltTessRecognize>((*functions)[2]);
            m_module = std::move(loaded);
        } else {
            m_moduleError = functions.error();
        }
    }
    if (!m_module) {
        return std::unexpected(m_moduleError);
    }
    return m_module.get();
}

std::shared_ptr<TesseractRecognizer::Engine> TesseractRecognizer::engineFor(
    const Module& loaded, const QString& dataNames)
{
    std::lock_guard lock(m_mutex);
    auto& engine = m_engines[dataNames];
    if (!engine) {
        engine = std::make_shared<Engine>();
        engine->close = loaded.close;
        const QByteArray path = QFile::encodeName(m_dataDirectory);
        const QByteArray names = dataNames.toLatin1();
        engine->handle = loaded.open(path.constData(), names.constData());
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
    const auto loaded = module();
    if (!loaded) {
        return std::unexpected(TrPlatform::tr("文字识别引擎无法载入（%1）").arg(loaded.error()));
    }
    const std::shared_ptr<Engine> engine = engineFor(**loaded, names.join(u'+'));
    if (!engine->handle) {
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
    if ((*loaded)->recognize(engine->handle, page.constBits(), page.width(), page.height(),
            static_cast<int>(page.bytesPerLine()), 70 * scale, collectLine, &lines)
        != 0) {
        return std::unexpected(QStringLiteral("文字识别引擎出错"));
    }
    return lines;
}

} // namespace qelt
