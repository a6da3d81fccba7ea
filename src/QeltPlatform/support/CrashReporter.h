#pragma once

// Leaves a plain-text report in the crash folder when the process dies from a
// fatal signal or an uncaught C++ exception, and turns the reports a previous
// run left behind into dated log files at the next launch.
//
// A fatal signal is handled on a crashed process, where only async-signal-safe
// calls may be made: every byte the handler writes is prepared at install time,
// and the handler only patches the epoch digits, formats return addresses into
// a fixed buffer and writes "crash-<epoch>.pending". An uncaught exception is
// handled in ordinary code and writes a finished ".log" report at once.
//
// All state is process-wide; install() runs once per process.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <csignal>
#include <optional>

namespace qelt::CrashReporter
{

// Installs the signal and terminate handlers, writing into the given folder
// (created when needed). A second call does nothing.
void install(const QString& directory);

// Remembers the front application's identifier for a later report. Safe to
// call on every activation.
void noteFrontmostApp(const QString& bundleId);

// Turns the ".pending" reports of the previous run into dated ".log" files,
// prunes the folder to its 20 newest entries and returns how many reports were
// finished; 0 when nothing was installed.
int finalizePendingReports();

// Every entry of the crash folder, newest modification first; empty before
// install() or when the folder cannot be listed.
QStringList reports();

// The crash folder given to install(); absent before it.
std::optional<QString> reportsDirectory();

// The signals that leave a report, in the order their handlers are installed.
inline constexpr int trappedSignals[] = { SIGSEGV, SIGABRT, SIGILL, SIGTRAP, SIGBUS, SIGFPE };

// The six header lines of every report (version, system, executable, load
// address, symbolisation command).
QString headerText();

// The pieces of the folder logic on an explicit folder, for the launch and for
// tests that must not install process-wide handlers.
namespace detail
{
int finalizePendingReportsIn(const QString& directory);
QStringList reportsIn(const QString& directory);
void pruneOldReportsIn(const QString& directory);
QString uniquePath(const QString& candidate);
// "yyyy-MM-dd HH:mm:ss +hhmm" in local time.
QString readableTime(const QDateTime& moment);
// "yyyyMMdd-HHmmss" in local time.
QString fileNameTime(const QDateTime& moment);
// The UTF-8 bytes of text, cut on a character boundary to at most maxBytes.
QByteArray utf8Prefix(const QString& text, qsizetype maxBytes);
} // namespace detail

} // namespace qelt::CrashReporter
