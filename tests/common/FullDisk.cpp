#include "common/FullDisk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace qelt::test
{

FullDisk::FullDisk(qint64 bytes)
{
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/qelt-full-XXXXXX"));
    if (!base.isValid()) {
        return;
    }
    base.setAutoRemove(false);
    m_base = base.path();
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(m_base).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        == 0) {
        m_mounted = true;
    }
    m_path = m_base;
}

FullDisk::~FullDisk()
{
    release();
    if (m_mounted) {
        ::umount2(QFile::encodeName(m_base).constData(), MNT_DETACH);
    }
    if (!m_base.isEmpty()) {
        QDir(m_base).removeRecursively();
    }
}

QString FullDisk::how() const
{
    return m_mounted ? QStringLiteral("tmpfs") : QStringLiteral("file size limit");
}

void FullDisk::fill()
{
    if (m_mounted) {
        const QByteArray filler = QFile::encodeName(m_base + QStringLiteral("/.filler"));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            return;
        }
        const QByteArray block(64 * 1024, 'x');
        for (qsizetype size = block.size(); size > 0; size /= 2) {
            while (::write(fd, block.constData(), static_cast<size_t>(size)) == size) { }
        }
        ::close(fd);
        return;
    }
    if (m_limited) {
        return;
    }
    ::getrlimit(RLIMIT_FSIZE, &m_savedLimit);
    m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit none { 0, m_savedLimit.rlim_max };
    m_limited = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
}

void FullDisk::release()
{
    if (m_mounted) {
        QFile::remove(m_base + QStringLiteral("/.filler"));
    }
    if (m_limited) {
        ::setrlimit(RLIMIT_FSIZE, &m_savedLimit);
        std::signal(SIGXFSZ, m_savedSignal);
        m_limited = false;
    }
}

} // namespace qelt::test
