#include "QeltApp/settings/SettingsSymbols.h"

#include "QeltPlatform/overlay/SymbolCatalog.h"

#include <QPixmap>

namespace qelt::SettingsSymbols
{

bool has(const QString& name)
{
    return SymbolCatalog::contains(name);
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    QIcon result;
    for (qreal ratio : { 1.0, 2.0 }) {
        const QImage image = SymbolCatalog::image(name, size, color, ratio);
        if (image.isNull()) {
            return {};
        }
        result.addPixmap(QPixmap::fromImage(image));
    }
    return result;
}

} // namespace qelt::SettingsSymbols
