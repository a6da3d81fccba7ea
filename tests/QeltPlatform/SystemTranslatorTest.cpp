// The on-device translator over the scripted system translator: direction,
// pair checks with their re-checks, download requests, time-outs on the
// virtual clock, and the pairs remembered in the user defaults.

#include "QeltPlatform/engine/SystemTranslator.h"

#include "QeltCore/UserDefaults.h"

#include "SimFixture.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace std::chrono_literals;
using Status = os::LanguageAvailabilityStatus;
using HostError = TranslationHostError;

namespace
{

class SystemTranslatorTest : public test::SimDesktopTest
{
protected:
    // A language download that the translator starts on its own outlives the
    // test that caused it: it runs out on virtual time here, as it would on a
    // real desktop, instead of staying suspended (and allocated) for good.
    void TearDown() override
    {
        clock().advance(std::chrono::days(366));
    }

    os::sim::SimTranslator& system()
    {
        return desktop->translator();
    }

    std::expected<QString, HostError> translate(const QString& text)
    {
        auto task = translator->translateText(text);
        return finish(task);
    }

    void verdict(std::optional<QString> language)
    {
        system().recogniser = [language](const QString&, const QStringList&) { return language; };
    }

    int prepareJobs() const
    {
        return int(std::count_if(desktop->translator().jobs.begin(), desktop->translator().jobs.end(),
            [](const auto& job) { return job.prepare; }));
    }
    int translateJobs() const
    {
        return int(desktop->translator().jobs.size()) - prepareJobs();
    }

    UserDefaults defaults;
    std::unique_ptr<SystemTranslator> translator = std::make_unique<SystemTranslator>(defaults);
    const QString zhEn = QStringLiteral("zh-Hans>en");
};

TEST_F(SystemTranslatorTest, LooksChineseByVerdictKanaAndShareOfHan)
{
    struct Case {
        const char* text;
        std::optional<QString> dominant;
        bool chinese;
    };
    const Case cases[] = {
        { "你好ab", std::nullopt, true }, // 2 Han of 4 scalars: 6 >= 4
        { "你abc", std::nullopt, false }, // 3 < 4
        { "abc", QStringLiteral("zh-Hans"), true }, // the verdict decides
        { "abc", QStringLiteral("zh-Hant"), true }, { "漢字漢字の漢字", std::nullopt, false }, // one kana among Han
        { "漢字漢字の漢字", QStringLiteral("zh-Hans"), true }, { "カタカナ", std::nullopt, false },
        { "", std::nullopt, false }, { "你 好，", std::nullopt, true }, // spaces and punctuation count: 6 >= 4
        { "你 好, ok", std::nullopt, false }, // 6 < 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SystemTranslator::looksChinese(QString::fromUtf8(c.text), c.dominant), c.chinese);
    }
}

TEST_F(SystemTranslatorTest, DirectionIsAlwaysBetweenThePreferredLanguages)
{
    const TranslationPreference frenchEnglish { TranslationLanguage::english, TranslationLanguage::french };
    struct Case {
        const char* name;
        TranslationPreference preference;
        QString text;
        std::optional<QString> verdict;
        SystemTranslator::Direction expected;
    };
    const auto zh = QStringLiteral("zh-Hans");
    const auto en = QStringLiteral("en");
    const auto fr = QStringLiteral("fr");
    const auto pref = TranslationPreference::defaultPreference();
    const Case cases[] = {
        { "Chinese goes to English", pref, QStringLiteral("我明天不能来"), zh, { zh, en } },
        { "Chinese by its Han share without a verdict", pref, QStringLiteral("我明天不能来"), std::nullopt,
            { zh, en } },
        { "English goes to Chinese", pref, QStringLiteral("See you tomorrow"), en, { en, zh } },
        { "a third language goes to the primary one", pref, QStringLiteral("À demain"), std::nullopt, { en, zh } },
        { "Japanese with kana is not Chinese", pref, QStringLiteral("明日は行けません"), std::nullopt, { en, zh } },
        { "without Han the verdict alone decides", frenchEnglish, QStringLiteral("See you"), en, { en, fr } },
        { "unclassified text goes from the secondary language", frenchEnglish, QStringLiteral("zzz"), std::nullopt,
            { fr, en } },
        { "only the first 400 characters count", pref, QString(400, QLatin1Char('a')) + QString(2000, QChar(0x4E2D)),
            std::nullopt, { en, zh } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString sampled;
        QStringList candidates;
        system().recogniser = [&](const QString& sample, const QStringList& given) {
            sampled = sample;
            candidates = given;
            return c.verdict;
        };
        EXPECT_EQ(SystemTranslator::direction(c.text, c.preference), c.expected);
        EXPECT_LE(sampled.size(), 400);
        EXPECT_EQ(candidates, (QStringList { rawValue(c.preference.primary), rawValue(c.preference.secondary) }));
    }
}

TEST_F(SystemTranslatorTest, BlankTextComesBackUntouched)
{
    const QString blank = QStringLiteral(" \n\t\n ");
    const auto result = translate(blank);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, blank);
    EXPECT_TRUE(translator->isActivated());
    EXPECT_EQ(system().statusQuestions, 0);
    EXPECT_TRUE(system().jobs.isEmpty());
}

TEST_F(SystemTranslatorTest, UnsupportedPairIsRefusedWithItsIdentifiers)
{
    verdict(QStringLiteral("zh-Hans"));
    system().statuses[zhEn] = { Status::unsupported };
    const auto result = translate(QStringLiteral("你好"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), HostError::unsupportedPair(QStringLiteral("zh-Hans"), QStringLiteral("en")));
    EXPECT_EQ(result.error().description(), QStringLiteral("系统翻译不支持这个语言方向（zh-Hans → en）"));
    EXPECT_TRUE(system().jobs.isEmpty());
}

TEST_F(SystemTranslatorTest, AnUnverifiedSupportedPairIsRecheckedThenDownloadIsRequested)
{
    verdict(QStringLiteral("zh-Hans"));
    system().statuses[zhEn] = { Status::supported };
    const auto start = nowMs();
    const auto result = translate(QStringLiteral("你好"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), HostError::downloadRequested());
    EXPECT_EQ(system().statusQuestions, 4);
    EXPECT_EQ(nowMs() - start, 3 * 350);
    EXPECT_EQ(prepareJobs(), 1) << "the download is asked for in the background";
    EXPECT_EQ(translateJobs(), 0);
    EXPECT_TRUE(translator->verifiedPairs().isEmpty());
}

TEST_F(SystemTranslatorTest, APairThatBecomesInstalledDuringTheRechecksIsRecordedAndTranslated)
{
    verdict(QStringLiteral("zh-Hans"));
    system().statuses[zhEn] = { Status::supported, Status::supported, Status::installed };
    const auto result = translate(QStringLiteral("你好"));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QStringLiteral("[en] 你好"));
    EXPECT_EQ(system().statusQuestions, 3);
    EXPECT_EQ(translator->verifiedPairs(), QStringList { zhEn });
    EXPECT_EQ(defaults.stringList(SystemTranslator::verifiedPairsKey), QStringList { zhEn });
}

TEST_F(SystemTranslatorTest, AVerifiedPairIsTrustedUntilTheSystemFailsIt)
{
    defaults.setStringList(SystemTranslator::verifiedPairsKey, { zhEn });
    translator = std::make_unique<SystemTranslator>(defaults);
    verdict(QStringLiteral("zh-Hans"));
    system().statuses[zhEn] = { Status::supported };

    auto result = translate(QStringLiteral("你好"));
    ASSERT_TRUE(result);
    EXPECT_EQ(system().statusQuestions, 1) << "no re-checks for a known pair";
    EXPECT_EQ(prepareJobs(), 0);

    system().answer = [](const os::sim::SimTranslator::Job&) -> std::expected<QString, QString> {
        return std::unexpected(QStringLiteral("model missing"));
    };
    result = translate(QStringLiteral("你好"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), HostError::underlying(QStringLiteral("model missing")));
    EXPECT_EQ(result.error().description(), QStringLiteral("model missing"));
    EXPECT_TRUE(translator->verifiedPairs().isEmpty());
    EXPECT_EQ(defaults.stringList(SystemTranslator::verifiedPairsKey), QStringList());

    result = translate(QStringLiteral("你好"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), HostError::downloadRequested());
}

TEST_F(SystemTranslatorTest, BlankLinesTheSourceDidNotHaveAreCollapsed)
{
    verdict(QStringLiteral("en"));
    system().statuses[QStringLiteral("en>zh-Hans")] = { Status::installed };
    struct Case {
        QString source;
        QString translation;
        QString expected;
    };
    const Case cases[] = {
        { QStringLiteral("a b"), QStringLiteral("a\n\nb"), QStringLiteral("a\nb") },
        { QStringLiteral("a b"), QStringLiteral("a\n\n\nb"), QStringLiteral("a\nb") },
        { QStringLiteral("a\nb"), QStringLiteral("a\nb\n\n\n\nc"), QStringLiteral("a\nb\nc") },
        { QStringLiteral("a\n\nb"), QStringLiteral("a\n\n\nb"), QStringLiteral("a\n\n\nb") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.translation.toStdString());
        system().answer
            = [&](const os::sim::SimTranslator::Job&) -> std::expected<QString, QString> { return c.translation; };
        const auto result = translate(c.source);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.expected);
    }
}

TEST_F(SystemTranslatorTest, ATranslationWithoutAnswerTimesOutAndALateAnswerChangesNothing)
{
    verdict(QStringLiteral("zh-Hans"));
    system().statuses[zhEn] = { Status::installed };
    system().answerDelay = 15s;
    int answered = 0;
    system().answer = [&](const os::sim::SimTranslator::Job& job) -> std::expected<QString, QString> {
        ++answered;
        return QStringLiteral("late ") + job.text;
    };
    const auto start = nowMs();
    const auto result = translate(QStringLiteral("你好"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), HostError::timeout());
    EXPECT_EQ(result.error().description(), QStringLiteral("系统翻译超时 —— 语言包可能正在下载，稍后重试"));
    EXPECT_EQ(nowMs() - start, 10000);

    const auto pairs = translator->verifiedPairs();
    clock().advance(10s);
    EXPECT_EQ(answered, 1) << "the job still ran";
    EXPECT_EQ(translator->verifiedPairs(), pairs);
}

// Two translations in opposite directions that overlap each get their own
// direction: each job names its own pair.
TEST_F(SystemTranslatorTest, OverlappingTranslationsInOppositeDirectionsKeepTheirPairs)
{
    system().statuses[zhEn] = { Status::installed };
    system().statuses[QStringLiteral("en>zh-Hans")] = { Status::installed };
    system().recogniser = [](const QString& sample, const QStringList&) -> std::optional<QString> {
        return sample.startsWith(QLatin1Char('h')) ? QStringLiteral("en") : QStringLiteral("zh-Hans");
    };
    system().answerDelay = 50ms;
    auto chinese = translator->translateText(QStringLiteral("你好"));
    system().answerDelay = 10ms; // the second one answers first
    auto english = translator->translateText(QStringLiteral("hello"));
    EXPECT_EQ(finish(english), QStringLiteral("[zh-Hans] hello"));
    EXPECT_EQ(finish(chinese), QStringLiteral("[en] 你好"));
    ASSERT_EQ(system().jobs.size(), 2);
    for (const auto& job : system().jobs) {
        SCOPED_TRACE(job.text.toStdString());
        EXPECT_EQ(job.target, job.text == QStringLiteral("hello") ? QStringLiteral("zh-Hans") : QStringLiteral("en"));
        EXPECT_EQ(job.source, job.text == QStringLiteral("hello") ? QStringLiteral("en") : QStringLiteral("zh-Hans"));
    }
    EXPECT_EQ(translator->verifiedPairs(), (QStringList { QStringLiteral("en>zh-Hans"), zhEn }));
}

TEST_F(SystemTranslatorTest, WarmUpRecordsInstalledDirectionsOncePerPreference)
{
    system().statuses[zhEn] = { Status::supported, Status::supported, Status::installed };
    system().statuses[QStringLiteral("en>zh-Hans")] = { Status::unsupported };
    translator->warmUp();
    translator->warmUp();
    clock().advance(20s);
    EXPECT_EQ(system().statusQuestions, 4) << "three questions a second apart, then one for the other direction";
    EXPECT_EQ(translator->verifiedPairs(), QStringList { zhEn });

    // A pair still only supported is asked about eight times in all.
    system().statusQuestions = 0;
    system().statuses[QStringLiteral("en>fr")] = { Status::supported };
    system().statuses[QStringLiteral("fr>en")] = { Status::unsupported };
    translator->preference = { TranslationLanguage::english, TranslationLanguage::french };
    translator->warmUp();
    clock().advance(30s);
    EXPECT_EQ(system().statusQuestions, 9);

    // Equal languages: nothing to check.
    system().statusQuestions = 0;
    translator->preference = { TranslationLanguage::german, TranslationLanguage::german };
    translator->warmUp();
    clock().advance(30s);
    EXPECT_EQ(system().statusQuestions, 0);
}

TEST_F(SystemTranslatorTest, StoredPairsAreReadBackAndUnreadableOnesMeanNone)
{
    defaults.setStringList(
        SystemTranslator::verifiedPairsKey, { QStringLiteral("ja>en"), zhEn, QStringLiteral("en>fr") });
    EXPECT_EQ(SystemTranslator(defaults).verifiedPairs(),
        (QStringList { QStringLiteral("en>fr"), QStringLiteral("ja>en"), zhEn }));
    defaults.setString(SystemTranslator::verifiedPairsKey, QStringLiteral("zh-Hans>en"));
    EXPECT_TRUE(SystemTranslator(defaults).verifiedPairs().isEmpty());
    defaults.setData(SystemTranslator::verifiedPairsKey, QByteArrayLiteral("[\"a>b\", 3]"));
    EXPECT_TRUE(SystemTranslator(defaults).verifiedPairs().isEmpty());
}

TEST_F(SystemTranslatorTest, ModelServicesSeeTheFailureAsTheUserReadsIt)
{
    system().statuses[zhEn] = { Status::supported };
    verdict(QStringLiteral("zh-Hans"));
    auto task = translator->translate(QStringLiteral("你好"));
    const auto result = finish(task);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), QStringLiteral("语言包尚未下载，已弹出系统下载确认 —— 请确认下载，完成后点重试"));
}

TEST_F(SystemTranslatorTest, ADownloadThatNeverFinishesTimesOutQuietly)
{
    system().answerDelay = 400s; // the user never confirms in time
    TranslationBroker broker;
    auto task = broker.prepare(QStringLiteral("zh-Hans"), QStringLiteral("en"));
    const auto start = nowMs();
    const auto outcome = finish(task);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(std::get<HostError>(outcome.error()), HostError::timeout());
    EXPECT_EQ(nowMs() - start, 300000);
}

} // namespace
