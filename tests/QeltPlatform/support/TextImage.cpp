#include "QeltPlatform/support/TextImage.h"

#include <QFont>
#include <QPainter>

namespace qelt::test
{

QImage renderTextLines(const QStringList& lines, int pixelSize, int columns)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixelSize);
    const int lineHeight = pixelSize * 2;
    QImage image(pixelSize * columns, lineHeight * int(lines.size()) + pixelSize * 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        painter.drawText(QPoint(pixelSize, pixelSize + lineHeight * int(i + 1) - pixelSize / 2), lines[i]);
    }
    return image;
}

} // namespace qelt::test
