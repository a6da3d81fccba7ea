// Renders the settings window offscreen into PNG files: every sidebar entry,
// the services pane with two services (one with a key, an error status) and the
// routing pane, in a light and a dark palette, with the Chinese texts (and the
// English ones with "--english").

#include "QeltApp/settings/RoutingPane.h"
#include "QeltApp/settings/SettingsModel.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltApp/settings/SettingsWindowController.h"
#include "QeltCore/Strings.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/SecretStoring.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QListWidget>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

#include <cstdio>
#include <map>

using namespace qelt;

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
    std::map<QString, QString> items;
};

QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xf2, 0xf2, 0xf2));
    p.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf6, 0xf6, 0xf6));
    p.setColor(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Button, QColor(0xfb, 0xfb, 0xfb));
    p.setColor(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8e));
    p.setColor(QPalette::Mid, QColor(0xc8, 0xc8, 0xc8));
    return p;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x24, 0x24, 0x26));
    p.setColor(QPalette::WindowText, QColor(0xec, 0xec, 0xee));
    p.setColor(QPalette::Base, QColor(0x1b, 0x1b, 0x1d));
    p.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2e));
    p.setColor(QPalette::Text, QColor(0xec, 0xec, 0xee));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::ButtonText, QColor(0xec, 0xec, 0xee));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x8f, 0xf0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    p.setColor(QPalette::Mid, QColor(0x48, 0x48, 0x4a));
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
        p.setColor(QPalette::Disabled, role, QColor(0x7a, 0x7a, 0x7e));
    }
    return p;
}

ProviderPreset preset(const QString& id)
{
    for (const ProviderPreset& candidate : ProviderPreset::makeAll(true)) {
        if (candidate.id() == id) {
            return candidate;
        }
    }
    return {};
}

void save(QWidget* window, const QString& path)
{
    QApplication::processEvents();
    window->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(10);
    QApplication::setFont(font);
    const QStringList args = app.arguments();
    const QString out = args.size() > 1 && !args[1].startsWith("--") ? args[1] : QStringLiteral("settings-gallery");
    const bool english = args.contains(QStringLiteral("--english"));
    if (english) {
        strings::installTranslations(QStringLiteral("en"));
    }
    QDir().mkpath(out);
    const QString suffix = english ? QStringLiteral("-en") : QString();

    for (const auto& [name, palette] : { std::pair { QStringLiteral("light"), lightPalette() },
             std::pair { QStringLiteral("dark"), darkPalette() } }) {
        QApplication::setPalette(palette);

        // No services yet.
        {
            UserDefaults defaults;
            MemorySecrets secrets;
            SettingsModel model(ServiceStore(defaults, secrets), {});
            SettingsWindowController controller(&model, {}, ProviderPreset::makeAll(true));
            controller.present({});
            save(controller.window(), out + "/empty-services-" + name + suffix + ".png");
            controller.rootView()->setPane(SettingsPane::routing);
            save(controller.window(), out + "/empty-routing-" + name + suffix + ".png");
        }

        UserDefaults defaults;
        MemorySecrets secrets;
        SettingsModel model(ServiceStore(defaults, secrets), {});
        model.addInstance(preset("openai"));
        model.setKey(QStringLiteral("sk-proj-0123456789abcdef"));
        // A free endpoint on a closed local port: its connection test fails
        // without leaving the machine.
        model.addInstance(preset("custom"));
        const QUuid custom = *model.selection();
        model.update(false, [](ServiceInstance& s) { s.name = QStringLiteral("本机网关"); });
        model.setBaseURLText(QStringLiteral("http://127.0.0.1:9/v1"));
        model.commitBaseURL();
        model.update(true, [](ServiceInstance& s) { s.model = QStringLiteral("qwen2.5-7b-instruct"); });
        model.setKey(QStringLiteral("local-key"));
        SettingsWindowController controller(&model, {}, ProviderPreset::makeAll(true));
        controller.present({});
        model.setSelection(custom);
        model.testConnection();
        while (model.isBusy()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        save(controller.window(), out + "/services-" + name + suffix + ".png");
        model.setRevealKey(true);
        model.setBaseURLText(QStringLiteral("localhost:8080"));
        model.commitBaseURL();
        save(controller.window(), out + "/services-custom-" + name + suffix + ".png");

        model.addInstance(preset(ProviderPreset::appleTranslationID));
        const QUuid local = *model.selection();
        model.setOverride(ServiceChannel::translate, local);
        save(controller.window(), out + "/services-local-" + name + suffix + ".png");

        for (SettingsPane pane : allSettingsPanes) {
            if (pane == SettingsPane::services) {
                continue;
            }
            controller.rootView()->setPane(pane);
            save(controller.window(), out + "/pane-" + rawValue(pane) + "-" + name + suffix + ".png");
        }
    }
    return 0;
}
