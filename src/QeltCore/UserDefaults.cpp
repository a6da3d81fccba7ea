#include "QeltCore/UserDefaults.h"

#include "QeltCore/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace qelt
{

namespace
{

std::string keyOf(const QString& key)
{
    return key.toStdString();
}

} // namespace

UserDefaults::UserDefaults() = default;

UserDefaults::UserDefaults(const QString& filePath)
    : m_filePath(filePath)
{
    QFile file(filePath);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        log::write(QStringLiteral("设置文件无法读取 %1").arg(filePath));
        return;
    }
    const QByteArray bytes = file.readAll();
    nlohmann::json parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_object()) {
        m_values = std::move(parsed);
    } else {
        // The next change rewrites the document; keep the unreadable one beside
        // it so that nothing the user had is lost.
        const QString keep = filePath + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        file.close();
        QFile::copy(filePath, keep);
        log::write(QStringLiteral("设置文件无法解析，按空设置处理 %1，原文件留在 %2").arg(filePath, keep));
    }
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults instance(standardFilePath());
    return instance;
}

QString UserDefaults::standardFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Qelt/defaults.json");
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(keyOf(key));
}

void UserDefaults::remove(const QString& key)
{
    std::lock_guard lock(m_mutex);
    if (m_values.erase(keyOf(key)) > 0) {
        persistLocked();
    }
}

std::optional<nlohmann::json> UserDefaults::rawValue(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(keyOf(key));
    if (it == m_values.end()) {
        return std::nullopt;
    }
    return *it;
}

void UserDefaults::setRawValue(const QString& key, const nlohmann::json& value)
{
    std::lock_guard lock(m_mutex);
    m_values[keyOf(key)] = value;
    persistLocked();
}

QStringList UserDefaults::keys() const
{
    std::lock_guard lock(m_mutex);
    QStringList result;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        result.append(QString::fromStdString(it.key()));
    }
    return result;
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    auto value = rawValue(key);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number()) {
        return value->get<double>() != 0.0;
    }
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    auto value = rawValue(key);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return value->get<qint64>();
    }
    if (value->is_number_float()) {
        return static_cast<qint64>(value->get<double>());
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1 : 0;
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    auto value = rawValue(key);
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    auto value = rawValue(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QStringList> UserDefaults::stringList(const QString& key) const
{
    auto value = rawValue(key);
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    QStringList result;
    for (const auto& element : *value) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        result.append(QString::fromStdString(element.get<std::string>()));
    }
    return result;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    auto value = rawValue(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    const std::string& text = value->get_ref<const std::string&>();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void UserDefaults::setBool(const QString& key, bool value)
{
    setRawValue(key, value);
}

void UserDefaults::setInteger(const QString& key, qint64 value)
{
    setRawValue(key, value);
}

void UserDefaults::setDouble(const QString& key, double value)
{
    setRawValue(key, value);
}

void UserDefaults::setString(const QString& key, const QString& value)
{
    setRawValue(key, value.toStdString());
}

void UserDefaults::setStringList(const QString& key, const QStringList& value)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString& element : value) {
        array.push_back(element.toStdString());
    }
    setRawValue(key, array);
}

void UserDefaults::setData(const QString& key, const QByteArray& utf8Json)
{
    setRawValue(key, utf8Json.toStdString());
}

void UserDefaults::persistLocked() const
{
    if (m_filePath.isEmpty()) {
        return;
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        log::write(QStringLiteral("设置文件无法写入 %1").arg(m_filePath));
        return;
    }
    // Invalid UTF-8 in a stored text must never make the whole document unwritable.
    const std::string text = m_values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        log::write(QStringLiteral("设置文件无法写入 %1").arg(m_filePath));
    }
}

} // namespace qelt
