#include "QeltPlatform/support/FileTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qelt::FileTree
{

std::optional<QString> copy(const QString& source, const QString& target)
{
    if (!QDir().mkpath(target)) {
        return QStringLiteral("无法创建 ") + target;
    }
    const QFileInfoList entries
        = QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString destination = QDir(target).filePath(entry.fileName());
        if (entry.isSymLink()) {
            if (!QFile::link(entry.symLinkTarget(), destination)) {
                return QStringLiteral("无法复制链接 ") + entry.fileName();
            }
        } else if (entry.isDir()) {
            if (auto error = copy(entry.filePath(), destination)) {
                return error;
            }
        } else {
            QFile file(entry.filePath());
            if (!file.copy(destination)) {
                return file.errorString() + QStringLiteral("（") + entry.fileName() + QStringLiteral("）");
            }
        }
    }
    return std::nullopt;
}

} // namespace qelt::FileTree
