#include "QeltApp/settings/DesktopSeams.h"

#include "QeltApp/settings/QuestionKeys.h"
#include "QeltCore/Strings.h"
#include "QeltPlatform/support/ActionIconStore.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <map>

namespace qelt
{

namespace
{

// Asks the desktop's file manager over D-Bus without waiting for it; when no
// file manager answers, the folder opens with the desktop's default handler.
void askFileManager(const QString& method, const QString& path, const QString& fallbackFolder)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"), method);
    message << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(fallbackFolder));
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, fallbackFolder] {
        if (watcher->isError()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(fallbackFolder));
        }
        watcher->deleteLater();
    });
}

// Where a file dialog opens: the folder last used for the same purpose while
// it still exists, else the user's home folder (never the working folder the
// program happened to be started in).
enum class Purpose {
    iconImage,
    jsonExport,
};

QString& lastFolder(Purpose purpose)
{
    static std::map<Purpose, QString> folders;
    return folders[purpose];
}

QString startFolder(Purpose purpose)
{
    const QString& last = lastFolder(purpose);
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

std::optional<QString> remembered(Purpose purpose, const QString& path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    lastFolder(purpose) = QFileInfo(path).absolutePath();
    return path;
}

} // namespace

std::optional<QString> SystemDesktopSeams::openImage(QWidget* parent, const QString& title)
{
    // Offers exactly what the icon import takes.
    return remembered(Purpose::iconImage,
        QFileDialog::getOpenFileName(parent, title, startFolder(Purpose::iconImage),
            TrApp::tr("图片")
                + QStringLiteral(" (%1)").arg(ActionIconStore::fileNamePatterns().join(QLatin1Char(' ')))));
}

std::optional<QStringList> SystemDesktopSeams::openDesktopEntries(
    QWidget* parent, const QString& title, const QString& startFolder, const QStringList& folders)
{
    QFileDialog dialog(parent, title, startFolder, TrApp::tr("应用程序") + QStringLiteral(" (*.desktop)"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, TrApp::tr("添加"));
    QList<QUrl> places = dialog.sidebarUrls();
    for (const QString& folder : folders) {
        const QUrl url = QUrl::fromLocalFile(folder);
        if (!places.contains(url)) {
            places.append(url);
        }
    }
    dialog.setSidebarUrls(places);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles();
}

std::optional<QString> SystemDesktopSeams::saveJSON(QWidget* parent, const QString& title, const QString& suggestedName)
{
    const QString proposed = QDir(startFolder(Purpose::jsonExport)).filePath(suggestedName);
    return remembered(
        Purpose::jsonExport, QFileDialog::getSaveFileName(parent, title, proposed, QStringLiteral("JSON (*.json)")));
}

std::unique_ptr<QMessageBox> SystemDesktopSeams::confirmation(
    QWidget* parent, const QString& title, const QString& message, const QString& destructiveButton)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    // The message reads in a few long lines, not in a narrow column under a
    // short title.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text() == message) {
            label->setMinimumWidth(std::min(label->fontMetrics().horizontalAdvance(message), 340));
        }
    }
    QPushButton* deleting = box->addButton(destructiveButton, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QuestionKeys::guard(box.get(), deleting);
    return box;
}

bool SystemDesktopSeams::confirm(
    QWidget* parent, const QString& title, const QString& message, const QString& destructiveButton)
{
    std::unique_ptr<QMessageBox> box = confirmation(parent, title, message, destructiveButton);
    const QPointer<QMessageBox> alive(box.get());
    box->exec();
    if (!alive) {
        // Its window went while it was up, and took the question with it:
        // nothing was confirmed.
        (void)box.release();
        return false;
    }
    return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole;
}

void SystemDesktopSeams::setClipboardText(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

void SystemDesktopSeams::showFolder(const QString& path)
{
    askFileManager(QStringLiteral("ShowFolders"), path, path);
}

void SystemDesktopSeams::revealFile(const QString& path)
{
    askFileManager(QStringLiteral("ShowItems"), path, QFileInfo(path).absolutePath());
}

bool SystemDesktopSeams::startProcess(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

SystemDesktopSeams& SystemDesktopSeams::shared()
{
    static SystemDesktopSeams seams;
    return seams;
}

} // namespace qelt
