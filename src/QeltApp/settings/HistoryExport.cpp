#include "QeltApp/settings/HistoryExport.h"

#include "QeltCore/Json.h"
#include "QeltCore/Log.h"

#include <QSaveFile>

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
    const QByteArray text = encode(entries);
    QSaveFile file(path);
    bool written = false;
    if (file.open(QIODevice::WriteOnly)) {
        if (file.write(text) == text.size()) {
            written = file.commit();
        } else {
            file.cancelWriting();
        }
    }
    if (written) {
        return {};
    }
    QString failure = file.errorString();
    if (failure.isEmpty()) {
        failure = path;
    }
    log::write(QStringLiteral("历史导出失败：") + failure);
    return std::unexpected(failure);
}

} // namespace qelt::HistoryExport
