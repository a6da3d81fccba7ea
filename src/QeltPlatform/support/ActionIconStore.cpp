#include "QeltPlatform/support/ActionIconStore.h"

#include "QeltCore/Json.h"
#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltPlatform/support/LoadableModule.h"
#include "QeltPlatform/support/modules/DocumentModules.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <vector>

namespace qelt
{

namespace
{

// The first page of a PDF, rendered large enough for a sharp 64-pixel redraw
// by the PDF module, loaded on the first PDF.
QImage renderPdf(const QString& sourcePath)
{
    static const std::expected<std::vector<QFunctionPointer>, QString> module = LoadableModule::load(
        LoadableModule::candidates(QStringLiteral("libqelt_pdf.so"), QStringLiteral(QELT_PDF_MODULE)),
        { QELT_PDF_RENDER_FIRST_PAGE });
    if (!module) {
        log::write(QStringLiteral("PDF 模块无法载入，PDF 图标读不出：") + module.error());
        return {};
    }
    QImage image;
    if (!reinterpret_cast<QeltPdfRenderFirstPage>(module->front())(sourcePath, 256, image)) {
        return {};
    }
    return image;
}

// The picture formats read by Qt's readers; the other readers installed
// (SVG, GIF, …) are not offered, so they are not taken either.
const QList<QByteArray> readFormats { QByteArrayLiteral("png"), QByteArrayLiteral("jpg"), QByteArrayLiteral("jpeg") };

QImage loadImage(const QString& sourcePath)
{
    QImageReader reader(sourcePath);
    reader.setAutoTransform(true);
    QImage image;
    if (readFormats.contains(reader.format())) {
        image = reader.read();
    }
    if (image.isNull()) {
        QFile file(sourcePath);
        if (file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-") {
            file.close();
            image = renderPdf(sourcePath);
        }
    }
    return image;
}

} // namespace

QString ActionIconStore::ImportError::description() const
{
    switch (kind) {
    case Kind::tooLarge:
        return TrPlatform::tr("图片太大（%1 MB），上限 512 KB。图标只有 20pt 见方，用不着这么大的图。")
            .arg(QString::asprintf("%.1f", static_cast<double>(bytes) / 1024.0 / 1024.0));
    case Kind::failed:
        return TrPlatform::tr("保存图标失败：%1").arg(message);
    case Kind::unreadable:
        break;
    }
    return TrPlatform::tr("这个文件读不出图像 —— 支持 PNG / JPEG / PDF。");
}

ActionIconStore::ActionIconStore(QString directory)
    : m_directory(std::move(directory))
{
}

const QStringList& ActionIconStore::fileNamePatterns()
{
    static const QStringList patterns { QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
        QStringLiteral("*.pdf") };
    return patterns;
}

std::expected<QString, ActionIconStore::ImportError> ActionIconStore::importIcon(const QString& sourcePath) const
{
    const QFileInfo source(sourcePath);
    if (source.exists() && source.size() > maxSourceBytes) {
        return std::unexpected(ImportError { ImportError::Kind::tooLarge, source.size(), {} });
    }
    const QImage image = loadImage(sourcePath);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::unexpected(ImportError { ImportError::Kind::unreadable, 0, {} });
    }
    const std::optional<QByteArray> png = normalized(image);
    if (!png) {
        return std::unexpected(ImportError { ImportError::Kind::unreadable, 0, {} });
    }
    const QString name = json::newUuidPngFileName();
    if (!QDir().mkpath(m_directory)) {
        return std::unexpected(
            ImportError { ImportError::Kind::failed, 0, TrPlatform::tr("无法创建文件夹 %1").arg(m_directory) });
    }
    QFile file(QDir(m_directory).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(*png) != png->size() || !file.flush()) {
        const QString message = file.errorString();
        file.close();
        file.remove();
        return std::unexpected(ImportError { ImportError::Kind::failed, 0, message });
    }
    return name;
}

std::optional<QString> ActionIconStore::path(const QString& name) const
{
    if (!json::isUuidPngFileName(name)) {
        return std::nullopt;
    }
    return QDir(m_directory).filePath(name);
}

std::optional<QImage> ActionIconStore::image(const QString& name) const
{
    const std::optional<QString> file = path(name);
    if (!file) {
        return std::nullopt;
    }
    QImage loaded(*file);
    if (loaded.isNull()) {
        return std::nullopt;
    }
    return loaded;
}

void ActionIconStore::remove(const QString& name) const
{
    if (const std::optional<QString> file = path(name)) {
        QFile::remove(*file);
    }
}

int ActionIconStore::removeOrphans(const QSet<QString>& referenced) const
{
    int removed = 0;
    const QDir dir(m_directory);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!json::isUuidPngFileName(name) || referenced.contains(name)) {
            continue;
        }
        QFile::remove(dir.filePath(name));
        ++removed;
    }
    return removed;
}

std::optional<QByteArray> ActionIconStore::normalized(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::nullopt;
    }
    QImage canvas(pixelSize, pixelSize, QImage::Format_ARGB32);
    if (canvas.isNull()) {
        return std::nullopt;
    }
    canvas.fill(Qt::transparent);
    const qreal scale = std::min(qreal(pixelSize) / image.width(), qreal(pixelSize) / image.height());
    const qreal width = image.width() * scale;
    const qreal height = image.height() * scale;
    const QRectF target((pixelSize - width) * 0.5, (pixelSize - height) * 0.5, width, height);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(target, image);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return png;
}

} // namespace qelt
