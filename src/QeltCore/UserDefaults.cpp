#include "QeltCore/UserDefaults.h"

#include "QeltCore/Json.h"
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

QString& standardFilePathOverride()
{
    static QString path;
    return path;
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
    // A document that is there but cannot be read still holds the user's
    // values: this run keeps its changes in memory and never writes over it.
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    if (!opened || file.error() != QFileDevice::NoError) {
        m_keepFile = true;
        log::write(QStringLiteral("设置文件无法读取，本次运行的更改不会写入 %1：%2").arg(filePath, file.errorString()));
        return;
    }
    file.close();
    if (!json::nestsDeeperThan(bytes, json::maxDepth)) {
        nlohmann::json parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (parsed.is_object()) {
            m_values = std::move(parsed);
            return;
        }
    }
    // The next change rewrites the document; keep the unreadable one beside it
    // first, so that nothing the user had is lost. Without that copy the
    // document is not rewritten at all.
    const std::optional<QString> keep = keepUnreadable(filePath);
    if (!keep) {
        m_keepFile = true;
        log::write(QStringLiteral("设置文件无法解析，也没能另存一份，按空设置处理，原文件不会被改写 %1").arg(filePath));
        return;
    }
    log::write(QStringLiteral("设置文件无法解析，按空设置处理 %1，原文件留在 %2").arg(filePath, *keep));
}

std::optional<QString> UserDefaults::keepUnreadable(const QString& filePath)
{
    // Named by the time to the millisecond, with a counter when that name is
    // taken: an earlier copy is never replaced.
    const QString stem = filePath + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString keep = stem;
    for (int n = 2; QFileInfo::exists(keep) || QFileInfo(keep).isSymLink(); ++n) {
        keep = stem + QStringLiteral("-%1").arg(n);
    }
    if (!QFile::copy(filePath, keep)) {
        return std::nullopt;
    }
    return keep;
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults instance(standardFilePath());
    return instance;
}

QString UserDefaults::standardFilePath()
{
    if (const QString& chosen = standardFilePathOverride(); !chosen.isEmpty()) {
        return chosen;
    }
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Qelt/defaults.json");
}

void UserDefaults::setStandardFilePath(const QString& filePath)
{
    standardFilePathOverride() = filePath;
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
    if (m_filePath.isEmpty() || m_keepFile) {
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
