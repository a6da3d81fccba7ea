#pragma once

// A folder on a disk that can be filled up. As root (the usual container
// run) it is a small tmpfs of its own, which fill() fills to the last block,
// so that a write fails with "no space left" as on a full home folder. Where
// no file system can be mounted, fill() instead caps the size of any file the
// process writes at what it already has (RLIMIT_FSIZE, with SIGXFSZ ignored),
// so that a write that would grow a file fails in the kernel all the same.
// Either way the code under test goes through its real file code. Free with
// release() or by leaving the scope.

#include <QString>

#include <sys/resource.h>

namespace qelt::test
{

class FullDisk
{
public:
    explicit FullDisk(qint64 bytes = 2 * 1024 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool ok() const
    {
        return !m_path.isEmpty();
    }
    // The folder (empty when none could be made).
    QString path() const
    {
        return m_path;
    }
    // "tmpfs" or "file size limit": how full() is made.
    QString how() const;

    // Leaves no room for another byte.
    void fill();
    // Makes room again.
    void release();

private:
    QString m_base;
    QString m_path;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_savedLimit {};
    void (*m_savedSignal)(int) = nullptr;
};

} // namespace qelt::test
