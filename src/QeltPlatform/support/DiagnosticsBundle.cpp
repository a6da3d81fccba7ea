#include "QeltPlatform/support/DiagnosticsBundle.h"

#include "QeltCore/Strings.h"
#include "QeltCore/UserDefaults.h"
#include "QeltPlatform/support/CrashReporter.h"
#include "QeltPlatform/support/FileTree.h"
#include "QeltPlatform/support/LoadableModule.h"
#include "QeltPlatform/support/modules/DocumentModules.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

#include <cstdio>
#include <vector>

namespace qelt::DiagnosticsBundle
{

namespace
{

struct PackedFile {
    const char* name;
    const char* description;
    bool gated;
};

const PackedFile packedFiles[] = {
    { "state.txt", "—— 运行状态：版本、权限、规则数", false },
    { "last-action.txt", "—— 最近一次改写/翻译的原文与译文", true },
    { "last-ocr.png", "—— 最近一次截图翻译实际识别的那张图（**是一张屏幕截图**）", true },
};

const QString bullet = QStringLiteral("  · ");
const QChar ideographicSpace(0x3000);

// Removes the work folder whatever happens once it exists.
struct WorkFolder {
    QString path;
    ~WorkFolder()
    {
        if (!path.isEmpty()) {
            QDir(path).removeRecursively();
        }
    }
};

// Zips the folder with its own name at the top, entry names in UTF-8, through
// the zip module, loaded on the first bundle.
std::expected<void, QString> zipFolder(const QString& folder, const QString& zipPath)
{
    static const std::expected<std::vector<QFunctionPointer>, QString> module = LoadableModule::load(
        LoadableModule::candidates(QStringLiteral("libqelt_zip.so"), QStringLiteral(QELT_ZIP_MODULE)),
        { QELT_ZIP_FOLDER });
    if (!module) {
        return std::unexpected(module.error());
    }
    QString error;
    if (!reinterpret_cast<QeltZipFolder>(module->front())(folder, zipPath, error)) {
        return std::unexpected(error);
    }
    return {};
}

void reveal(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
}

} // namespace

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

std::expected<void, QString> pack(
    const QString& destination, const QString& supportDirectory, const QString& stampText, const UserDefaults& defaults)
{
    const QString workPath = QDir(QDir::tempPath())
                                 .filePath(QStringLiteral("qelt-diagnostics-")
                                     + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QString bundle = QDir(workPath).filePath(QStringLiteral("Qelt-diagnostics-") + stampText);
    if (!QDir().mkpath(bundle)) {
        return std::unexpected(TrPlatform::tr("无法创建临时文件夹 %1").arg(bundle));
    }
    WorkFolder work { workPath };

    QStringList included;
    QStringList excluded;
    const QString crashSource
        = CrashReporter::reportsDirectory().value_or(QDir(supportDirectory).filePath(QStringLiteral("crashes")));
    if (QFileInfo(crashSource).isDir()) {
        if (auto error = FileTree::copy(crashSource, QDir(bundle).filePath(QStringLiteral("crashes")))) {
            return std::unexpected(*error);
        }
        included
            << QStringLiteral("crashes/（%1 份崩溃报告）").arg(CrashReporter::detail::reportsIn(crashSource).size());
    } else {
        excluded << QStringLiteral("crashes/ —— 没有崩溃报告，这是好事");
    }

    const bool dumpsAllowed = defaults.boolValue(dumpTextKey).value_or(false);
    for (const PackedFile& row : packedFiles) {
        const QString name = QString::fromUtf8(row.name);
        const QString source = QDir(supportDirectory).filePath(name);
        if (!QFileInfo::exists(source)) {
            excluded << name + QStringLiteral(" —— 本机上还没生成过");
        } else if (row.gated && !dumpsAllowed) {
            excluded << name + QStringLiteral(" —— 已略去：设置 → 通用 → 诊断 的内容记录开关是关的");
        } else {
            QFile file(source);
            if (!file.copy(QDir(bundle).filePath(name))) {
                return std::unexpected(file.errorString());
            }
            included << name + ideographicSpace + QString::fromUtf8(row.description);
        }
    }

    QString contents = QStringLiteral("Qelt 诊断包") + ideographicSpace + stampText + QStringLiteral("\n\n含：\n");
    for (const QString& item : included) {
        contents += bullet + item + u'\n';
    }
    if (!excluded.isEmpty()) {
        QStringList lines;
        for (const QString& item : excluded) {
            lines << bullet + item;
        }
        contents += QStringLiteral("\n不含：\n") + lines.join(u'\n');
    }
    QSaveFile contentsFile(QDir(bundle).filePath(QStringLiteral("包内容.txt")));
    if (!contentsFile.open(QIODevice::WriteOnly) || contentsFile.write(contents.toUtf8()) < 0
        || !contentsFile.commit()) {
        return std::unexpected(contentsFile.errorString());
    }

    // The zip is made beside the destination and renamed over it, so the
    // user's file is replaced only by a complete archive.
    const QFileInfo target(destination);
    const QString partial = target.dir().filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".partial-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (auto zipped = zipFolder(bundle, partial); !zipped) {
        QFile::remove(partial);
        return std::unexpected(zipped.error());
    }
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(partial);
        return std::unexpected(TrPlatform::tr("无法写入 %1").arg(destination));
    }
    return {};
}

void exportBundle(const QString& supportDirectory, UserDefaults& defaults, QWidget* parent)
{
    const QString stampText = stamp();
    const QString suggested
        = QDir(QDir::homePath()).filePath(QStringLiteral("Qelt-diagnostics-") + stampText + QStringLiteral(".zip"));
    const QString chosen = QFileDialog::getSaveFileName(
        parent, TrPlatform::tr("导出诊断包"), suggested, TrPlatform::tr("Zip 压缩包 (*.zip)"));
    if (chosen.isEmpty()) {
        return;
    }
    if (auto packed = pack(chosen, supportDirectory, stampText, defaults); !packed) {
        QMessageBox alert(QMessageBox::Warning, TrPlatform::tr("导出诊断包失败"), TrPlatform::tr("导出诊断包失败"),
            QMessageBox::Ok, parent);
        alert.setInformativeText(packed.error());
        alert.exec();
        return;
    }
    reveal(chosen);
}

} // namespace qelt::DiagnosticsBundle
