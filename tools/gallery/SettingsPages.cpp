// Gallery pages of the settings window: the services pane empty and with two
// services (one with a key; the other, a free endpoint on a closed local port,
// showing its failed connection test), the routing pane, and every other
// sidebar entry, each with a context filled as a running system fills it; the
// rules pane with two rule files that failed to load; and the window on a
// desktop without a tray, running and paused.

#include "SettingsPages.h"

#include "QeltApp/settings/SettingsModel.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/rules/RuleLoader.h"
#include "QeltLLM/SecretStoring.h"

#include <QApplication>
#include <QVBoxLayout>

#include <map>

namespace qelt::gallery
{

namespace
{

class MemorySecrets final : public SecretStoring
{
public:
    std::optional<QString> value(const QString& account) const override
    {
        const auto found = items.find(account);
        return found == items.end() ? std::nullopt : std::optional(found->second);
    }
    std::expected<void, KeychainError> set(const QString& value, const QString& account) override
    {
        items[account] = value;
        return {};
    }
    std::expected<void, KeychainError> remove(const QString& account) override
    {
        items.erase(account);
        return {};
    }
    std::expected<QStringList, KeychainError> accounts() const override
    {
        QStringList names;
        for (const auto& [account, value] : items) {
            names << account;
        }
        return names;
    }

private:
    std::map<QString, QString> items;
};

ProviderPreset preset(const QString& id)
{
    for (const ProviderPreset& candidate : ProviderPreset::makeAll(true)) {
        if (candidate.id() == id) {
            return candidate;
        }
    }
    return {};
}

} // namespace

// What the coordinator of a running system hands the window, with sample
// content in the page's language.
SettingsContext filledSettingsContext(const Context& context)
{
    SettingsContext filled;
    filled.version = QStringLiteral("0.1.0");
    filled.ruleCount = 23;
    filled.actions = ActionCatalog::seed();
    for (ActionDefinition& action : filled.actions) {
        if (action.id == ActionCatalog::condenseActionID()) {
            action.title = context.pick(QStringLiteral("精简"), QStringLiteral("Condense"));
            action.isEnabled = true;
        } else if (action.id == ActionCatalog::headlineActionID()) {
            action.title = context.pick(QStringLiteral("起标题"), QStringLiteral("Headline"));
        } else if (const auto builtin = action.builtin()) {
            action.title = *builtin == BuiltinAction::translate
                ? context.pick(QStringLiteral("翻译"), QStringLiteral("Translate"))
                : context.pick(QStringLiteral("改写"), QStringLiteral("Rewrite"));
        }
    }
    filled.rewriteProfiles = RewriteProfileCatalog::builtins();
    filled.rewriteLanguage = TranslationLanguage::english;
    filled.accessibilityTrusted = true;
    filled.supportDirectory = QUrl::fromLocalFile(QStringLiteral("/home/lin/.local/share/Qelt"));
    return filled;
}

namespace
{

// The window's content with the stores it works on.
class SettingsWindowPage : public QWidget
{
public:
    enum class Services { none, two };

    SettingsWindowPage(const Context& context, Services services, SettingsPane pane,
        const std::function<void(SettingsContext&)>& adjust = {},
        const std::function<void(SettingsRootView*)>& after = {})
        : m_model(ServiceStore(m_defaults, m_secrets), {})
    {
        SettingsContext filled = filledSettingsContext(context);
        if (adjust) {
            adjust(filled);
        }
        if (services != Services::none) {
            m_model.addInstance(preset(QStringLiteral("openai")));
            m_model.setKey(QStringLiteral("sk-proj-0123456789abcdef"));
            // A free endpoint on a closed local port: its test fails without
            // leaving the machine.
            m_model.addInstance(preset(QStringLiteral("custom")));
            const QUuid custom = *m_model.selection();
            m_model.update(false, [&](ServiceInstance& s) {
                s.name = context.pick(QStringLiteral("本机网关"), QStringLiteral("Local gateway"));
            });
            m_model.setBaseURLText(QStringLiteral("http://127.0.0.1:9/v1"));
            m_model.commitBaseURL();
            m_model.update(true, [](ServiceInstance& s) { s.model = QStringLiteral("qwen2.5-7b-instruct"); });
            m_model.setKey(QStringLiteral("local-key"));
            m_model.setSelection(custom);
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_root = new SettingsRootView(&m_model, std::move(filled), pane,
            SettingsEnvironment { &m_defaults, nullptr, ProviderPreset::all() }, this);
        layout->addWidget(m_root);
        // Tested once the pane shows the service: building the pane loads the
        // editor afresh, which clears the status line.
        if (services != Services::none && pane == SettingsPane::services) {
            m_model.testConnection();
            while (m_model.isBusy()) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
        }
        if (after) {
            after(m_root);
        }
        resize(760, 600);
    }

private:
    UserDefaults m_defaults;
    MemorySecrets m_secrets;
    SettingsModel m_model;
    SettingsRootView* m_root = nullptr;
};

} // namespace

std::unique_ptr<QWidget> settingsWindowPage(const Context& context, SettingsPane pane,
    const std::function<void(SettingsContext&)>& adjust, const std::function<void(SettingsRootView*)>& after)
{
    return std::make_unique<SettingsWindowPage>(context, SettingsWindowPage::Services::two, pane, adjust, after);
}

namespace
{

const Registrar servicesEmpty(QStringLiteral("settings-services-empty"), [](const Context& context) {
    return std::make_unique<SettingsWindowPage>(context, SettingsWindowPage::Services::none, SettingsPane::services);
});
const Registrar servicesTwo(QStringLiteral("settings-services"), [](const Context& context) {
    return std::make_unique<SettingsWindowPage>(context, SettingsWindowPage::Services::two, SettingsPane::services);
});
const Registrar routingEmpty(QStringLiteral("settings-routing-empty"), [](const Context& context) {
    return std::make_unique<SettingsWindowPage>(context, SettingsWindowPage::Services::none, SettingsPane::routing);
});
const Registrar routing(QStringLiteral("settings-routing"), [](const Context& context) {
    return std::make_unique<SettingsWindowPage>(context, SettingsWindowPage::Services::two, SettingsPane::routing);
});

// The sidebar entries whose panes come later.
struct LaterPanes {
    LaterPanes()
    {
        for (SettingsPane pane : allSettingsPanes) {
            // These have pages of their own (the disabled applications'
            // empty pane is the page of that name).
            if (pane == SettingsPane::services || pane == SettingsPane::routing || pane == SettingsPane::disabledApps) {
                continue;
            }
            Registrar(QStringLiteral("settings-") + rawValue(pane), [pane](const Context& context) {
                return std::make_unique<SettingsWindowPage>(context, SettingsWindowPage::Services::two, pane);
            });
        }
    }
} laterPanes;

// Two user rule files that failed to load, with the loader's own words for them.
const Registrar rulesWithErrors(QStringLiteral("settings-rules-errors"), [](const Context& context) {
    return settingsWindowPage(context, SettingsPane::rules, [&context](SettingsContext& filled) {
        const std::pair<QString, QString> files[] = {
            { context.pick(QStringLiteral("邮件回复.yaml"), QStringLiteral("mail-reply.yaml")),
                context.pick(QStringLiteral("title: 邮件回复\nprompt: 注意: 保留原文格式\n"),
                    QStringLiteral("title: Mail reply\nprompt: Note: keep the format\n")) },
            { QStringLiteral("tone.yml"), QStringLiteral("title: Tone\nweight: heavy\n") },
        };
        filled.ruleCount = 3;
        for (const auto& [name, text] : files) {
            for (const RuleLoader::LoadError& error : RuleLoader::decodeFile(text, name).errors) {
                filled.ruleErrors << error.description();
            }
        }
    });
});

// On a desktop without a tray the window offers the tray menu's commands at
// the foot of the sidebar: running, and paused (continue, and no clipboard
// picture to translate).
const Registrar withoutTray(QStringLiteral("settings-without-tray"), [](const Context& context) {
    return settingsWindowPage(
        context, SettingsPane::services, [](SettingsContext& filled) { filled.trayMissing = true; });
});
const Registrar withoutTrayPaused(QStringLiteral("settings-without-tray-paused"), [](const Context& context) {
    return settingsWindowPage(context, SettingsPane::general, [](SettingsContext& filled) {
        filled.trayMissing = true;
        filled.paused = true;
    });
});

} // namespace

} // namespace qelt::gallery
