#include "QeltApp/settings/ActionEditing.h"

#include "QeltCore/Strings.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltPlatform/overlay/SymbolCatalog.h"

namespace qelt
{

namespace ActionEditing
{

namespace
{

struct SymbolTitle {
    const char* name;
    const char* title; // Chinese source, translated through the module's tables
};

// One short name per symbol of the catalog, each told apart from the others so
// that a typed name leads back to one symbol.
constexpr SymbolTitle symbolTitles[] = {
    { "pin", QT_TRANSLATE_NOOP("QeltApp", "图钉") },
    { "pin.fill", QT_TRANSLATE_NOOP("QeltApp", "实心图钉") },
    { "doc.on.doc", QT_TRANSLATE_NOOP("QeltApp", "复制") },
    { "cube", QT_TRANSLATE_NOOP("QeltApp", "立方体") },
    { "viewfinder", QT_TRANSLATE_NOOP("QeltApp", "取景框") },
    { "plus.viewfinder", QT_TRANSLATE_NOOP("QeltApp", "带加号的取景框") },
    { "checkmark", QT_TRANSLATE_NOOP("QeltApp", "对勾") },
    { "checkmark.circle", QT_TRANSLATE_NOOP("QeltApp", "圆圈对勾") },
    { "checkmark.circle.fill", QT_TRANSLATE_NOOP("QeltApp", "实心圆圈对勾") },
    { "xmark", QT_TRANSLATE_NOOP("QeltApp", "叉号") },
    { "arrow.clockwise", QT_TRANSLATE_NOOP("QeltApp", "顺时针箭头") },
    { "speaker.wave.2.fill", QT_TRANSLATE_NOOP("QeltApp", "扬声器") },
    { "chevron.right", QT_TRANSLATE_NOOP("QeltApp", "向右尖角") },
    { "chevron.left", QT_TRANSLATE_NOOP("QeltApp", "向左尖角") },
    { "chevron.down", QT_TRANSLATE_NOOP("QeltApp", "向下尖角") },
    { "chevron.up.chevron.down", QT_TRANSLATE_NOOP("QeltApp", "上下尖角") },
    { "wand.and.sparkles", QT_TRANSLATE_NOOP("QeltApp", "魔杖与星光") },
    { "wand.and.stars", QT_TRANSLATE_NOOP("QeltApp", "魔杖") },
    { "sparkles", QT_TRANSLATE_NOOP("QeltApp", "星光") },
    { "character.book.closed", QT_TRANSLATE_NOOP("QeltApp", "字典") },
    { "arrow.down.right.and.arrow.up.left", QT_TRANSLATE_NOOP("QeltApp", "向内收拢") },
    { "ellipsis", QT_TRANSLATE_NOOP("QeltApp", "省略号") },
    { "person.crop.square.filled.and.at.rectangle", QT_TRANSLATE_NOOP("QeltApp", "名片") },
    { "person.2", QT_TRANSLATE_NOOP("QeltApp", "两个人") },
    { "briefcase", QT_TRANSLATE_NOOP("QeltApp", "公文包") },
    { "envelope", QT_TRANSLATE_NOOP("QeltApp", "信封") },
    { "bubble.left.and.text.bubble.right", QT_TRANSLATE_NOOP("QeltApp", "对话气泡") },
    { "at", QT_TRANSLATE_NOOP("QeltApp", "@ 符号") },
    { "text.bubble", QT_TRANSLATE_NOOP("QeltApp", "文字气泡") },
    { "character.bubble", QT_TRANSLATE_NOOP("QeltApp", "语言") },
    { "info.circle", QT_TRANSLATE_NOOP("QeltApp", "信息") },
    { "exclamationmark.triangle", QT_TRANSLATE_NOOP("QeltApp", "警告") },
    { "exclamationmark.triangle.fill", QT_TRANSLATE_NOOP("QeltApp", "实心警告") },
    { "key.fill", QT_TRANSLATE_NOOP("QeltApp", "实心钥匙") },
    { "eye.slash", QT_TRANSLATE_NOOP("QeltApp", "划掉的眼睛") },
    { "laptopcomputer", QT_TRANSLATE_NOOP("QeltApp", "笔记本电脑") },
    { "lock", QT_TRANSLATE_NOOP("QeltApp", "锁") },
    { "plus", QT_TRANSLATE_NOOP("QeltApp", "加号") },
    { "minus", QT_TRANSLATE_NOOP("QeltApp", "减号") },
    { "app", QT_TRANSLATE_NOOP("QeltApp", "应用窗口") },
    { "square.grid.2x2", QT_TRANSLATE_NOOP("QeltApp", "方格") },
    { "clock.arrow.circlepath", QT_TRANSLATE_NOOP("QeltApp", "历史") },
    { "list.bullet.rectangle", QT_TRANSLATE_NOOP("QeltApp", "列表") },
    { "arrow.triangle.2.circlepath", QT_TRANSLATE_NOOP("QeltApp", "刷新") },
    { "arrow.triangle.branch", QT_TRANSLATE_NOOP("QeltApp", "分支") },
    { "key", QT_TRANSLATE_NOOP("QeltApp", "钥匙") },
    { "eye", QT_TRANSLATE_NOOP("QeltApp", "眼睛") },
    { "command", QT_TRANSLATE_NOOP("QeltApp", "命令键") },
    { "nosign", QT_TRANSLATE_NOOP("QeltApp", "禁止") },
    { "paintpalette", QT_TRANSLATE_NOOP("QeltApp", "调色板") },
    { "gearshape", QT_TRANSLATE_NOOP("QeltApp", "齿轮") },
};

} // namespace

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

QString symbolTitle(const QString& name)
{
    for (const SymbolTitle& entry : symbolTitles) {
        if (name == QLatin1String(entry.name)) {
            return TrApp::tr(entry.title);
        }
    }
    return name;
}

QString symbolFor(const QString& text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        return text;
    }
    for (const SymbolTitle& entry : symbolTitles) {
        const bool shown = typed.compare(TrApp::tr(entry.title), Qt::CaseInsensitive) == 0
            || typed == QString::fromUtf8(entry.title);
        if (shown) {
            return QString::fromLatin1(entry.name);
        }
    }
    return text;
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
    return symbolExists(symbolFor(draft)) ? TrApp::tr("Qelt 自带符号的名字。输入时会列出对得上的名字，选一个即可")
                                          : TrApp::tr("没有这个符号 —— 先按兜底图标显示");
}

std::optional<ActionDefinition> withSymbol(ActionDefinition action, const QString& draft)
{
    const QString name = symbolFor(draft);
    const ActionIcon icon = ActionIcon::symbol(name);
    if (!symbolExists(name) || action.icon == icon) {
        return std::nullopt;
    }
    action.icon = icon;
    return action;
}

ActionDefinition withSymbolSource(ActionDefinition action, const QString& draft)
{
    const QString name = symbolFor(draft);
    action.icon = ActionIcon::symbol(symbolExists(name) ? name : ActionIcon::fallbackSymbol);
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
    if (ActionEditing::symbolExists(ActionEditing::symbolFor(draft))) {
        return std::nullopt;
    }
    return TrApp::tr("这个符号名字不存在，暂时用兜底图标");
}

std::optional<RewriteProfile> withSymbol(RewriteProfile profile, const QString& draft)
{
    const QString name = ActionEditing::symbolFor(draft);
    const ActionIcon icon = ActionIcon::symbol(name);
    if (!ActionEditing::symbolExists(name) || profile.icon == icon) {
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
