#include "QeltApp/settings/ServicesPane.h"
#include "QeltApp/settings/PaneKit.h"

#include "QeltApp/settings/SettingsRow.h"
#include "SettingsWidgetFixture.h"

#include "QeltCore/Strings.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "QeltLLM/support/StreamHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

using namespace qelt;
using namespace qelt::test;

namespace
{

class ServicesPaneTest : public SettingsWidgetFixture
{
protected:
    std::unique_ptr<ServicesPane> pane;

    void open()
    {
        pane = std::make_unique<ServicesPane>(model.get(), ProviderPreset::makeAll(true));
        pane->resize(560, 700);
        pane->show();
    }

    QAction* addEntry(const QString& presetID)
    {
        for (QAction* action : find<QMenu>(pane.get(), "addMenu")->actions()) {
            if (action->data().toString() == presetID) {
                return action;
            }
        }
        ADD_FAILURE() << "no add entry " << presetID.toStdString();
        return nullptr;
    }

    QListWidget* list()
    {
        return find<QListWidget>(pane.get(), "serviceList");
    }

    QWidget* rowWidget(int index)
    {
        return list()->itemWidget(list()->item(index));
    }

    QStringList listedNames()
    {
        QStringList names;
        for (int i = 0; i < list()->count(); ++i) {
            names << rowWidget(i)->findChild<QLabel*>("name")->text();
        }
        return names;
    }

    void typeInto(const QString& fieldName, const QString& text)
    {
        auto* field = find<QLineEdit>(pane.get(), fieldName);
        field->selectAll();
        QTest::keyClicks(field, text);
    }
};

TEST_F(ServicesPaneTest, EmptyThenAddFromTheMenuThenRemove)
{
    open();
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "emptyState")));
    EXPECT_FALSE(find<QToolButton>(pane.get(), "removeButton")->isEnabled());
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "configSection")));
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "privacySection")));

    QStringList entries;
    for (QAction* action : find<QMenu>(pane.get(), "addMenu")->actions()) {
        entries << action->text();
    }
    EXPECT_EQ(entries,
        (QStringList { "系统翻译", "Anthropic", "OpenAI", "Grok（xAI）", "Gemini", "DeepSeek", "Moonshot", "自定义" }));

    addEntry("anthropic")->trigger();
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "emptyState")));
    EXPECT_EQ(listedNames(), QStringList { "Anthropic" });
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "configSection")));
    EXPECT_EQ(find<QLineEdit>(pane.get(), "nameField")->text(), "Anthropic");
    EXPECT_NE(rowWidget(0)->findChild<QLabel*>("defaultBadge"), nullptr);

    addEntry("openai")->trigger();
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_EQ(rowWidget(1)->findChild<QLabel*>("defaultBadge"), nullptr);

    // Remove, no confirmation: the default is selected afterwards.
    QTest::mouseClick(find<QToolButton>(pane.get(), "removeButton"), Qt::LeftButton);
    EXPECT_EQ(listedNames(), QStringList { "Anthropic" });
    EXPECT_EQ(list()->currentRow(), 0);
    QTest::mouseClick(find<QToolButton>(pane.get(), "removeButton"), Qt::LeftButton);
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "emptyState")));
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "configSection")));
    EXPECT_TRUE(stored().instances.isEmpty());
}

TEST_F(ServicesPaneTest, EditorRowsFollowTheKindAndPreset)
{
    open();
    struct Case {
        const char* preset;
        bool pickerEnabled;
        bool baseURLRow;
        bool localNote;
        bool modelAndKey;
        QString protocolNote;
        QString markHelp;
        bool keyMark;
    };
    const Case cases[] = {
        { "anthropic", false, false, false, true, "鉴权头 x-api-key · 端点 https://api.anthropic.com/v1/messages",
            "Anthropic", true },
        { "custom", true, true, false, true, "鉴权头 Authorization: Bearer · 端点 {base}/chat/completions", "自定义",
            true },
        // The desktop has no on-device preset: such a service counts as a free endpoint.
        { "apple-translation", true, true, true, false, "系统本地翻译，不发任何网络请求，无需 API Key（Linux 上没有）",
            "本地服务，无需 key", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        addEntry(c.preset)->trigger();
        EXPECT_EQ(find<QComboBox>(pane.get(), "kindPicker")->isEnabled(), c.pickerEnabled);
        EXPECT_EQ(shown(find<QWidget>(pane.get(), "baseURLRow")), c.baseURLRow);
        EXPECT_EQ(shown(find<QWidget>(pane.get(), "localNoteRow")), c.localNote);
        EXPECT_EQ(shown(find<QWidget>(pane.get(), "modelRow")), c.modelAndKey);
        EXPECT_EQ(shown(find<QWidget>(pane.get(), "keyRow")), c.modelAndKey);
        EXPECT_EQ(find<SettingsRow>(pane.get(), "protocolRow")->note()->text(), c.protocolNote);
        const QWidget* row = rowWidget(list()->currentRow());
        EXPECT_EQ(row->findChild<QLabel*>("mark")->toolTip(), c.markHelp);
        EXPECT_EQ(row->findChild<QLabel*>("keyMark") != nullptr, c.keyMark);
    }
    EXPECT_FALSE(addEntry("apple-translation")->isEnabled()) << "one on-device service at most";
}

TEST_F(ServicesPaneTest, SwitchingAFreeEndpointToOnDeviceTranslation)
{
    open();
    addEntry("custom")->trigger();
    EXPECT_TRUE(addEntry("apple-translation")->isEnabled());
    auto* picker = find<QComboBox>(pane.get(), "kindPicker");
    picker->setCurrentIndex(2);
    Q_EMIT picker->activated(2);
    EXPECT_EQ(model->selectedInstance()->kind, ProviderKind::appleTranslation);
    EXPECT_FALSE(model->selectedInstance()->isCustomized) << "a protocol change does not mark it customised";
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "modelRow")));
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "localNoteRow")));
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "baseURLRow")));
    EXPECT_EQ(rowWidget(0)->findChild<QLabel*>("keyMark"), nullptr);
    EXPECT_FALSE(addEntry("apple-translation")->isEnabled());
}

TEST_F(ServicesPaneTest, KeyFieldMaskCountAndMark)
{
    open();
    addEntry("deepseek")->trigger();
    const QString account = model->selection()->toString(QUuid::WithoutBraces).toUpper();
    auto* key = find<QLineEdit>(pane.get(), "keyField");
    auto* count = find<QLabel>(pane.get(), "keyCount");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(count->text(), "");
    EXPECT_EQ(rowWidget(0)->findChild<QLabel*>("keyMark")->property("symbol"), "key");

    typeInto("keyField", " ab");
    EXPECT_EQ(count->text(), "3 字符") << "counted as typed";
    EXPECT_EQ(secrets.items[account], "ab");
    EXPECT_EQ(rowWidget(0)->findChild<QLabel*>("keyMark")->property("symbol"), "key.fill");
    EXPECT_EQ(rowWidget(0)->findChild<QLabel*>("keyMark")->toolTip(), "已配 key");

    // A key of user-perceived characters: a flag and an accented letter.
    const QString flagAndAccent = QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"
                                                    "e\xCC\x81");
    key->setText(flagAndAccent);
    Q_EMIT key->textEdited(flagAndAccent);
    EXPECT_EQ(count->text(), "2 字符");

    QTest::mouseClick(find<QToolButton>(pane.get(), "revealButton"), Qt::LeftButton);
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(find<SymbolButton>(pane.get(), "revealButton")->symbol(), "eye.slash");

    key->selectAll();
    QTest::keyClick(key, Qt::Key_Backspace);
    EXPECT_FALSE(secrets.items.contains(account));
    EXPECT_EQ(count->text(), "");
    EXPECT_EQ(rowWidget(0)->findChild<QLabel*>("keyMark")->property("symbol"), "key");
}

// Counts read as English counts do: one thing in the singular.
TEST_F(ServicesPaneTest, CountsReadRightInEnglish)
{
    LoopbackServer server;
    ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
    const auto restore = qScopeGuard([] { strings::removeTranslations(); });
    open();
    addEntry("custom")->trigger();
    typeInto("baseURLField", server.url("/v1").toString());
    auto* count = find<QLabel>(pane.get(), "keyCount");
    typeInto("keyField", "k");
    EXPECT_EQ(count->text(), "1 char");
    typeInto("keyField", "ke");
    EXPECT_EQ(count->text(), "2 chars");

    struct Case {
        const char* body;
        const char* status;
    };
    const Case cases[] = {
        { R"({"data":[{"id":"only-model"}]})", "✅ Found 1 model" },
        { R"({"data":[{"id":"b-model"},{"id":"a-model"}]})", "✅ Found 2 models" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server.route("GET", "/v1/models", ScriptedReply::json(200, c.body));
        QTest::mouseClick(find<QPushButton>(pane.get(), "fetchButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
        EXPECT_EQ(find<QLabel>(pane.get(), "statusLabel")->text(), QString::fromUtf8(c.status));
    }
}

TEST_F(ServicesPaneTest, ModelMenuNameAndBaseAddressEdits)
{
    open();
    addEntry("moonshot")->trigger();
    auto* menu = find<QMenu>(pane.get(), "modelMenu");
    QStringList names;
    for (QAction* action : menu->actions()) {
        names << action->text();
    }
    EXPECT_EQ(names, (QStringList { "moonshot-v1-8k", "moonshot-v1-32k" })) << "before a fetch: the preset's names";
    menu->actions().at(1)->trigger();
    EXPECT_EQ(stored().instances.first().model, "moonshot-v1-32k");
    EXPECT_TRUE(stored().instances.first().isCustomized);
    EXPECT_EQ(find<QLineEdit>(pane.get(), "modelField")->text(), "moonshot-v1-32k");

    typeInto("nameField", "Kimi");
    EXPECT_EQ(stored().instances.first().name, "Kimi");
    EXPECT_EQ(listedNames(), QStringList { "Kimi" });

    addEntry("custom")->trigger();
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "modelMenuButton"))) << "a free endpoint without fetched names";
    typeInto("baseURLField", "localhost");
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "baseURLHintRow")));
    typeInto("baseURLField", "http://127.0.0.1:7/v1");
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "baseURLHintRow")));
    EXPECT_EQ(stored().instances.last().baseURL.toString(), "http://127.0.0.1:7/v1");
}

TEST_F(ServicesPaneTest, FetchAndTestAgainstTheLocalServiceAndCopyTheError)
{
    LoopbackServer server;
    open();
    addEntry("custom")->trigger();
    typeInto("baseURLField", server.url("/v1").toString());
    typeInto("modelField", "local-model");
    typeInto("keyField", "sk-local");

    ScriptedReply models = ScriptedReply::json(200, R"({"data":[{"id":"b-model"},{"id":"a-model"}]})");
    models.headDelayMs = 100;
    server.route("GET", "/v1/models", models);
    QTest::mouseClick(find<QPushButton>(pane.get(), "fetchButton"), Qt::LeftButton);
    EXPECT_FALSE(find<QPushButton>(pane.get(), "fetchButton")->isEnabled());
    EXPECT_FALSE(find<QPushButton>(pane.get(), "testButton")->isEnabled());
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "busyIndicator")));
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_TRUE(find<QPushButton>(pane.get(), "fetchButton")->isEnabled());
    EXPECT_EQ(find<QLabel>(pane.get(), "statusLabel")->text(), "✅ 取到 2 个模型");
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "copyButton")));
    QStringList names;
    for (QAction* action : find<QMenu>(pane.get(), "modelMenu")->actions()) {
        names << action->text();
    }
    EXPECT_EQ(names, (QStringList { "a-model", "b-model" }));

    server.route("POST", "/v1/chat/completions", ScriptedReply::json(401, R"({"error":{"message":"no such key"}})"));
    QTest::mouseClick(find<QPushButton>(pane.get(), "testButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    const QString error = "❌ 鉴权失败（401）：no such key";
    EXPECT_EQ(find<QLabel>(pane.get(), "statusLabel")->text(), error);
    ASSERT_TRUE(shown(find<QWidget>(pane.get(), "copyButton")));
    QApplication::clipboard()->setText("something else");
    QTest::mouseClick(find<QToolButton>(pane.get(), "copyButton"), Qt::LeftButton);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), error);
    EXPECT_EQ(copied->formats(), QStringList { "text/plain" });

    // Selecting another service clears the status and the fetched names.
    addEntry("openai")->trigger();
    list()->setCurrentRow(0);
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "statusLabel")));
    EXPECT_TRUE(find<QMenu>(pane.get(), "modelMenu")->actions().isEmpty());
}

TEST_F(ServicesPaneTest, DefaultBadgeOnlyForTheStoredDefault)
{
    ServiceSettings settings;
    for (const char* id : { "openai", "gemini" }) {
        settings.instances.append(ServiceInstance(presetNamed(id), QUuid::createUuid()));
    }
    ASSERT_TRUE(ServiceStore(*defaults, secrets).save(settings));
    model = std::make_unique<SettingsModel>(ServiceStore(*defaults, secrets), nullptr);
    open();
    EXPECT_EQ(rowWidget(0)->findChild<QLabel*>("defaultBadge"), nullptr);
    EXPECT_EQ(rowWidget(1)->findChild<QLabel*>("defaultBadge"), nullptr);
    model->setDefault(settings.instances[1].id);
    EXPECT_EQ(rowWidget(0)->findChild<QLabel*>("defaultBadge"), nullptr);
    EXPECT_NE(rowWidget(1)->findChild<QLabel*>("defaultBadge"), nullptr);
    EXPECT_EQ(rowWidget(1)->findChild<QLabel*>("mark")->toolTip(), "Gemini");
}

} // namespace
