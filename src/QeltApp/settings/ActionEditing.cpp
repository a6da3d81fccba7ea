#include "QeltApp/settings/ActionEditing.h"

#include "QeltCore/Strings.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltPlatform/overlay/SymbolCatalog.h"

namespace qelt
{

namespace ActionEditing
{

bool symbolExists(const QString& name)
{
    return !name.isEmpty() && SymbolCatalog::contains(name);
}

QStringList symbolNames()
{
    QStringList names = SymbolCatalog::symbolNames();
    names.sort();
    return names;
}

QString promptText(const ActionDefinition& action)
{
    const auto spec = action.promptSpec();
    return spec ? spec->instruction : QString();
}

ActionDefinition withTitle(ActionDefinition action, const QString& title)
{
    action.title = title;
    return action;
}

ActionDefinition withHint(ActionDefinition action, const QString& hint)
{
    action.hint = hint.isEmpty() ? std::nullopt : std::optional(hint);
    return action;
}

std::optional<ActionDefinition> withPrompt(ActionDefinition action, const QString& instruction)
{
    if (action.isBuiltin()) {
        return std::nullopt;
    }
    action.kind = ActionDefinition::Kind::prompt(PromptSpec { instruction, std::nullopt });
    return action;
}

ActionDefinition withService(ActionDefinition action, const std::optional<QUuid>& serviceID)
{
    action.serviceID = serviceID;
    return action;
}

ServiceChannel channel(const ActionDefinition& action)
{
    return action.builtin() == BuiltinAction::rewrite ? ServiceChannel::rewrite : ServiceChannel::translate;
}

QString modelNote()
{
    return TrApp::tr("系统翻译只会翻译、看不懂自定义提示词，所以不在这个列表里");
}

QString builtinModelNote(const ActionDefinition& action, const ServiceRouting& routing)
{
    const ServiceChannel c = channel(action);
    // An override counts even when the service it names is gone.
    if (routing.overrides.contains(c)) {
        return TrApp::tr("「任务分配」里给「%1」单独指定了服务").arg(displayName(c));
    }
    return TrApp::tr("跟随默认服务。改「%1」通道要去「任务分配」").arg(displayName(c));
}

QString channelSummary(const ServiceSettings& services, ServiceChannel channel)
{
    const auto instance = services.instance(channel);
    if (!instance) {
        return TrApp::tr("未配置");
    }
    return instance->name + QStringLiteral(" · ") + instance->model;
}

QList<ServiceInstance> pickableInstances(const QList<ServiceInstance>& instances)
{
    QList<ServiceInstance> pickable;
    for (const ServiceInstance& instance : instances) {
        if (instance.kind != ProviderKind::appleTranslation) {
            pickable.append(instance);
        }
    }
    return pickable;
}

IconSource iconSource(const ActionDefinition& action)
{
    return action.icon.isFile() ? IconSource::file : IconSource::symbol;
}

QString symbolNote(const QString& draft)
{
    return symbolExists(draft) ? TrApp::tr("Qelt 自带符号的名字。输入时会列出对得上的名字，选一个即可")
                               : TrApp::tr("没有这个符号 —— 先按兜底图标显示");
}

std::optional<ActionDefinition> withSymbol(ActionDefinition action, const QString& draft)
{
    const ActionIcon icon = ActionIcon::symbol(draft);
    if (!symbolExists(draft) || action.icon == icon) {
        return std::nullopt;
    }
    action.icon = icon;
    return action;
}

ActionDefinition withSymbolSource(ActionDefinition action, const QString& draft)
{
    action.icon = ActionIcon::symbol(symbolExists(draft) ? draft : ActionIcon::fallbackSymbol);
    return action;
}

std::optional<ActionDefinition> withTemplate(ActionDefinition action, bool isTemplate)
{
    const auto name = action.icon.fileName();
    if (!name) {
        return std::nullopt;
    }
    action.icon = ActionIcon::file(*name, isTemplate);
    return action;
}

ActionDefinition withImportedIcon(ActionDefinition action, const QString& fileName)
{
    action.icon = ActionIcon::file(fileName, action.icon.isTemplate());
    return action;
}

} // namespace ActionEditing

namespace ProfileEditing
{

QString title(const RewriteProfile& profile)
{
    return profile.title();
}

std::optional<QString> symbolNote(const QString& draft)
{
    if (ActionEditing::symbolExists(draft)) {
        return std::nullopt;
    }
    return TrApp::tr("这个符号名字不存在，暂时用兜底图标");
}

std::optional<RewriteProfile> withSymbol(RewriteProfile profile, const QString& draft)
{
    const ActionIcon icon = ActionIcon::symbol(draft);
    if (!ActionEditing::symbolExists(draft) || profile.icon == icon) {
        return std::nullopt;
    }
    profile.icon = icon;
    return profile;
}

std::optional<RewriteProfile> reset(RewriteProfile profile)
{
    const auto builtin = RewriteProfileCatalog::profile(profile.id);
    if (!builtin) {
        return std::nullopt;
    }
    profile.icon = builtin->icon;
    return profile;
}

bool iconIsCustom(const RewriteProfile& profile)
{
    const auto builtin = RewriteProfileCatalog::profile(profile.id);
    return builtin && builtin->icon.symbolName() != profile.icon.symbolName();
}

QString pinBudgetNote(const QList<ActionDefinition>& actions, const QList<RewriteProfile>& profiles)
{
    const ActionCatalog::PrimarySlots slots
        = ActionCatalog::primarySlots(actions, profiles, ActionCatalog::capsuleLimit);
    qsizetype pinned = 0;
    for (const RewriteProfile& profile : profiles) {
        pinned += profile.isPinnedToPrimary ? 1 : 0;
    }
    if (!slots.overflow.isEmpty()) {
        return TrApp::tr("胶囊已经满了，多出来的 %1 个收进了「更多」").arg(slots.overflow.size());
    }
    return TrApp::tr("胶囊最多 %1 格，还剩 %2 格（已固定 %3 个）")
        .arg(ActionCatalog::capsuleLimit)
        .arg(ActionCatalog::capsuleLimit - slots.shown.size())
        .arg(pinned);
}

} // namespace ProfileEditing

} // namespace qelt
