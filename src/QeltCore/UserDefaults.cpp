#include "QeltCore/UserDefaults.h"

#include "QeltCore/Json.h"
#include "QeltCore/Log.h"
#include "QeltCore/SafeFiles.h"
#include "QeltCore/Strings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <limits>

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

// A copy of the document kept earlier that holds exactly these bytes.
std::optional<QString> earlierCopy(const QString& filePath, const QByteArray& bytes)
{
    const QFileInfo document(filePath);
    const QDir folder = document.absoluteDir();
    for (const QString& name :
        folder.entryList({ document.fileName() + QStringLiteral(".unreadable-*") }, QDir::Files | QDir::Hidden)) {
        QFile copy(folder.filePath(name));
        if (copy.size() == bytes.size() && copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes) {
            return copy.fileName();
        }
    }
    return std::nullopt;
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
        noticeLocked(TrCore::tr("设置文件无法读取（%1），本次运行按默认设置，更改不会保存；文件没有改动：%2")
                         .arg(file.errorString(), filePath));
        return;
    }
    file.close();
    if (std::optional<nlohmann::json> parsed = parseDocument(bytes)) {
        m_values = std::move(*parsed);
        return;
    }
    // Bytes that are not UTF-8 (a text saved by an editor in another
    // encoding) spoil only the texts they are in: read with each replaced,
    // every service and setting survives. The document stays as it is until
    // a change is saved; the copy that keeps its bytes is made now (once for
    // the same bytes, however often they are read).
    if (const QByteArray repaired = QString::fromUtf8(bytes).toUtf8(); repaired != bytes) {
        if (std::optional<nlohmann::json> parsed = parseDocument(repaired)) {
            m_values = std::move(*parsed);
            std::optional<QString> keep = earlierCopy(filePath, bytes);
            if (!keep) {
                keep = keepUnreadable(filePath);
            }
            if (!keep) {
                m_keepFile = true;
                log::write(
                    QStringLiteral("设置文件里有不是 UTF-8 的字节，也没能另存一份，原文件不会被改写 %1").arg(filePath));
                noticeLocked(TrCore::tr("设置文件里有无法识别的字节，没能另存原文件，更改不会保存；文件没有改动：%1")
                                 .arg(filePath));
                return;
            }
            log::write(
                QStringLiteral("设置文件里有不是 UTF-8 的字节，已替换后读取 %1，原文件留在 %2").arg(filePath, *keep));
            noticeLocked(TrCore::tr("设置文件里有无法识别的字节，已替换后读取；原文件另存在 %1").arg(*keep));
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
        noticeLocked(TrCore::tr("设置文件无法读取（内容损坏），本次运行按默认设置，更改不会保存；文件没有改动：%1")
                         .arg(filePath));
        return;
    }
    log::write(QStringLiteral("设置文件无法解析，按空设置处理 %1，原文件留在 %2").arg(filePath, *keep));
    noticeLocked(TrCore::tr("设置文件无法读取（内容损坏），所有设置已恢复默认；原文件另存在 %1").arg(*keep));
}

void UserDefaults::setNoticeHandler(std::function<void(const QString&)> handler)
{
    {
        std::lock_guard lock(m_mutex);
        m_noticeHandler = std::move(handler);
    }
    deliverNotices();
}

QStringList UserDefaults::pendingNotices() const
{
    std::lock_guard lock(m_mutex);
    return m_pendingNotices;
}

void UserDefaults::noticeLocked(const QString& text) const
{
    m_pendingNotices.append(text);
}

void UserDefaults::deliverNotices() const
{
    QStringList pending;
    std::function<void(const QString&)> deliver;
    {
        std::lock_guard lock(m_mutex);
        if (!m_noticeHandler || m_pendingNotices.isEmpty()) {
            return;
        }
        pending.swap(m_pendingNotices);
        deliver = m_noticeHandler;
    }
    for (const QString& notice : pending) {
        deliver(notice);
    }
}

UserDefaults::UserDefaults(const InMemoryDocument& document)
{
    if (std::optional<nlohmann::json> parsed = parseDocument(document.text)) {
        m_values = std::move(*parsed);
    }
}

std::optional<nlohmann::json> UserDefaults::parseDocument(const QByteArray& bytes)
{
    if (json::nestsDeeperThan(bytes, json::maxDepth)) {
        return std::nullopt;
    }
    nlohmann::json parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

QByteArray UserDefaults::document() const
{
    std::lock_guard lock(m_mutex);
    const std::string text = documentLocked();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string UserDefaults::documentLocked() const
{
    // Invalid UTF-8 in a stored text must never make the whole document unwritable.
    return m_values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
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
    {
        std::lock_guard lock(m_mutex);
        if (m_values.erase(keyOf(key)) > 0) {
            persistLocked();
        }
    }
    deliverNotices();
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
    {
        std::lock_guard lock(m_mutex);
        m_values[keyOf(key)] = value;
        persistLocked();
    }
    deliverNotices();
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
    // A number outside the 64-bit range is unreadable, like any value of the
    // wrong type.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(number);
    }
    if (value->is_number_integer()) {
        return value->get<qint64>();
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // 2^63 itself is one past the largest qint64.
        constexpr double limit = 9223372036854775808.0;
        if (!std::isfinite(number) || number >= limit || number < -limit) {
            return std::nullopt;
        }
        return static_cast<qint64>(number);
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
    const std::string text = documentLocked();
    // The document is replaced only once all of it is on disk: a write that
    // fails (a full disk) keeps the old document whole.
    auto written = files::replace(m_filePath, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!written) {
        log::write(QStringLiteral("设置文件无法写入，原文件保持不变：%1").arg(written.error()));
        if (!m_toldNotSaved) {
            m_toldNotSaved = true;
            noticeLocked(TrCore::tr("设置无法保存（%1），更改只在本次运行中有效").arg(written.error()));
        }
    }
}

} // namespace qelt
