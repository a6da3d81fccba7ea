#include "QeltCore/overlay/PauseState.h"

namespace qelt
{

bool PauseState::isPaused() const
{
    return manual || secure;
}

void PauseState::set(bool paused, bool userInitiated)
{
    if (userInitiated) {
        manual = paused;
    } else {
        secure = paused;
    }
}

} // namespace qelt
