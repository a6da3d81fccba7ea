// The yardstick of the tray benchmark: a bare Qt Widgets program that shows one
// tray icon with a small menu and nothing else.

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.fillRect(QRect(2, 1, 3, 14), Qt::black);
    }
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &application, &QCoreApplication::quit);
    QSystemTrayIcon tray { QIcon(pixmap) };
    tray.setContextMenu(&menu);
    tray.show();
    return application.exec();
}
