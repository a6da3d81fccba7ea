#pragma once

// The two texts of every model request: the instructions (sent as the system
// message) and the material to work on (sent as the user message). Kept exactly
// as given: nothing is trimmed or checked.

#include <QString>

namespace qelt
{

struct Prompt {
    QString system;
    QString user;

    bool operator==(const Prompt&) const = default;
};

} // namespace qelt
