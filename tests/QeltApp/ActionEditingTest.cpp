#include "QeltApp/settings/ActionEditing.h"

#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

ActionDefinition builtinAction(BuiltinAction which)
{
    return ActionDefinition { QUuid::createUuid(), defaultTitle(which), defaultIcon(which),
        ActionDefinition::Kind::builtin(which), std::nullopt, true, std::nullopt };
}

ActionDefinition promptAction(bool enabled = true)
{
    return ActionDefinition { QUuid::createUuid(), "Shout", ActionIcon::symbol("sparkles"),
        ActionDefinition::Kind::prompt(PromptSpec { "大写 {{选中文本}}", QString("只输出结果") }), std::nullopt,
        enabled, QString("hint") };
}

ServiceInstance instance(const QString& name, ProviderKind kind, const QString& model)
{
    return ServiceInstance(QUuid::createUuid(), name, std::nullopt, true, kind, QUrl("http://127.0.0.1:1/v1"), model);
}

// What an action looks like, field by field, for comparing a table's rows.
QString describe(const std::optional<ActionDefinition>& action)
{
    if (!action) {
        return "unchanged";
    }
    const auto spec = action->promptSpec();
    return QString("title=%1 hint=%2 prompt=%3 outputHint=%4 service=%5 icon=%6%7")
        .arg(action->title, action->hint ? "[" + *action->hint + "]" : "none",
            spec ? spec->instruction : QString("builtin"),
            spec && spec->outputHint ? *spec->outputHint : QString("none"), action->serviceID ? "own" : "default",
            action->icon.fileName().value_or(action->icon.symbolName()), action->icon.isTemplate() ? " template" : "");
}

TEST(ActionEditing, EachFieldEditOfEachKindOfAction)
{
    const ActionDefinition prompt = promptAction();
    const ActionDefinition translate = builtinAction(BuiltinAction::translate);
    const QUuid service = QUuid::createUuid();
    struct Case {
        const char* name;
        ActionDefinition action;
        std::function<std::optional<ActionDefinition>(const ActionDefinition&)> edit;
        QString expected;
    };
    const Case cases[] = {
        { "prompt: empty name is stored", prompt, [](auto a) { return ActionEditing::withTitle(a, ""); },
            "title= hint=[hint] prompt=大写 {{选中文本}} outputHint=只输出结果 service=default icon=sparkles" },
        { "prompt: emptied hint is removed", prompt, [](auto a) { return ActionEditing::withHint(a, ""); },
            "title=Shout hint=none prompt=大写 {{选中文本}} outputHint=只输出结果 service=default icon=sparkles" },
        { "prompt: a hint of blanks is kept", prompt, [](auto a) { return ActionEditing::withHint(a, "  "); },
            "title=Shout hint=[  ] prompt=大写 {{选中文本}} outputHint=只输出结果 service=default icon=sparkles" },
        { "prompt: the first prompt edit drops the output hint", prompt,
            [](auto a) { return ActionEditing::withPrompt(a, " 改成大写"); },
            "title=Shout hint=[hint] prompt= 改成大写 outputHint=none service=default icon=sparkles" },
        { "prompt: own service", prompt, [&](auto a) { return ActionEditing::withService(a, service); },
            "title=Shout hint=[hint] prompt=大写 {{选中文本}} outputHint=只输出结果 service=own icon=sparkles" },
        { "prompt: back to the default service", ActionEditing::withService(prompt, service),
            [](auto a) { return ActionEditing::withService(a, std::nullopt); },
            "title=Shout hint=[hint] prompt=大写 {{选中文本}} outputHint=只输出结果 service=default icon=sparkles" },
        { "built-in: renamed", translate, [](auto a) { return ActionEditing::withTitle(a, "Translate"); },
            "title=Translate hint=none prompt=builtin outputHint=none service=default icon=character.book.closed" },
        { "built-in: hint", translate, [](auto a) { return ActionEditing::withHint(a, "快"); },
            "title=翻译 hint=[快] prompt=builtin outputHint=none service=default icon=character.book.closed" },
        { "built-in: never becomes a prompt action", translate,
            [](auto a) { return ActionEditing::withPrompt(a, "x"); }, "unchanged" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ActionDefinition> edited = c.edit(c.action);
        EXPECT_EQ(describe(edited), c.expected);
        if (edited) {
            EXPECT_EQ(edited->id, c.action.id);
            EXPECT_EQ(edited->isEnabled, c.action.isEnabled);
        }
    }
    EXPECT_EQ(ActionEditing::promptText(prompt), "大写 {{选中文本}}");
    EXPECT_EQ(ActionEditing::promptText(translate), "");
}

TEST(ActionEditing, ModelSectionOfBuiltInActions)
{
    const ActionDefinition translate = builtinAction(BuiltinAction::translate);
    const ActionDefinition rewrite = builtinAction(BuiltinAction::rewrite);
    EXPECT_EQ(ActionEditing::channel(translate), ServiceChannel::translate);
    EXPECT_EQ(ActionEditing::channel(rewrite), ServiceChannel::rewrite);
    EXPECT_EQ(ActionEditing::channel(promptAction()), ServiceChannel::translate);

    ServiceRouting routing;
    EXPECT_EQ(ActionEditing::builtinModelNote(translate, routing), "跟随默认服务。改「翻译」通道要去「任务分配」");
    EXPECT_EQ(ActionEditing::builtinModelNote(rewrite, routing), "跟随默认服务。改「改写」通道要去「任务分配」");
    // An override counts even when the service it names is gone.
    routing.overrides[ServiceChannel::translate] = QUuid::createUuid();
    EXPECT_EQ(ActionEditing::builtinModelNote(translate, routing), "「任务分配」里给「翻译」单独指定了服务");
    EXPECT_EQ(ActionEditing::builtinModelNote(rewrite, routing), "跟随默认服务。改「改写」通道要去「任务分配」");

    ServiceSettings services;
    EXPECT_EQ(ActionEditing::channelSummary(services, ServiceChannel::translate), "未配置");
    services.instances = { instance("DeepSeek", ProviderKind::openAICompatible, "deepseek-chat") };
    services.routing.defaultID = services.instances[0].id;
    EXPECT_EQ(ActionEditing::channelSummary(services, ServiceChannel::translate), "DeepSeek · deepseek-chat");
    services.instances[0].model = "";
    EXPECT_EQ(ActionEditing::channelSummary(services, ServiceChannel::rewrite), "DeepSeek · ");

    // A lone on-device translator still names itself: the summary does not
    // judge whether the service can rewrite.
    ServiceSettings onDevice;
    onDevice.instances = { instance("系统翻译", ProviderKind::appleTranslation, "system") };
    EXPECT_EQ(ActionEditing::channelSummary(onDevice, ServiceChannel::rewrite), "系统翻译 · system");
}

TEST(ActionEditing, ServicePickerLeavesOutTheOnDeviceTranslator)
{
    const QList<ServiceInstance> all { instance("A", ProviderKind::openAICompatible, "a"),
        instance("系统翻译", ProviderKind::appleTranslation, ""), instance("B", ProviderKind::anthropic, "b") };
    const QList<ServiceInstance> pickable = ActionEditing::pickableInstances(all);
    ASSERT_EQ(pickable.size(), 2);
    EXPECT_EQ(pickable[0].name, "A");
    EXPECT_EQ(pickable[1].name, "B");
    EXPECT_TRUE(ActionEditing::pickableInstances({ all[1] }).isEmpty());
}

TEST(ActionEditing, IconEditsOfSymbolsAndImages)
{
    const ActionDefinition symbol = promptAction();
    const ActionDefinition image = ActionEditing::withImportedIcon(symbol, "A.png");
    const ActionDefinition templated = *ActionEditing::withTemplate(image, true);
    struct Case {
        const char* name;
        ActionDefinition action;
        std::function<std::optional<ActionDefinition>(const ActionDefinition&)> edit;
        QString icon; // "unchanged" when the edit changes nothing
    };
    const Case cases[] = {
        { "an existing symbol", symbol, [](auto a) { return ActionEditing::withSymbol(a, "briefcase"); }, "briefcase" },
        { "a name that is no symbol", symbol, [](auto a) { return ActionEditing::withSymbol(a, "briefcas"); },
            "unchanged" },
        { "the empty name", symbol, [](auto a) { return ActionEditing::withSymbol(a, ""); }, "unchanged" },
        { "untrimmed names are no symbols", symbol, [](auto a) { return ActionEditing::withSymbol(a, " briefcase"); },
            "unchanged" },
        { "the same symbol again", symbol, [](auto a) { return ActionEditing::withSymbol(a, "sparkles"); },
            "unchanged" },
        { "an image replacing a symbol has no template flag", symbol,
            [](auto a) { return ActionEditing::withImportedIcon(a, "B.png"); }, "B.png" },
        { "an image replacing an image keeps the flag", templated,
            [](auto a) { return ActionEditing::withImportedIcon(a, "B.png"); }, "B.png template" },
        { "template on", image, [](auto a) { return ActionEditing::withTemplate(a, true); }, "A.png template" },
        { "template off", templated, [](auto a) { return ActionEditing::withTemplate(a, false); }, "A.png" },
        { "no template flag for a symbol", symbol, [](auto a) { return ActionEditing::withTemplate(a, true); },
            "unchanged" },
        { "back to symbols takes the draft", templated,
            [](auto a) { return ActionEditing::withSymbolSource(a, "envelope"); }, "envelope" },
        { "back to symbols without a valid draft", templated,
            [](auto a) { return ActionEditing::withSymbolSource(a, "nonsense"); }, "sparkles" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ActionDefinition> edited = c.edit(c.action);
        if (c.icon == "unchanged") {
            EXPECT_FALSE(edited.has_value());
            continue;
        }
        ASSERT_TRUE(edited.has_value());
        EXPECT_EQ(edited->icon.fileName().value_or(edited->icon.symbolName())
                + (edited->icon.isTemplate() ? " template" : ""),
            c.icon);
        EXPECT_EQ(edited->title, c.action.title);
    }
    EXPECT_EQ(ActionEditing::iconSource(symbol), ActionEditing::IconSource::symbol);
    EXPECT_EQ(ActionEditing::iconSource(image), ActionEditing::IconSource::file);
    EXPECT_EQ(ActionEditing::symbolNote("briefcase"), "Qelt 自带符号的名字。输入时会列出对得上的名字，选一个即可");
    EXPECT_EQ(ActionEditing::symbolNote("briefcas"), "没有这个符号 —— 先按兜底图标显示");
    EXPECT_EQ(ActionEditing::symbolNote(""), "没有这个符号 —— 先按兜底图标显示");
    // The completer offers only names that exist.
    const QStringList names = ActionEditing::symbolNames();
    EXPECT_TRUE(names.contains("sparkles"));
    for (const QString& name : names) {
        EXPECT_TRUE(ActionEditing::symbolExists(name)) << name.toStdString();
    }
}

TEST(ProfileEditing, SymbolsAndReset)
{
    RewriteProfile manager = *RewriteProfileCatalog::profile(RewriteProfileCatalog::manager);
    EXPECT_FALSE(ProfileEditing::iconIsCustom(manager));
    EXPECT_EQ(ProfileEditing::symbolNote(manager.icon.symbolName()), std::nullopt);
    EXPECT_EQ(ProfileEditing::symbolNote("nope"), "这个符号名字不存在，暂时用兜底图标");
    EXPECT_EQ(ProfileEditing::symbolNote(""), "这个符号名字不存在，暂时用兜底图标");
    EXPECT_FALSE(ProfileEditing::withSymbol(manager, "nope").has_value());
    EXPECT_FALSE(ProfileEditing::withSymbol(manager, manager.icon.symbolName()).has_value());

    const std::optional<RewriteProfile> edited = ProfileEditing::withSymbol(manager, "briefcase");
    ASSERT_TRUE(edited.has_value()) << "the symbol catalog has no \"briefcase\"";
    const RewriteProfile custom = *edited;
    ASSERT_TRUE(ProfileEditing::reset(custom).has_value());
    EXPECT_EQ(custom.icon, ActionIcon::symbol("briefcase"));
    EXPECT_TRUE(ProfileEditing::iconIsCustom(custom));
    EXPECT_EQ(custom.isEnabled, manager.isEnabled);
    EXPECT_EQ(custom.instruction, manager.instruction);
    const RewriteProfile reset = *ProfileEditing::reset(custom);
    EXPECT_EQ(reset, manager);
    EXPECT_FALSE(ProfileEditing::iconIsCustom(reset));

    RewriteProfile stranger = manager;
    stranger.id = "no-such-profile";
    stranger.icon = ActionIcon::symbol("briefcase");
    EXPECT_FALSE(ProfileEditing::iconIsCustom(stranger));
    EXPECT_FALSE(ProfileEditing::reset(stranger).has_value());

    RewriteProfile titled = manager;
    EXPECT_EQ(ProfileEditing::title(titled), RewriteProfileCatalog::defaultTitle(RewriteProfileCatalog::manager));
    titled.customTitle = "老板";
    EXPECT_EQ(ProfileEditing::title(titled), "老板");
}

TEST(ProfileEditing, PinBudgetNote)
{
    const QList<ActionDefinition> seed = ActionCatalog::seed();
    const QList<RewriteProfile> builtins = RewriteProfileCatalog::builtins();
    const auto pinned = [&](int count, bool listed = true) {
        QList<RewriteProfile> profiles = builtins;
        for (int i = 0; i < count; ++i) {
            profiles[i].isPinnedToPrimary = true;
            profiles[i].isEnabled = listed;
        }
        return profiles;
    };
    QList<ActionDefinition> rewriteOff = seed;
    for (ActionDefinition& action : rewriteOff) {
        if (action.builtin() == BuiltinAction::rewrite) {
            action.isEnabled = false;
        }
    }
    QList<ActionDefinition> oneMore = seed;
    oneMore.append(promptAction(true));
    QList<ActionDefinition> oneMoreDisabled = seed;
    oneMoreDisabled.append(promptAction(false));
    struct Case {
        const char* name;
        QList<ActionDefinition> actions;
        QList<RewriteProfile> profiles;
        QString note;
    };
    const Case cases[] = {
        { "the two built-ins, nothing pinned", seed, pinned(0), "胶囊最多 5 格，还剩 3 格（已固定 0 个）" },
        { "three pinned", seed, pinned(3), "胶囊最多 5 格，还剩 0 格（已固定 3 个）" },
        { "a fourth overflows", seed, pinned(4), "胶囊已经满了，多出来的 1 个收进了「更多」" },
        { "pinned but not listed in the panel still takes a slot", seed, pinned(2, false),
            "胶囊最多 5 格，还剩 1 格（已固定 2 个）" },
        { "rewrite action off: pins still take slots", rewriteOff, pinned(2),
            "胶囊最多 5 格，还剩 2 格（已固定 2 个）" },
        { "an enabled prompt action takes a slot", oneMore, pinned(2), "胶囊最多 5 格，还剩 0 格（已固定 2 个）" },
        { "a disabled action takes none", oneMoreDisabled, pinned(2), "胶囊最多 5 格，还剩 1 格（已固定 2 个）" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProfileEditing::pinBudgetNote(c.actions, c.profiles), c.note);
    }
}

} // namespace
