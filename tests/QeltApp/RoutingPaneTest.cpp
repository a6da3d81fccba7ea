#include "QeltApp/settings/RoutingPane.h"

#include "QeltApp/settings/SettingsRow.h"
#include "SettingsWidgetFixture.h"

#include <QComboBox>
#include <QLabel>

using namespace qelt;
using namespace qelt::test;

namespace
{

class RoutingPaneTest : public SettingsWidgetFixture
{
protected:
    std::unique_ptr<RoutingPane> pane;

    // Most cases run as on a system with an on-device translator, where it
    // is a choice of its own.
    void open(bool onDeviceTranslation = true)
    {
        pane = std::make_unique<RoutingPane>(model.get(), "跟随默认", onDeviceTranslation);
        pane->resize(560, 500);
        pane->show();
    }

    QComboBox* picker(const QString& name)
    {
        return find<QComboBox>(pane.get(), name);
    }

    static QStringList entries(const QComboBox* box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) {
            texts << box->itemText(i);
        }
        return texts;
    }

    static QString chosen(const QComboBox* box)
    {
        return box->currentIndex() < 0 ? QStringLiteral("(none)") : box->currentText();
    }

    void choose(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }

    QUuid add(const QString& presetID)
    {
        model->addInstance(presetNamed(presetID));
        return *model->selection();
    }
};

TEST_F(RoutingPaneTest, WithoutServicesOnlyTheEmptyState)
{
    open();
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "emptyState")));
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "routingForm")));
    add("openai");
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "emptyState")));
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "routingForm")));
}

TEST_F(RoutingPaneTest, OnlyAnOnDeviceTranslator)
{
    add("apple-translation");
    open();
    EXPECT_EQ(entries(picker("defaultPicker")), QStringList {});
    EXPECT_EQ(chosen(picker("defaultPicker")), "(none)");
    EXPECT_EQ(
        pane->defaultNote(), "没有单独指定的功能都用它。系统翻译不能当默认 —— 改写会兜底到默认服务，而它只会翻译");
    EXPECT_EQ(entries(picker("picker.rewrite")), QStringList { "跟随默认" });
    EXPECT_EQ(pane->note(ServiceChannel::rewrite),
        "快捷键输入框改写、划选后点「改写」。系统翻译不在列表里：它只会翻译，看不懂改写指令");
    EXPECT_EQ(entries(picker("picker.translate")), (QStringList { "跟随默认", "系统翻译" }));
    EXPECT_EQ(entries(picker("picker.screenshot")), (QStringList { "跟随默认", "系统翻译" }));
    EXPECT_EQ(pane->note(ServiceChannel::translate), "划选后点「翻译」");
}

// Linux has no on-device translator: a translator service that came with the
// settings is neither offered nor explained.
TEST_F(RoutingPaneTest, WithoutAnOnDeviceTranslatorItIsNotOffered)
{
    add("openai");
    add("apple-translation");
    open(false);
    EXPECT_EQ(pane->defaultNote(), "没有单独指定的功能都用它");
    EXPECT_EQ(pane->note(ServiceChannel::rewrite), "快捷键输入框改写、划选后点「改写」");
    for (const char* name : { "picker.rewrite", "picker.translate", "picker.screenshot" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(entries(picker(name)), (QStringList { "跟随默认", "OpenAI" }));
    }
    EXPECT_EQ(entries(picker("defaultPicker")), QStringList { "OpenAI" });
}

TEST_F(RoutingPaneTest, ChoicesAreSavedAndFollowRemovals)
{
    const QUuid openAI = add("openai");
    const QUuid deepSeek = add("deepseek");
    const QUuid local = add("apple-translation");
    open();
    EXPECT_EQ(
        pane->defaultNote(), "没有单独指定的功能都用它。系统翻译不能当默认 —— 改写会兜底到默认服务，而它只会翻译");
    EXPECT_EQ(entries(picker("defaultPicker")), (QStringList { "OpenAI", "DeepSeek" }));
    EXPECT_EQ(chosen(picker("defaultPicker")), "OpenAI");
    EXPECT_EQ(entries(picker("picker.rewrite")), (QStringList { "跟随默认", "OpenAI", "DeepSeek" }));
    EXPECT_EQ(chosen(picker("picker.rewrite")), "跟随默认");

    const int before = commits.size();
    choose(picker("defaultPicker"), "DeepSeek");
    choose(picker("picker.translate"), "系统翻译");
    choose(picker("picker.screenshot"), "OpenAI");
    EXPECT_EQ(stored().routing.defaultID, deepSeek);
    EXPECT_EQ(stored().routing.overrides,
        (std::map<ServiceChannel, QUuid> {
            { ServiceChannel::translate, local }, { ServiceChannel::screenshot, openAI } }));
    // Every choice saves and calls back, also an unchanged one.
    choose(picker("picker.screenshot"), "OpenAI");
    EXPECT_EQ(commits.size(), before + 4);

    choose(picker("picker.translate"), "跟随默认");
    EXPECT_FALSE(stored().routing.overrides.contains(ServiceChannel::translate));

    // Removing the service a channel was routed to shows follow-default there.
    model->setSelection(openAI);
    model->removeSelected();
    EXPECT_EQ(chosen(picker("picker.screenshot")), "跟随默认");
    EXPECT_EQ(entries(picker("defaultPicker")), QStringList { "DeepSeek" });
}

TEST_F(RoutingPaneTest, ServicesWithoutAStoredDefaultShowTheFirstAsChosen)
{
    ServiceSettings settings;
    settings.instances.append(ServiceInstance(presetNamed("gemini"), QUuid::createUuid()));
    settings.instances.append(ServiceInstance(presetNamed("openai"), QUuid::createUuid()));
    ASSERT_TRUE(ServiceStore(*defaults, secrets).save(settings));
    model = std::make_unique<SettingsModel>(ServiceStore(*defaults, secrets), nullptr);
    open();
    EXPECT_EQ(chosen(picker("defaultPicker")), "Gemini");
    EXPECT_EQ(pane->defaultNote(), "没有单独指定的功能都用它");
}

} // namespace
