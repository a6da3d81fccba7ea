#include "QeltPlatform/support/modules/DocumentModules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <zip.h>

#include <memory>

namespace
{

struct ZipCloser {
    void operator()(zip_t* archive) const
    {
        zip_discard(archive);
    }
};

QString zipErrorText(zip_t* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) bool qelt_zip_folder(
    const QString& folder, const QString& zipPath, QString& error)
{
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!archive) {
        zip_error_t opening;
        zip_error_init_with_code(&opening, code);
        error = QString::fromUtf8(zip_error_strerror(&opening));
        zip_error_fini(&opening);
        return false;
    }
    const QDir base = QFileInfo(folder).dir();
    const auto addDirectory = [&](const QString& path) -> bool {
        const QByteArray name = (base.relativeFilePath(path) + u'/').toUtf8();
        return zip_dir_add(archive.get(), name.constData(), ZIP_FL_ENC_UTF_8) >= 0;
    };
    if (!addDirectory(folder)) {
        error = zipErrorText(archive.get());
        return false;
    }
    QDirIterator it(
        folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir() && !info.isSymLink()) {
            if (!addDirectory(path)) {
                error = zipErrorText(archive.get());
                return false;
            }
            continue;
        }
        if (info.isSymLink()) {
            continue;
        }
        zip_source_t* source = zip_source_file(archive.get(), QFile::encodeName(path).constData(), 0, -1);
        if (!source) {
            error = zipErrorText(archive.get());
            return false;
        }
        const QByteArray name = base.relativeFilePath(path).toUtf8();
        if (zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            error = zipErrorText(archive.get());
            return false;
        }
    }
    zip_t* raw = archive.release();
    if (zip_close(raw) != 0) {
        error = zipErrorText(raw);
        zip_discard(raw);
        return false;
    }
    return true;
}

} // extern "C"
