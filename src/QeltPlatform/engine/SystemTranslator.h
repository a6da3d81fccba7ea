#pragma once

// Translates text on the device with the system's translator, where the
// desktop has one. The direction of each translation comes from the user's
// preferred pair of languages; before translating, the translator checks that
// the pair is available, asks the system to download missing languages, and
// remembers in the user defaults which pairs it has seen installed, so that a
// known pair is translated without waiting for repeated availability checks.

#include "QeltCore/UserDefaults.h"
#include "QeltCore/language/TranslationPreference.h"
#include "QeltLLM/SystemTranslating.h"
#include "QeltPlatform/engine/TranslationBroker.h"
#include "QeltPlatform/os/TranslationBackend.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <expected>
#include <optional>

namespace qelt
{

class SystemTranslator final : public QObject, public SystemTranslating
{
public:
    static inline const QString verifiedPairsKey = QStringLiteral("qelt.translation.verifiedPairs");
    // How many characters of a text the direction test looks at.
    static constexpr qsizetype directionSampleLength = 400;

    // Over the standard user defaults; lives as long as the process.
    static SystemTranslator& shared();

    explicit SystemTranslator(UserDefaults& defaults, QObject* parent = nullptr);

    // Decides the direction of translations; written by the coordinator.
    TranslationPreference preference = TranslationPreference::defaultPreference();

    // Prepares the translator once; later calls do nothing.
    void activate();
    bool isActivated() const
    {
        return m_activated;
    }

    // The translation of the text in the direction chosen from `preference`.
    // A blank text comes back unchanged.
    QCoro::Task<std::expected<QString, TranslationHostError>> translateText(QString text);
    // The same for the model services: the failure as the user reads it.
    QCoro::Task<std::expected<QString, QString>> translate(QString text) override;

    // Checks in the background, once per preference, which directions of the
    // preferred pair are installed, and records them.
    void warmUp();

    // Source and target as language identifiers.
    struct Direction {
        QString source;
        QString target;
        bool operator==(const Direction&) const = default;
    };
    // Text in the primary language goes into the secondary one; any other
    // text, a third language included, into the primary one.
    static Direction direction(QStringView text, const TranslationPreference& preference);
    // Chinese by the recogniser's verdict, else by the share of Han ideographs;
    // kana make a text Japanese.
    static bool looksChinese(QStringView text, const std::optional<QString>& dominant);

    // "<source>><target>" of the minimal identifiers.
    static QString pairText(const QString& source, const QString& target);
    // Pairs seen installed, ascending.
    QStringList verifiedPairs() const;

    const TranslationBroker& broker() const
    {
        return m_broker;
    }

private:
    QCoro::Task<os::LanguageAvailabilityStatus> resolveStatus(QString source, QString target, QString pair);
    QCoro::Task<std::expected<void, TranslationHostError>> prepareLanguages(QString source, QString target);
    QCoro::Task<> warmUpPair(QString source, QString target);
    // True when the set changed (and was written).
    bool insertPair(const QString& pair);
    bool removePair(const QString& pair);
    void persistVerifiedPairs();

    TranslationBroker m_broker;
    UserDefaults& m_defaults;
    QSet<QString> m_verifiedPairs;
    std::optional<TranslationPreference> m_warmedPreference;
    bool m_activated = false;
};

} // namespace qelt
