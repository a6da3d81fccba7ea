#include "QeltCore/SafeFiles.h"

#include "QeltCore/Strings.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt::files
{

namespace
{

QString reason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return TrCore::tr("磁盘已满");
    case EFBIG:
        return TrCore::tr("文件超出允许的大小");
    case EACCES:
    case EPERM:
        return TrCore::tr("没有写入权限");
    case EROFS:
        return TrCore::tr("文件系统只读");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Writes all bytes, going on after short writes and interruptions.
bool writeAll(int fd, QByteArrayView bytes, int* error)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errno;
            return false;
        }
        if (written == 0) {
            *error = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::expected<void, QString> replace(const QString& path, QByteArrayView bytes, int mode)
{
    const QFileInfo target(path);
    const QByteArray folder = nativePath(target.absolutePath());
    const QByteArray finalPath = nativePath(target.absoluteFilePath());
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = finalPath + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(
            temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return std::unexpected(TrCore::tr("无法创建文件 %1：%2").arg(path, reason(errno)));
    }
    int error = 0;
    bool ok = writeAll(fd, bytes, &error);
    if (ok) {
        // The creation mask may have taken bits away from the mode asked for.
        (void)::fchmod(fd, static_cast<mode_t>(mode));
    }
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (ok) {
        struct stat written {
        };
        if (::fstat(fd, &written) != 0) {
            error = errno;
            ok = false;
        } else if (written.st_size != static_cast<off_t>(bytes.size())) {
            error = ENOSPC;
            ok = false;
        }
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.constData(), finalPath.constData()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        return std::unexpected(TrCore::tr("无法写入 %1：%2").arg(path, reason(error)));
    }
    syncFolder(folder);
    return {};
}

std::expected<void, QString> makePrivateFolder(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QByteArray native = nativePath(absolute);
    struct stat info {
    };
    if (::lstat(native.constData(), &info) != 0) {
        const QString parent = QFileInfo(absolute).absolutePath();
        if (parent != absolute && !QFileInfo(parent).isDir() && !QDir().mkpath(parent)) {
            return std::unexpected(TrCore::tr("无法创建文件夹 %1").arg(parent));
        }
        if (::mkdir(native.constData(), static_cast<mode_t>(kPrivateFolderMode)) != 0 && errno != EEXIST) {
            return std::unexpected(TrCore::tr("无法创建文件夹 %1：%2").arg(absolute, reason(errno)));
        }
        if (::lstat(native.constData(), &info) != 0) {
            return std::unexpected(TrCore::tr("无法创建文件夹 %1：%2").arg(absolute, reason(errno)));
        }
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::unexpected(TrCore::tr("%1 不是文件夹").arg(absolute));
    }
    if (info.st_uid != ::geteuid()) {
        return std::unexpected(TrCore::tr("文件夹 %1 属于另一个用户").arg(absolute));
    }
    if ((info.st_mode & 07777) != kPrivateFolderMode
        && ::chmod(native.constData(), static_cast<mode_t>(kPrivateFolderMode)) != 0) {
        return std::unexpected(TrCore::tr("无法收紧文件夹 %1 的权限：%2").arg(absolute, reason(errno)));
    }
    return {};
}

namespace
{

int tightenAt(int folderFd, int depth)
{
    if (depth > 32) {
        return 0;
    }
    DIR* listing = ::fdopendir(folderFd);
    if (!listing) {
        ::close(folderFd);
        return 0;
    }
    int changed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        struct stat info {
        };
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != ::geteuid()) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if ((info.st_mode & 07777) != kPrivateFolderMode
                && ::fchmodat(::dirfd(listing), entry->d_name, static_cast<mode_t>(kPrivateFolderMode), 0) == 0) {
                ++changed;
            }
            const int child
                = ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                changed += tightenAt(child, depth + 1);
            }
        } else if (S_ISREG(info.st_mode) && (info.st_mode & 0077) != 0) {
            const mode_t mode = info.st_mode & 0700;
            if (::fchmodat(::dirfd(listing), entry->d_name, mode, 0) == 0) {
                ++changed;
            }
        }
    }
    ::closedir(listing);
    return changed;
}

} // namespace

int tightenContents(const QString& folder)
{
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    return tightenAt(fd, 0);
}

} // namespace qelt::files
