#include "QeltApp/settings/SettingsPaneFactory.h"

namespace qelt
{

QWidget* buildHistoryPane(const PaneInputs&, QWidget* parent)
{
    return unavailablePane(parent);
}

} // namespace qelt
