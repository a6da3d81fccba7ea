// Gallery pages of the tray: the icon in each kind at 1× and 2× (pixels
// enlarged eight times), and the tray menu with its icon and tooltip in each
// state.

#include "Gallery.h"

#include "QeltApp/MenuBarIcon.h"
#include "QeltApp/StatusItemController.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>

namespace qelt::gallery
{

namespace
{

QImage iconSheet(const Context& context)
{
    const int zoom = 8;
    const int cell = 32 * zoom + 24;
    const MenuBarIcon::Kind kinds[]
        = { MenuBarIcon::Kind::normal, MenuBarIcon::Kind::paused, MenuBarIcon::Kind::permissionMissing };
    QImage sheet(3 * cell + 24, 2 * cell + 24, QImage::Format_ARGB32);
    sheet.fill(context.palette.color(QPalette::Window));
    QPainter painter(&sheet);
    int column = 0;
    for (MenuBarIcon::Kind kind : kinds) {
        int row = 0;
        for (double scale : { 1.0, 2.0 }) {
            QImage image = MenuBarIcon::image(kind, scale, context.palette.color(QPalette::WindowText));
            image.setDevicePixelRatio(1);
            // Both scales drawn at the same size, so that 1× shows its coarse pixels.
            painter.drawImage(QRect(24 + column * cell, 24 + row * cell, 32 * zoom, 32 * zoom), image);
            ++row;
        }
        ++column;
    }
    return sheet;
}

QImage menuImage(const Context& context, bool permissionMissing, bool apiKeyMissing, bool paused)
{
    StatusItemController item({}, false);
    item.permissionMissing = permissionMissing;
    item.apiKeyMissing = apiKeyMissing;
    item.isPaused = paused;
    if (context.english) {
        item.hotkeyHint = StatusItemController::hintText(QStringLiteral("Alt+R"), QStringLiteral("Alt+T"));
    }
    item.configureButton();
    item.rebuildMenu();
    QMenu* menu = item.menu();
    menu->setPalette(context.palette);
    menu->adjustSize();
    const QPixmap shot = menu->grab();
    // The icon as the tray shows it in this state, with its tooltip.
    QImage result(shot.width() + 64, shot.height() + 48, QImage::Format_ARGB32);
    result.fill(context.palette.color(QPalette::Window).darker(context.dark ? 80 : 110));
    QPainter painter(&result);
    painter.drawImage(
        QRectF(8, 8, 32, 32), MenuBarIcon::image(item.iconKind(), 2, context.palette.color(QPalette::WindowText)));
    painter.drawPixmap(56, 40, shot);
    painter.setPen(context.palette.color(QPalette::WindowText));
    painter.drawText(QPointF(56, 26), item.toolTip());
    return result;
}

std::unique_ptr<QWidget> picture(const QImage& image)
{
    auto label = std::make_unique<QLabel>();
    label->setPixmap(QPixmap::fromImage(image));
    label->resize(image.size());
    return label;
}

Registrar icons("tray-icons", [](const Context& context) { return picture(iconSheet(context)); });
Registrar normal("tray-menu-normal", [](const Context& c) { return picture(menuImage(c, false, false, false)); });
Registrar paused("tray-menu-paused", [](const Context& c) { return picture(menuImage(c, false, false, true)); });
Registrar noKey("tray-menu-no-key", [](const Context& c) { return picture(menuImage(c, false, true, false)); });
Registrar warnings(
    "tray-menu-no-permission-no-key", [](const Context& c) { return picture(menuImage(c, true, true, false)); });

} // namespace

} // namespace qelt::gallery
