#include "QeltApp/settings/HistoryExport.h"

#include "QeltCore/Json.h"
#include "QeltCore/Log.h"
#include "QeltCore/SafeFiles.h"

namespace qelt::HistoryExport
{

QString fileName(const QDateTime& now)
{
    return QStringLiteral("qelt-history-%1.json").arg(now.toUTC().date().toString(Qt::ISODate));
}

QByteArray encode(const std::vector<HistoryEntry>& entries)
{
    // The plain JSON value keeps object keys sorted.
    json::Json list = json::Json::array();
    for (const HistoryEntry& entry : entries) {
        list.push_back(json::Json(entry.toJson()));
    }
    QByteArray text = QByteArray::fromStdString(list.dump(2, ' ', false, json::Json::error_handler_t::replace));
    text.append('\n');
    return text;
}

std::expected<void, QString> write(const QString& path, const std::vector<HistoryEntry>& entries)
{
    // Through the same checked replacement as every file of the user's data:
    // a failure names its cause and the path in the interface language.
    auto written = files::replace(path, encode(entries));
    if (!written) {
        log::write(QStringLiteral("历史导出失败：") + written.error());
    }
    return written;
}

} // namespace qelt::HistoryExport
