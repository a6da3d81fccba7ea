// The stored action list: seeding, repair, round trips, the services left on
// built-in actions, and unreadable values that must survive a launch.
#include "common/TestEnvironment.h"

#include "QeltCore/Strings.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/ActionStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

const QString kKey = QStringLiteral("qelt.actions");

QByteArray actionJson(const char* id, const QByteArray& kind, const QByteArray& extra = {})
{
    return QByteArray(R"({"id":")") + id + R"(","title":"T","icon":{"symbol":{"_0":"at"}},"kind":)" + kind
        + R"(,"isEnabled":true)" + extra + "}";
}

QByteArray builtinKind(const char* raw)
{
    return QByteArray(R"({"builtin":{"_0":")") + raw + R"("}})";
}

const QByteArray kPromptKind = R"({"prompt":{"_0":{"instruction":"i"}}})";

QByteArray archive(const QList<QByteArray>& actions, int version = 1)
{
    QByteArray text = "{\"version\":" + QByteArray::number(version) + ",\"actions\":[";
    for (qsizetype i = 0; i < actions.size(); ++i) {
        text += (i ? "," : "") + actions[i];
    }
    return text + "]}";
}

QList<ActionDefinition> storedActions(const UserDefaults& defaults)
{
    const auto decoded = ActionStore::Archive::decode(*defaults.data(kKey));
    EXPECT_TRUE(decoded.has_value());
    return decoded ? decoded->actions : QList<ActionDefinition>();
}

QUuid uuid(const char* text)
{
    return QUuid::fromString(QString::fromUtf8(text));
}

} // namespace

TEST(ActionStore, SeedsAndSavesAMissingOrEmptyList)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
    };
    const Case cases[] = {
        { "nothing stored", std::nullopt },
        { "empty list", QByteArray(R"({"version":1,"actions":[]})") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults;
        if (c.stored) {
            defaults.setData(kKey, *c.stored);
        }
        const auto loaded = ActionStore(defaults).load();
        EXPECT_TRUE(loaded.seeded);
        ASSERT_EQ(loaded.actions.size(), 4);
        EXPECT_EQ(loaded.actions[0].builtin(), BuiltinAction::translate);
        EXPECT_EQ(loaded.actions[1].builtin(), BuiltinAction::rewrite);
        const auto stored = ActionStore::Archive::decode(*defaults.data(kKey));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->version, 1);
        EXPECT_EQ(stored->actions, loaded.actions);
    }
}

TEST(ActionStore, ReadsTheDocumentedExampleAndRoundTrips)
{
    const QByteArray example = QStringLiteral(
        R"({"version":1,"actions":[{"id":"A0000000-0000-4000-A000-00000000C002","title":"起标题",)"
        R"("icon":{"symbol":{"_0":"sparkles"}},"kind":{"prompt":{"_0":{"instruction":"为下面这段内容起标题：\n- 给 3 )"
        R"(个候选，每行一个，不要编号也不要解释\n- 用原文的语言\n- 具体、有信息量，不要标题党，不要用 emoji（除非原文本来就有）"}}},)"
        R"("isEnabled":false}]})")
                                   .toUtf8();
    const auto decoded = ActionStore::Archive::decode(example);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
    ASSERT_EQ(decoded->actions.size(), 1);
    EXPECT_EQ(decoded->actions[0], ActionCatalog::shippedPromptActions()[1]);

    UserDefaults defaults;
    const ActionStore store(defaults);
    QList<ActionDefinition> list = ActionCatalog::seed();
    list[2].isEnabled = true;
    list[2].serviceID = uuid("11111111-2222-4333-8444-555555555555");
    list[3].hint = QStringLiteral("  三个候选 ");
    list[3].icon = ActionIcon::file(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.png"), true);
    list[3].kind = ActionDefinition::Kind::prompt(PromptSpec { QStringLiteral("{{选中文本}}"), QStringLiteral("短") });
    store.save(list);
    const QByteArray bytes = *defaults.data(kKey);
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.startsWith(R"({"version":1,"actions":[)"));
    const auto loaded = store.load();
    EXPECT_FALSE(loaded.seeded);
    EXPECT_EQ(loaded.actions, list);
    EXPECT_EQ(*defaults.data(kKey), bytes);
}

TEST(ActionStore, RepairsReadableLists)
{
    const char* a = "A0000000-0000-4000-A000-000000000001";
    const char* b = "B0000000-0000-4000-A000-000000000002";
    const char* t1 = "C0000000-0000-4000-A000-000000000003";
    const char* t2 = "D0000000-0000-4000-A000-000000000004";
    const char* r = "E0000000-0000-4000-A000-000000000005";
    const char* s = "11111111-2222-4333-8444-555555555555";
    const QByteArray service = QByteArray(R"(,"serviceID":")") + s + "\"";
    struct Case {
        const char* name;
        QByteArray stored;
        QStringList expectedIDs; // "+translate"/"+rewrite" for appended built-ins
        bool rewritten;
    };
    const Case cases[] = {
        { "newer version, nothing to repair",
            archive({ actionJson(t1, builtinKind("translate")), actionJson(r, builtinKind("rewrite")),
                        actionJson(a, kPromptKind, service) },
                7),
            { t1, r, a }, false },
        { "repeated identifier: the second is dropped",
            archive({ actionJson(t1, builtinKind("translate")), actionJson(a, kPromptKind),
                actionJson(r, builtinKind("rewrite")), actionJson(a, kPromptKind) }),
            { t1, a, r }, true },
        { "two built-in translate actions: the first stays",
            archive({ actionJson(t1, builtinKind("translate")), actionJson(r, builtinKind("rewrite")),
                actionJson(t2, builtinKind("translate")) }),
            { t1, r }, true },
        { "identifier of a dropped built-in still counts as seen",
            archive({ actionJson(t1, builtinKind("translate")), actionJson(r, builtinKind("rewrite")),
                actionJson(t2, builtinKind("translate")), actionJson(t2, kPromptKind) }),
            { t1, r }, true },
        { "missing built-ins appended in order", archive({ actionJson(b, kPromptKind) }),
            { b, "+translate", "+rewrite" }, true },
        { "service cleared on a built-in",
            archive({ actionJson(t1, builtinKind("translate"), service), actionJson(r, builtinKind("rewrite")) }),
            { t1, r }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults;
        defaults.setData(kKey, c.stored);
        const auto loaded = ActionStore(defaults).load();
        EXPECT_FALSE(loaded.seeded);
        QStringList ids;
        for (const ActionDefinition& action : loaded.actions) {
            const bool original = c.stored.contains(json::uuidString(action.id).toUtf8());
            ids.append(original ? json::uuidString(action.id) : QStringLiteral("+") + rawValue(*action.builtin()));
            if (action.isBuiltin()) {
                EXPECT_EQ(action.serviceID, std::nullopt);
            }
        }
        EXPECT_EQ(ids, c.expectedIDs);
        EXPECT_EQ(*defaults.data(kKey) != c.stored, c.rewritten);
        EXPECT_EQ(storedActions(defaults), loaded.actions);
    }
}

TEST(ActionStore, RepairKeepsFieldsOfKeptActions)
{
    ActionDefinition rewrite { uuid("E0000000-0000-4000-A000-000000000005"), QStringLiteral("润色"),
        ActionIcon::symbol(QStringLiteral("pencil")), ActionDefinition::Kind::builtin(BuiltinAction::rewrite),
        uuid("11111111-2222-4333-8444-555555555555"), false, QStringLiteral("提示") };
    const QList<ActionDefinition> repaired = ActionStore::repaired({ rewrite });
    ASSERT_EQ(repaired.size(), 2);
    rewrite.serviceID.reset();
    EXPECT_EQ(repaired[0], rewrite);
    EXPECT_EQ(repaired[1].builtin(), BuiltinAction::translate);
    EXPECT_EQ(repaired[1].title, QStringLiteral("翻译"));
    EXPECT_EQ(repaired[1].icon, defaultIcon(BuiltinAction::translate));
    EXPECT_TRUE(repaired[1].isEnabled);
    EXPECT_EQ(repaired[1].hint, std::nullopt);
}

TEST(ActionStore, LegacyServicesOfBuiltinActions)
{
    const char* s1 = "11111111-2222-4333-8444-555555555555";
    const char* s2 = "22222222-2222-4333-8444-555555555555";
    const auto withService = [](const char* id) { return QByteArray(R"(,"serviceID":")") + id + "\""; };
    UserDefaults defaults;
    defaults.setData(kKey,
        archive({ actionJson("E0000000-0000-4000-A000-000000000001", builtinKind("rewrite")),
            actionJson("E0000000-0000-4000-A000-000000000002", builtinKind("rewrite"), withService(s1)),
            actionJson("E0000000-0000-4000-A000-000000000003", builtinKind("rewrite"), withService(s2)),
            actionJson("E0000000-0000-4000-A000-000000000004", kPromptKind, withService(s2)) }));
    const ActionStore store(defaults);
    const QByteArray before = *defaults.data(kKey);
    const auto legacy = store.legacyBuiltinServiceIDs();
    EXPECT_EQ(legacy, (std::map<BuiltinAction, QUuid> { { BuiltinAction::rewrite, uuid(s1) } }));
    EXPECT_EQ(*defaults.data(kKey), before);

    store.load();
    EXPECT_TRUE(store.legacyBuiltinServiceIDs().empty());

    UserDefaults broken;
    broken.setData(kKey, "{");
    EXPECT_TRUE(ActionStore(broken).legacyBuiltinServiceIDs().empty());
    UserDefaults empty;
    EXPECT_TRUE(ActionStore(empty).legacyBuiltinServiceIDs().empty());
}

TEST(ActionStore, ResolvedServiceOnlyForPromptActions)
{
    const QUuid configured = uuid("11111111-2222-4333-8444-555555555555");
    const QUuid removed = uuid("22222222-2222-4333-8444-555555555555");
    ActionDefinition custom = ActionCatalog::shippedPromptActions()[0];
    ActionDefinition builtin = ActionCatalog::seed()[0];
    struct Case {
        const char* name;
        ActionDefinition action;
        std::optional<QUuid> service;
        std::optional<QUuid> expected;
    };
    const Case cases[] = {
        { "prompt action with a configured service", custom, configured, configured },
        { "prompt action whose service is gone", custom, removed, std::nullopt },
        { "prompt action without service", custom, std::nullopt, std::nullopt },
        { "built-in action never", builtin, configured, std::nullopt },
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        c.action.serviceID = c.service;
        EXPECT_EQ(ActionStore::resolvedServiceID(c.action, { configured }), c.expected);
    }
}

// A value that exists but cannot be read is the user's list in a form this
// build does not understand (or a damaged one): it must survive the launch.
TEST(ActionStore, UnreadableValueIsKeptAndNotReplacedBySeeds)
{
    QByteArray huge = archive({ actionJson("A0000000-0000-4000-A000-000000000001", kPromptKind) });
    huge.append(QByteArray(1 << 20, ' ')).append('x');
    struct Case {
        const char* name;
        nlohmann::json raw;
    };
    const auto text = [](const QByteArray& bytes) { return nlohmann::json(bytes.toStdString()); };
    const Case cases[] = {
        { "one action without isEnabled",
            text(archive({ actionJson("A0000000-0000-4000-A000-000000000001", kPromptKind),
                R"({"id":"B0000000-0000-4000-A000-000000000001","title":"T","icon":{"symbol":{"_0":"at"}},)"
                R"("kind":{"builtin":{"_0":"rewrite"}}})" })) },
        { "unknown kind",
            text(archive({ actionJson("A0000000-0000-4000-A000-000000000001", R"({"macro":{"_0":"x"}})") })) },
        { "icon file name with a path",
            text(archive({ R"({"id":"A0000000-0000-4000-A000-000000000001","title":"T",)"
                           R"("icon":{"file":{"name":"../../.ssh/id_rsa","template":false}},)"
                           R"("kind":{"builtin":{"_0":"rewrite"}},"isEnabled":true})" })) },
        { "version as text", text(R"({"version":"1","actions":[]})") },
        { "actions as an object", text(R"({"version":1,"actions":{}})") },
        { "no version", text(R"({"actions":[]})") },
        { "not JSON", text("{\"version\":1,\"actions\":[") },
        { "a megabyte with trailing garbage", text(huge) },
        { "a number instead of data", nlohmann::json(42) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        {
            UserDefaults writer(path);
            writer.setRawValue(kKey, c.raw);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        file.close();

        UserDefaults defaults(path);
        qelt::test::LogCapture log;
        const auto loaded = ActionStore(defaults).load();
        EXPECT_FALSE(loaded.seeded);
        ASSERT_EQ(loaded.actions.size(), 4);
        EXPECT_EQ(loaded.actions.mid(2), ActionCatalog::shippedPromptActions());
        EXPECT_EQ(defaults.rawValue(kKey), c.raw);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), onDisk);
        EXPECT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.contains(QStringLiteral("动作列表无法读取")));
    }
}

TEST(ActionStore, LargeReadableValue)
{
    const QString hint(1 << 20, QChar(u'长'));
    UserDefaults defaults;
    const ActionStore store(defaults);
    QList<ActionDefinition> list = ActionCatalog::seed();
    list[0].hint = hint;
    store.save(list);
    const auto loaded = store.load();
    EXPECT_FALSE(loaded.seeded);
    EXPECT_EQ(loaded.actions, list);
}

// A list stored at a first launch in one interface language, loaded in the
// other: the titles the product gave (the built-ins', the shipped prompt
// actions') come in the language of the run; a title the user wrote stays,
// even one that reads like a product title on an action of the user's own.
// Loading leaves the stored text as it was.
TEST(ActionStore, TitlesTheProductGaveLoadInTheInterfaceLanguage)
{
    struct Titles {
        QString translate;
        QString condense;
    };
    const Titles chinese { QStringLiteral("翻译"), QStringLiteral("压缩成要点") };
    const Titles english { QStringLiteral("Translate"), QStringLiteral("Condense to key points") };
    struct Case {
        const char* name;
        const Titles& stored;
        bool englishInterface;
        const Titles& shown;
    };
    const Case cases[] = {
        { "stored in Chinese, shown in English", chinese, true, english },
        { "stored in English, shown in Chinese", english, false, chinese },
        { "stored in English, shown in English", english, true, english },
        { "stored in Chinese, shown in Chinese", chinese, false, chinese },
    };
    const QUuid own = uuid("D0000000-0000-4000-A000-000000000001");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<ActionDefinition> list;
        for (BuiltinAction builtin : allBuiltinActions()) {
            list.append(ActionDefinition { QUuid::createUuid(), QString(), defaultIcon(builtin),
                ActionDefinition::Kind::builtin(builtin), std::nullopt, true, std::nullopt });
        }
        list.append(ActionCatalog::shippedPromptActions());
        list.append(ActionDefinition { own, QStringLiteral("Translate"), ActionIcon::symbol(QStringLiteral("at")),
            ActionDefinition::Kind::prompt(PromptSpec { QStringLiteral("i"), std::nullopt }), std::nullopt, true,
            std::nullopt });
        list[0].title = c.stored.translate;
        list[1].title = QStringLiteral("润色一下"); // the user's own
        list[2].title = c.stored.condense;
        list[3].title = QStringLiteral("Headline, please"); // the user's own
        UserDefaults defaults;
        ActionStore(defaults).save(list);
        const auto before = defaults.data(kKey);

        struct Language {
            explicit Language(bool english)
                : installed(english && strings::installTranslations(QStringLiteral("en")))
            {
            }
            ~Language()
            {
                strings::removeTranslations();
            }
            bool installed;
        } language(c.englishInterface);
        ASSERT_EQ(language.installed, c.englishInterface);
        const auto loaded = ActionStore(defaults).load();
        ASSERT_EQ(loaded.actions.size(), 5);
        EXPECT_EQ(loaded.actions[0].title, c.shown.translate);
        EXPECT_EQ(loaded.actions[1].title, QStringLiteral("润色一下"));
        EXPECT_EQ(loaded.actions[2].title, c.shown.condense);
        EXPECT_EQ(loaded.actions[3].title, QStringLiteral("Headline, please"));
        EXPECT_EQ(loaded.actions[4].title, QStringLiteral("Translate"));
        // Everything else as stored.
        for (qsizetype i = 0; i < list.size(); ++i) {
            ActionDefinition expected = list[i];
            expected.title = loaded.actions[i].title;
            EXPECT_EQ(loaded.actions[i], expected) << i;
        }
        EXPECT_EQ(defaults.data(kKey), before);
    }
}
