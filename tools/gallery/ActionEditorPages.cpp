// Gallery pages of the actions pane's editors: a prompt action with the
// output of a trial run, a built-in action, an action with an image icon
// (drawn in the accent), a rewrite profile, and the language pane with a
// recognition menu of five languages.

#include "Gallery.h"

#include "QeltApp/settings/ActionEditors.h"
#include "QeltApp/settings/LanguagePaneView.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltPlatform/overlay/OverlayStyle.h"
#include "QeltPlatform/support/ActionIconStore.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace qelt::gallery
{

namespace
{

ServiceSettings sampleServices()
{
    ServiceSettings services;
    services.instances = { ServiceInstance(QUuid::createUuid(), QStringLiteral("DeepSeek"), std::nullopt, true,
        ProviderKind::openAICompatible, QUrl(QStringLiteral("https://api.deepseek.com/v1")),
        QStringLiteral("deepseek-chat")) };
    services.routing.defaultID = services.instances[0].id;
    return services;
}

// An editor of one element of its own list, the way the actions pane holds it.
class EditorPage : public QWidget
{
public:
    enum class Kind { promptWithTrial, builtin, image, profile };

    EditorPage(const Context& context, Kind kind)
        : m_editing([context](const ActionDefinition&, const QString&, SettingsContext::TryActionDone done) {
            done(context.pick(
                QStringLiteral(
                    "**季度复盘**\n\n- 营收同比增长 18%\n- 新客户 42 家，流失 3 家\n- 下季度重点：东南亚渠道"),
                QStringLiteral("**Quarterly review**\n\n- Revenue up 18% year on year\n- 42 new customers, 3 lost\n"
                               "- Next quarter: South-East Asian channels")));
        })
        , m_icons(QDir(m_files.path()).filePath(QStringLiteral("icons")))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_actions = ActionCatalog::seed();
        m_profiles = RewriteProfileCatalog::builtins();
        if (kind == Kind::profile) {
            m_profiles[0].isPinnedToPrimary = true;
            m_profiles[0].icon = ActionIcon::symbol(QStringLiteral("briefcase"));
            m_editing.select(std::nullopt, QString(), QStringLiteral("briefcase"));
            ProfileEditorInputs inputs;
            inputs.profile = [this] { return m_profiles[0]; };
            inputs.replace = [this](const RewriteProfile& profile) { m_profiles[0] = profile; };
            inputs.actions = [this] { return m_actions; };
            inputs.profiles = [this] { return m_profiles; };
            inputs.editing = &m_editing;
            inputs.services = sampleServices();
            inputs.rewriteLanguage = TranslationLanguage::english;
            layout->addWidget(new ProfileEditor(inputs, this));
            resize(560, 760);
            return;
        }
        int index = kind == Kind::builtin ? 0 : 2;
        ActionDefinition& action = m_actions[index];
        if (kind == Kind::promptWithTrial) {
            action.isEnabled = true;
            m_editing.setSample(
                context.pick(QStringLiteral("Q3 营收涨了 18%，新增 42 个客户，流失 3 个，下个季度重点做东南亚渠道。"),
                    QStringLiteral("Revenue grew 18% in Q3, 42 new customers and 3 lost; next quarter we focus on "
                                   "South-East Asian channels.")));
        }
        if (kind == Kind::image) {
            // A two-colour mark drawn as the accent: the template switch on.
            QImage mark(QSize(48, 48), QImage::Format_ARGB32);
            mark.fill(Qt::transparent);
            {
                QPainter painter(&mark);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setBrush(QColor(30, 90, 200));
                painter.setPen(Qt::NoPen);
                painter.drawEllipse(QRectF(4, 4, 40, 40));
                painter.setBrush(QColor(250, 190, 20));
                painter.drawRect(QRectF(18, 14, 12, 20));
            }
            const QString source = QDir(m_files.path()).filePath(QStringLiteral("mark.png"));
            mark.save(source);
            if (const auto name = m_icons.importIcon(source)) {
                action.icon = ActionIcon::file(*name, true);
            }
            OverlayStyle style;
            style.accent = OverlayStyle::Accent::purple;
            OverlayStyleSetting::save(style, m_defaults);
        }
        m_editing.select(action.id, action.icon.symbolName(), QString());
        ActionEditorInputs inputs;
        inputs.action = [this, index] { return m_actions[index]; };
        inputs.replace = [this, index](const ActionDefinition& edited) { m_actions[index] = edited; };
        inputs.hintNote = [] { return ActionEditorPageHint::text(); };
        inputs.editing = &m_editing;
        inputs.icons = &m_icons;
        inputs.defaults = &m_defaults;
        inputs.services = sampleServices();
        inputs.chooseImage = [](QWidget*) { return std::optional<QString>(); };
        auto* editor = new ActionEditor(inputs, this);
        layout->addWidget(editor);
        if (kind == Kind::promptWithTrial) {
            m_editing.runTrial(m_actions[index]);
        }
        resize(560, kind == Kind::promptWithTrial ? 980 : 760);
    }

private:
    struct ActionEditorPageHint {
        static QString text()
        {
            return QCoreApplication::translate("QeltApp", "鼠标停在这个图标上时显示：名字 —— 提示");
        }
    };

    QTemporaryDir m_files;
    UserDefaults m_defaults;
    ActionEditorState m_editing;
    ActionIconStore m_icons;
    QList<ActionDefinition> m_actions;
    QList<RewriteProfile> m_profiles;
};

const Registrar promptPage(QStringLiteral("settings-action-prompt-trial"),
    [](const Context& context) { return std::make_unique<EditorPage>(context, EditorPage::Kind::promptWithTrial); });
const Registrar builtinPage(QStringLiteral("settings-action-builtin"),
    [](const Context& context) { return std::make_unique<EditorPage>(context, EditorPage::Kind::builtin); });
const Registrar imagePage(QStringLiteral("settings-action-image-icon"),
    [](const Context& context) { return std::make_unique<EditorPage>(context, EditorPage::Kind::image); });
const Registrar profilePage(QStringLiteral("settings-action-profile"),
    [](const Context& context) { return std::make_unique<EditorPage>(context, EditorPage::Kind::profile); });

class LanguagePage : public QWidget
{
public:
    explicit LanguagePage(const Context& context)
    {
        m_defaults.setStringList(QStringLiteral("qelt.ocr.languages"),
            { QStringLiteral("en-US"), QStringLiteral("zh-Hans"), QStringLiteral("ja-JP") });
        const bool english = context.english;
        LanguagePaneState::Recognition recognition { { QStringLiteral("en-US"), QStringLiteral("fr-FR"),
                                                         QStringLiteral("de-DE"), QStringLiteral("zh-Hans"),
                                                         QStringLiteral("ja-JP") },
            [english](const QString& code) {
                static const QMap<QString, std::pair<QString, QString>> names {
                    { QStringLiteral("en-US"),
                        { QStringLiteral("英语（美国）"), QStringLiteral("English (United States)") } },
                    { QStringLiteral("fr-FR"), { QStringLiteral("法语（法国）"), QStringLiteral("French (France)") } },
                    { QStringLiteral("de-DE"), { QStringLiteral("德语（德国）"), QStringLiteral("German (Germany)") } },
                    { QStringLiteral("zh-Hans"),
                        { QStringLiteral("中文（简体）"), QStringLiteral("Chinese (Simplified)") } },
                    { QStringLiteral("ja-JP"), { QStringLiteral("日语（日本）"), QStringLiteral("Japanese (Japan)") } },
                };
                const auto name = names.value(code);
                return english ? name.second : name.first;
            } };
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new LanguagePaneView(LanguagePaneState(SettingsContext {}, m_defaults, recognition), this));
        resize(560, 640);
    }

private:
    UserDefaults m_defaults;
};

const Registrar languagePage(QStringLiteral("settings-language-pane"),
    [](const Context& context) { return std::make_unique<LanguagePage>(context); });

} // namespace

} // namespace qelt::gallery
