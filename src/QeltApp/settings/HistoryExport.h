#pragma once

// The history as a file the user keeps: one pretty-printed JSON array, newest
// row first, each row an object with its keys sorted and absent values left
// out ("ts" in UTC with whole seconds). Screenshots are not exported, only
// their file names. The file is replaced only once the whole export is
// written, so a failed export never spoils a file that was there.

#include "QeltStore/HistoryEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <expected>
#include <vector>

namespace qelt::HistoryExport
{

// "qelt-history-<yyyy-MM-dd>.json" with the date in UTC.
QString fileName(const QDateTime& now);

QByteArray encode(const std::vector<HistoryEntry>& entries);

// Writes the export to the path, the user's alone (0600); the error names the
// path and the cause in the interface language. A failure is also logged as
// "历史导出失败：…".
[[nodiscard]] std::expected<void, QString> write(const QString& path, const std::vector<HistoryEntry>& entries);

} // namespace qelt::HistoryExport
