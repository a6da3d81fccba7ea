#pragma once

// One settings pane built as the settings window builds it, over the fixture's
// model and settings file, a fake context and fake desktop seams.

#include "FakeDesktopSeams.h"
#include "FakeSettingsContext.h"
#include "QeltApp/settings/SettingsPaneFactory.h"
#include "SettingsWidgetFixture.h"

#include <QSize>

#include <memory>
#include <optional>

namespace qelt::test
{

class PaneWidgetFixture : public SettingsWidgetFixture
{
protected:
    FakeSettingsContext fake;
    FakeDesktopSeams seams;

    // Built and shown; at `size` when one is given.
    std::unique_ptr<QWidget> showPane(SettingsPane which, std::optional<QSize> size = std::nullopt)
    {
        PaneInputs inputs;
        inputs.model = model.get();
        inputs.context = fake.context();
        inputs.defaults = defaults.get();
        inputs.seams = &seams;
        std::unique_ptr<QWidget> pane(buildPane(which, inputs, nullptr));
        if (size) {
            pane->resize(*size);
        }
        pane->show();
        return pane;
    }
};

} // namespace qelt::test
