// The services pane over a keyring that takes its time: the editor's key fills
// when the keyring answers (a later selection wins), the list never asks the
// keyring, and a typed key is written away from the window and reported once
// it reads back as written. Real widgets, offscreen.

#include "QeltApp/settings/ServicesPane.h"
#include "SettingsWidgetFixture.h"

#include "QeltLLM/KeychainStore.h"
#include "common/WaitUntil.h"
#include "QeltPlatform/overlay/OverlayColors.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qelt;
using namespace qelt::test;

namespace
{

class ServicesPaneKeyringTest : public SettingsWidgetFixture
{
protected:
    ServicesPaneKeyringTest()
    {
        ServiceSettings settings;
        for (const char* name : { "A", "B" }) {
            settings.instances.append(
                ServiceInstance(presetNamed(QStringLiteral("openai")), QUuid::createUuid(), QString::fromLatin1(name)));
        }
        settings.routing.defaultID = settings.instances[0].id;
        (void)ServiceStore(*defaults, secrets).save(settings);
        a = settings.instances[0].id;
        b = settings.instances[1].id;
        secrets.items[account(a)] = QStringLiteral("key-a");
        secrets.items[account(b)] = QStringLiteral("key-b");
        // Every question waits until the test lets the keyring answer.
        secrets.readThrough = [this](const QString&, const std::optional<QString>& stored) {
            askedOnMainThread = askedOnMainThread || QThread::currentThread() == qApp->thread();
            ++questions;
            while (!answer.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return stored;
        };
    }

    ~ServicesPaneKeyringTest() override
    {
        // Nothing may still wait on the keyring when the fixture goes.
        answer = true;
        pane.reset();
        model.reset();
    }

    static QString account(const QUuid& id)
    {
        return id.toString(QUuid::WithoutBraces).toUpper();
    }

    // A model and pane opened over the stored services, the keyring slow.
    void open()
    {
        model = std::make_unique<SettingsModel>(
            ServiceStore(*defaults, secrets), [this](const ServiceSettings& settings) { commits.append(settings); });
        pane = std::make_unique<ServicesPane>(model.get(), ProviderPreset::makeAll(true));
        pane->resize(560, 700);
        pane->show();
    }

    QLineEdit* keyField()
    {
        return find<QLineEdit>(pane.get(), "keyField");
    }

    // The key marks of the list's rows, in order ("" for a row without one).
    QStringList keyMarks()
    {
        auto* list = find<QListWidget>(pane.get(), "serviceList");
        QStringList marks;
        for (int i = 0; i < list->count(); ++i) {
            const auto* mark = list->itemWidget(list->item(i))->findChild<QLabel*>(QStringLiteral("keyMark"));
            marks.append(mark ? mark->property("symbol").toString() : QString());
        }
        return marks;
    }

    std::unique_ptr<ServicesPane> pane;
    QUuid a;
    QUuid b;
    std::atomic<bool> answer = false;
    std::atomic<bool> askedOnMainThread = false;
    std::atomic<int> questions = 0;
};

TEST_F(ServicesPaneKeyringTest, TheKeyFillsWhenTheKeyringAnswersAndTheLaterSelectionWins)
{
    open();
    QStringList shownKeys;
    QObject::connect(model.get(), &SettingsModel::apiKeyChanged, [&] { shownKeys.append(model->apiKey()); });

    model->setSelection(a);
    model->setSelection(b);
    test::serveEventsFor(20);
    // Nothing is known yet: the field says it is reading and takes no typing,
    // and the list marks no service as without a key.
    EXPECT_TRUE(model->isReadingKey());
    EXPECT_TRUE(keyField()->text().isEmpty());
    EXPECT_TRUE(keyField()->isReadOnly());
    EXPECT_EQ(keyField()->placeholderText(), QStringLiteral("正在读取密钥环…"));
    // …in a colour that reads on the field (the toolkit's own placeholder
    // grey does not).
    const QPalette shown = keyField()->palette();
    const QColor field = shown.color(QPalette::Base);
    const QColor placeholder = shown.color(QPalette::PlaceholderText);
    const double opacity = placeholder.alphaF();
    const QColor drawn = QColor::fromRgbF(placeholder.redF() * opacity + field.redF() * (1 - opacity),
        placeholder.greenF() * opacity + field.greenF() * (1 - opacity),
        placeholder.blueF() * opacity + field.blueF() * (1 - opacity));
    EXPECT_GE(OverlayColor::contrast(drawn, field), 4.5);
    EXPECT_EQ(keyMarks(), (QStringList { QString(), QString() }));

    answer = true;
    ASSERT_TRUE(waitUntil([&] { return !model->isReadingKey(); }));
    test::serveEventsFor(20);
    EXPECT_EQ(keyField()->text(), QStringLiteral("key-b"));
    EXPECT_FALSE(keyField()->isReadOnly());
    EXPECT_TRUE(keyField()->placeholderText().isEmpty());
    EXPECT_FALSE(shownKeys.contains(QStringLiteral("key-a"))) << "the answer for A came after B was selected";
    ASSERT_TRUE(waitUntil([&] { return keyMarks() == QStringList { "key.fill", "key.fill" }; }));
    EXPECT_FALSE(askedOnMainThread.load());

    // Whether each service has a key comes from memory: listing them again
    // asks the keyring nothing.
    const int asked = questions.load();
    model->update(true, [](ServiceInstance& edited) { edited.name = QStringLiteral("B2"); });
    test::serveEventsFor(20);
    EXPECT_EQ(questions.load(), asked);
    EXPECT_EQ(keyMarks(), (QStringList { "key.fill", "key.fill" }));
}

TEST_F(ServicesPaneKeyringTest, ATypedKeyIsWrittenAwayFromTheWindowAndDoneOnceItReadsBack)
{
    answer = true;
    open();
    model->setSelection(b);
    ASSERT_TRUE(waitUntil([&] { return keyField()->text() == QStringLiteral("key-b"); }));
    const int commitsBefore = commits.size();

    // The keyring is slow again while the user types two more characters.
    answer = false;
    secrets.operations.clear();
    keyField()->setFocus();
    keyField()->setCursorPosition(keyField()->text().size());
    QTest::keyClicks(keyField(), QStringLiteral("-2"));
    EXPECT_EQ(keyField()->text(), QStringLiteral("key-b-2"));
    EXPECT_TRUE(model->isWritingKey());
    test::serveEventsFor(20);
    EXPECT_FALSE(model->status()) << "no success before the write is checked";
    EXPECT_EQ(model->keys().key(b), QStringLiteral("key-b")) << "not known before it is checked";
    EXPECT_EQ(commits.size(), commitsBefore);

    answer = true;
    ASSERT_TRUE(waitUntil([&] { return !model->isWritingKey(); }));
    EXPECT_EQ(secrets.items[account(b)], QStringLiteral("key-b-2"));
    EXPECT_EQ(model->keys().key(b), QStringLiteral("key-b-2"));
    // The first character's key was under way; the second waited and was
    // written once, after it.
    EXPECT_EQ(secrets.operations, (QStringList { "set " + account(b), "set " + account(b) }));
    EXPECT_FALSE(model->status());
    EXPECT_GT(commits.size(), commitsBefore);
    EXPECT_EQ(keyField()->text(), QStringLiteral("key-b-2"));
    EXPECT_FALSE(askedOnMainThread.load());
}

TEST_F(ServicesPaneKeyringTest, AFailedWriteShowsItsErrorAndKeepsWhatWasTyped)
{
    answer = true;
    open();
    model->setSelection(a);
    ASSERT_TRUE(waitUntil([&] { return keyField()->text() == QStringLiteral("key-a"); }));
    const int commitsBefore = commits.size();

    secrets.refuseSet = KeychainStore::interactionNotAllowed;
    keyField()->setFocus();
    keyField()->selectAll();
    QTest::keyClicks(keyField(), QStringLiteral("z"));
    ASSERT_TRUE(waitUntil([&] { return !model->isWritingKey(); }));
    test::serveEventsFor(20);
    ASSERT_TRUE(model->status());
    EXPECT_TRUE(model->status()->isError);
    const auto* status = find<QLabel>(pane.get(), "statusLabel");
    EXPECT_TRUE(status->isVisibleTo(pane.get()));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("密钥环写入失败："))) << status->text().toStdString();
    EXPECT_EQ(keyField()->text(), QStringLiteral("z")) << "what was typed stays";
    EXPECT_EQ(secrets.items[account(a)], QStringLiteral("key-a"));
    EXPECT_EQ(model->keys().key(a), QStringLiteral("key-a"));
    EXPECT_EQ(commits.size(), commitsBefore);
    EXPECT_EQ(keyMarks(), (QStringList { "key.fill", "key.fill" }));
}

TEST_F(ServicesPaneKeyringTest, ARemovalOnASlowKeyringTakesServiceAndKeyTogether)
{
    answer = true;
    open();
    model->setSelection(a);
    ASSERT_TRUE(waitUntil([&] { return !model->isReadingKey(); }));

    answer = false;
    model->removeSelected();
    // The key goes first; the service is still listed until it has.
    EXPECT_EQ(model->settings().instances.size(), 2);
    answer = true;
    ASSERT_TRUE(waitUntil([&] { return model->settings().instances.size() == 1; }));
    EXPECT_FALSE(secrets.items.contains(account(a)));
    EXPECT_EQ(stored().instances.size(), 1);
    EXPECT_EQ(model->selection(), b);
    ASSERT_TRUE(waitUntil([&] { return keyField()->text() == QStringLiteral("key-b"); }));
}

} // namespace
