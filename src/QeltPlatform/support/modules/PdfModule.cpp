#include "QeltPlatform/support/modules/DocumentModules.h"

#include <QImage>
#include <QPdfDocument>
#include <QString>

#include <algorithm>

extern "C" {

__attribute__((visibility("default"))) bool qelt_pdf_render_first_page(
    const QString& path, int longestSide, QImage& image)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1) {
        return false;
    }
    const QSizeF points = document.pagePointSize(0);
    if (points.width() <= 0 || points.height() <= 0) {
        return false;
    }
    const qreal scale = qreal(longestSide) / std::max(points.width(), points.height());
    const QSize pixels(std::max(1, qRound(points.width() * scale)), std::max(1, qRound(points.height() * scale)));
    image = document.render(0, pixels);
    return true;
}

} // extern "C"
