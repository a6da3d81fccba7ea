#pragma once

// A settings model over a real settings file and the in-memory secret store,
// with helpers to find the widgets of the panes by their object names.

#include "QeltApp/settings/SettingsModel.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/support/InMemorySecretStore.h"

#include <QAccessible>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace qelt::test
{

inline ProviderPreset presetNamed(const QString& id)
{
    for (const ProviderPreset& preset : ProviderPreset::makeAll(true)) {
        if (preset.id() == id) {
            return preset;
        }
    }
    ADD_FAILURE() << "no preset " << id.toStdString();
    return {};
}

// The labels assistive technology finds for a widget: what it reads as the
// widget's "labelled by".
inline QStringList labelsOf(QWidget* widget)
{
    QStringList texts;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    for (const auto& [label, relation] : accessible->relations(QAccessible::Label)) {
        const QString text = label->text(QAccessible::Name);
        if (!text.trimmed().isEmpty()) {
            texts << text;
        }
    }
    return texts;
}

class SettingsWidgetFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
    InMemorySecretStore secrets;
    QList<ServiceSettings> commits;
    std::unique_ptr<SettingsModel> model = std::make_unique<SettingsModel>(
        ServiceStore(*defaults, secrets), [this](const ServiceSettings& settings) { commits.append(settings); });

    ServiceSettings stored()
    {
        return ServiceStore(*defaults, secrets).load();
    }

    template <typename T> static T* find(const QWidget* root, const QString& name)
    {
        T* found = root->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << "no widget " << name.toStdString();
        return found;
    }

    // Shown as the user would see it: visible within its window.
    static bool shown(const QWidget* widget)
    {
        return widget && widget->isVisibleTo(widget->window());
    }
};

} // namespace qelt::test
