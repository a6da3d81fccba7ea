#include "QeltPlatform/support/LoadableModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace qelt
{

QStringList LoadableModule::candidates(const QString& fileName, const QString& buildPath)
{
    QStringList paths;
    if (QCoreApplication::instance()) {
        paths << QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
    }
    if (!buildPath.isEmpty() && !paths.contains(buildPath)) {
        paths << buildPath;
    }
    return paths;
}

std::expected<std::vector<QFunctionPointer>, QString> LoadableModule::load(
    const QStringList& paths, std::initializer_list<const char*> symbols)
{
    QStringList errors;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isFile()) {
            continue;
        }
        // Never unloaded: code of the module may still be on a stack or in an
        // exit handler when the loader goes away.
        QLibrary library(path);
        if (!library.load()) {
            errors << library.errorString();
            continue;
        }
        std::vector<QFunctionPointer> functions;
        QStringList missing;
        for (const char* symbol : symbols) {
            functions.push_back(library.resolve(symbol));
            if (!functions.back()) {
                missing << QString::fromLatin1(symbol);
            }
        }
        if (missing.isEmpty()) {
            return functions;
        }
        errors << QStringLiteral("%1 lacks %2").arg(path, missing.join(QStringLiteral(", ")));
    }
    if (errors.isEmpty()) {
        return std::unexpected(QStringLiteral("not found: %1").arg(paths.join(QStringLiteral(", "))));
    }
    return std::unexpected(errors.join(QStringLiteral("; ")));
}

} // namespace qelt
