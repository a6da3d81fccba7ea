#include "QeltApp/settings/AppearancePaneView.h"
#include "QeltApp/settings/SettingsPaneFactory.h"

#include "QeltCore/UserDefaults.h"

namespace qelt
{

QWidget* buildAppearancePane(const PaneInputs& inputs, QWidget* parent)
{
    return new AppearancePaneView(inputs.context,
        OverlayStyleSetting::load(inputs.defaults ? *inputs.defaults : UserDefaults::standard()), parent);
}

} // namespace qelt
