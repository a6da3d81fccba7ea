#include "QeltPlatform/icons/ProviderIcon.h"

#include "QeltCore/Unicode.h"
#include "QeltPlatform/overlay/SymbolCatalog.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <map>

namespace qelt::ProviderIcon
{

namespace
{

const QString onDeviceTranslationID = QStringLiteral("apple-translation");

} // namespace

QImage letterMark(const QString& name, int size, qreal devicePixelRatio)
{
    QImage image(QSize(size, size) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    const QString trimmed = unicode::trimmed(name);
    if (trimmed.isEmpty()) {
        return image;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    const QString letter = trimmed.left(end > 0 ? end : 1).toUpper();

    QFont font = QGuiApplication::font();
    font.setPixelSize(qMax(1, qRound(size * 0.78)));
    font.setWeight(QFont::DemiBold);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QRectF bounds = QFontMetricsF(font).tightBoundingRect(letter);
    const QPointF centre(size / 2.0, size / 2.0);
    painter.drawText(centre - bounds.center(), letter);
    return image;
}

QImage image(const std::optional<QString>& presetID, const QString& name, int size, qreal devicePixelRatio)
{
    if (presetID == onDeviceTranslationID) {
        QImage symbol = SymbolCatalog::image(QStringLiteral("laptopcomputer"), size, Qt::black, devicePixelRatio);
        if (!symbol.isNull()) {
            return symbol;
        }
    }
    return letterMark(name, size, devicePixelRatio);
}

std::optional<QColor> brandColor(const std::optional<QString>& presetID)
{
    static const std::map<QString, QColor> colours = {
        { QStringLiteral("gemini"), QColor(142, 117, 178) },
        { QStringLiteral("deepseek"), QColor(87, 134, 254) },
    };
    if (!presetID) {
        return std::nullopt;
    }
    const auto found = colours.find(*presetID);
    if (found == colours.end()) {
        return std::nullopt;
    }
    return found->second;
}

QColor tint(const std::optional<QString>& presetID, const QPalette& palette)
{
    return brandColor(presetID).value_or(palette.color(QPalette::WindowText));
}

QPixmap tinted(const QImage& templateImage, const QColor& color)
{
    QImage painted = templateImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&painted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(painted.size()) / painted.devicePixelRatio()), color);
    painter.end();
    return QPixmap::fromImage(painted);
}

} // namespace qelt::ProviderIcon
