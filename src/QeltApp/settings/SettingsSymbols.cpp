#include "QeltApp/settings/SettingsSymbols.h"

#include "QeltPlatform/overlay/SymbolCatalog.h"

#include <QPixmap>

namespace qelt::SettingsSymbols
{

bool has(const QString& name)
{
    return SymbolCatalog::contains(name);
}

bool addTo(QIcon& icon, const QString& name, const QColor& color, QIcon::Mode mode, int size)
{
    for (qreal ratio : { 1.0, 2.0 }) {
        const QImage image = SymbolCatalog::image(name, size, color, ratio);
        if (image.isNull()) {
            return false;
        }
        icon.addPixmap(QPixmap::fromImage(image), mode);
    }
    return true;
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    QIcon result;
    return addTo(result, name, color, QIcon::Normal, size) ? result : QIcon();
}

} // namespace qelt::SettingsSymbols
