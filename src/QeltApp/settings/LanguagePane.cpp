#include "QeltApp/settings/LanguagePaneView.h"
#include "QeltApp/settings/SettingsPaneFactory.h"

namespace qelt
{

QWidget* buildLanguagePane(const PaneInputs& inputs, QWidget* parent)
{
    return new LanguagePaneView(LanguagePaneState(inputs.context, *inputs.defaults), parent);
}

} // namespace qelt
