#include "QeltPlatform/overlay/SymbolCatalog.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>
#include <mutex>

// Resources of a static library are registered by hand, outside any namespace.
static void initSymbolResources()
{
    Q_INIT_RESOURCE(QeltPlatformSymbols);
}

namespace qelt::SymbolCatalog
{

namespace
{

struct Entry {
    QString icon;
    bool filled = false;
};

struct Catalog {
    QHash<QString, Entry> entries;
    QStringList order;
    QHash<QString, std::shared_ptr<QSvgRenderer>> renderers; // by symbol name
};

const QString resourceFolder = QStringLiteral(":/QeltPlatform/symbols/");

Catalog& catalog()
{
    static Catalog instance = [] {
        static std::once_flag once;
        std::call_once(once, initSymbolResources);
        Catalog result;
        QFile file(resourceFolder + QStringLiteral("symbols.txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            return result;
        }
        for (const QByteArray& rawLine : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(rawLine).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
                continue;
            }
            const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (fields.size() < 2 || !QFile::exists(resourceFolder + fields[1] + QStringLiteral(".svg"))) {
                continue;
            }
            result.entries.insert(fields[0], Entry { fields[1], fields.size() > 2 && fields[2] == "filled" });
            result.order.append(fields[0]);
        }
        return result;
    }();
    return instance;
}

QSvgRenderer* renderer(const QString& symbolName)
{
    Catalog& c = catalog();
    const auto entry = c.entries.constFind(symbolName);
    if (entry == c.entries.constEnd()) {
        return nullptr;
    }
    auto& slot = c.renderers[symbolName];
    if (!slot) {
        QFile file(resourceFolder + entry->icon + QStringLiteral(".svg"));
        if (!file.open(QIODevice::ReadOnly)) {
            return nullptr;
        }
        QByteArray svg = file.readAll();
        // Lucide draws outlines; a filled symbol paints its shapes solid too.
        svg.replace("fill=\"none\"", entry->filled ? "fill=\"black\"" : "fill=\"none\"");
        // The colour comes from tinting; currentColor is not known to the renderer.
        svg.replace("currentColor", "black");
        slot = std::make_shared<QSvgRenderer>(svg);
    }
    return slot->isValid() ? slot.get() : nullptr;
}

} // namespace

bool contains(const QString& symbolName)
{
    return catalog().entries.contains(symbolName);
}

QStringList symbolNames()
{
    return catalog().order;
}

QString iconName(const QString& symbolName)
{
    return catalog().entries.value(symbolName).icon;
}

QImage image(const QString& symbolName, double side, const QColor& color, qreal devicePixelRatio)
{
    QSvgRenderer* svg = renderer(symbolName);
    if (!svg || side <= 0) {
        return {};
    }
    const int pixels = std::max(1, qRound(side * devicePixelRatio));
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        svg->render(&painter, QRectF(0, 0, pixels, pixels));
    }
    result = tinted(result, color);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QImage tinted(const QImage& image, const QColor& color)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

} // namespace qelt::SymbolCatalog
