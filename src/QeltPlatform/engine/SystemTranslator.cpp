#include "QeltPlatform/engine/SystemTranslator.h"

#include "QeltCore/Unicode.h"
#include "QeltPlatform/os/Platform.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace qelt
{

namespace
{

using Status = os::LanguageAvailabilityStatus;

constexpr std::chrono::milliseconds recheckInterval { 350 };
constexpr int recheckCount = 3;
constexpr std::chrono::seconds warmUpInterval { 1 };
constexpr int warmUpQuestions = 8;

bool isChineseIdentifier(const QString& identifier)
{
    return identifier == rawValue(TranslationLanguage::simplifiedChinese)
        || identifier == rawValue(TranslationLanguage::traditionalChinese);
}

QString collapsedBlankLines(QString translation)
{
    const QString doubled = QStringLiteral("\n\n");
    while (translation.contains(doubled)) {
        translation.replace(doubled, QStringLiteral("\n"));
    }
    return translation;
}

} // namespace

SystemTranslator& SystemTranslator::shared()
{
    static SystemTranslator* instance = new SystemTranslator(UserDefaults::standard());
    return *instance;
}

SystemTranslator::SystemTranslator(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // A missing or unreadable value means no pair is known yet.
    for (const QString& pair : defaults.stringList(verifiedPairsKey).value_or(QStringList())) {
        m_verifiedPairs.insert(pair);
    }
}

void SystemTranslator::activate()
{
    // The backend needs no host of its own on this desktop; activation only
    // marks the translator as in use.
    m_activated = true;
}

QString SystemTranslator::pairText(const QString& source, const QString& target)
{
    os::TranslationBackend& backend = os::current().translation();
    return backend.minimalIdentifier(source) + QLatin1Char('>') + backend.minimalIdentifier(target);
}

QStringList SystemTranslator::verifiedPairs() const
{
    QStringList pairs(m_verifiedPairs.begin(), m_verifiedPairs.end());
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

bool SystemTranslator::insertPair(const QString& pair)
{
    if (m_verifiedPairs.contains(pair)) {
        return false;
    }
    m_verifiedPairs.insert(pair);
    persistVerifiedPairs();
    return true;
}

bool SystemTranslator::removePair(const QString& pair)
{
    if (!m_verifiedPairs.remove(pair)) {
        return false;
    }
    persistVerifiedPairs();
    return true;
}

void SystemTranslator::persistVerifiedPairs()
{
    m_defaults.setStringList(verifiedPairsKey, verifiedPairs());
}

bool SystemTranslator::looksChinese(QStringView text, const std::optional<QString>& dominant)
{
    if (dominant && isChineseIdentifier(*dominant)) {
        return true;
    }
    qsizetype scalars = 0;
    qsizetype han = 0;
    for (const char32_t scalar : text.toUcs4()) {
        if (scalar >= 0x3040 && scalar <= 0x30FF) {
            return false;
        }
        ++scalars;
        if (scalar >= 0x4E00 && scalar <= 0x9FFF) {
            ++han;
        }
    }
    return scalars > 0 && 3 * han >= scalars;
}

SystemTranslator::Direction SystemTranslator::direction(QStringView text, const TranslationPreference& preference)
{
    const QString sample = unicode::graphemePrefix(text, directionSampleLength);
    const QString primary = rawValue(preference.primary);
    const QString secondary = rawValue(preference.secondary);
    const std::optional<QString> verdict
        = os::current().translation().dominantLanguage(sample, QStringList { primary, secondary });

    bool isPrimary = verdict && *verdict == primary;
    if (usesHanScript(preference.primary)) {
        isPrimary = looksChinese(sample, verdict);
    } else if (usesHanScript(preference.secondary)) {
        isPrimary = !looksChinese(sample, verdict);
    }
    return isPrimary ? Direction { primary, secondary } : Direction { secondary, primary };
}

QCoro::Task<std::expected<QString, QString>> SystemTranslator::translate(QString text)
{
    std::expected<QString, TranslationHostError> result = co_await translateText(std::move(text));
    if (!result) {
        co_return std::unexpected(result.error().description());
    }
    co_return std::move(*result);
}

QCoro::Task<std::expected<QString, TranslationHostError>> SystemTranslator::translateText(QString text)
{
    QPointer<SystemTranslator> self(this);
    activate();
    const QString trimmed = unicode::trimmed(text);
    if (trimmed.isEmpty()) {
        co_return text;
    }
    const Direction way = direction(trimmed, preference);
    const QString pair = pairText(way.source, way.target);

    const Status status = co_await resolveStatus(way.source, way.target, pair);
    if (!self) {
        co_return std::unexpected(TranslationHostError::timeout());
    }
    switch (status) {
    case Status::unsupported: {
        os::TranslationBackend& backend = os::current().translation();
        co_return std::unexpected(TranslationHostError::unsupportedPair(
            backend.minimalIdentifier(way.source), backend.minimalIdentifier(way.target)));
    }
    case Status::supported:
        // The download runs on its own and its outcome goes to no one: the
        // caller is told at once and retries after confirming.
        prepareLanguages(way.source, way.target);
        co_return std::unexpected(TranslationHostError::downloadRequested());
    case Status::installed:
        break;
    }

    TranslationBroker::Outcome outcome = co_await m_broker.translate(trimmed, way.source, way.target);
    if (!self) {
        co_return std::unexpected(TranslationHostError::timeout());
    }
    if (!outcome) {
        if (const auto* own = std::get_if<TranslationHostError>(&outcome.error())) {
            co_return std::unexpected(*own);
        }
        // The system failed this pair: it is no longer trusted to be installed.
        removePair(pair);
        co_return std::unexpected(
            TranslationHostError::underlying(std::get<PendingTranslation::SystemFailure>(outcome.error()).description));
    }
    insertPair(pair);
    // Paragraph breaks the source did not have are the translator's own.
    if (!trimmed.contains(QStringLiteral("\n\n"))) {
        co_return collapsedBlankLines(std::move(*outcome));
    }
    co_return std::move(*outcome);
}

QCoro::Task<os::LanguageAvailabilityStatus> SystemTranslator::resolveStatus(
    QString source, QString target, QString pair)
{
    QPointer<SystemTranslator> self(this);
    os::Platform& platform = os::current();
    Status status = co_await platform.translation().status(source, target);
    if (!self) {
        co_return status;
    }
    if (status == Status::installed) {
        insertPair(pair);
        co_return status;
    }
    if (status != Status::supported) {
        co_return status;
    }
    if (m_verifiedPairs.contains(pair)) {
        co_return Status::installed;
    }
    for (int question = 0; question < recheckCount && status == Status::supported; ++question) {
        co_await platform.scheduler().sleep(recheckInterval);
        status = co_await platform.translation().status(source, target);
        if (!self) {
            co_return status;
        }
    }
    if (status == Status::installed) {
        insertPair(pair);
    }
    co_return status;
}

QCoro::Task<std::expected<void, TranslationHostError>> SystemTranslator::prepareLanguages(
    QString source, QString target)
{
    activate();
    // The system asks the user for consent to the download itself.
    TranslationBroker::Outcome outcome = co_await m_broker.prepare(source, target);
    if (!outcome) {
        if (const auto* own = std::get_if<TranslationHostError>(&outcome.error())) {
            co_return std::unexpected(*own);
        }
        co_return std::unexpected(
            TranslationHostError::underlying(std::get<PendingTranslation::SystemFailure>(outcome.error()).description));
    }
    co_return {};
}

void SystemTranslator::warmUp()
{
    if (m_warmedPreference == preference) {
        return;
    }
    m_warmedPreference = preference;
    [](QPointer<SystemTranslator> translator, QString primary, QString secondary) -> QCoro::Task<> {
        for (const auto& [source, target] : { std::pair { primary, secondary }, std::pair { secondary, primary } }) {
            if (source == target || !translator) {
                continue;
            }
            co_await translator->warmUpPair(source, target);
        }
    }(QPointer<SystemTranslator>(this), rawValue(preference.primary), rawValue(preference.secondary));
}

QCoro::Task<> SystemTranslator::warmUpPair(QString source, QString target)
{
    QPointer<SystemTranslator> self(this);
    os::Platform& platform = os::current();
    for (int question = 0; question < warmUpQuestions; ++question) {
        if (question > 0) {
            co_await platform.scheduler().sleep(warmUpInterval);
        }
        const Status status = co_await platform.translation().status(source, target);
        if (!self) {
            co_return;
        }
        if (status == Status::installed) {
            insertPair(pairText(source, target));
            co_return;
        }
        if (status == Status::unsupported) {
            co_return;
        }
    }
}

} // namespace qelt
