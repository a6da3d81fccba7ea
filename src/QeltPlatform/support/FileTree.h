#pragma once

// Copying a folder with everything in it, for the migration and the
// diagnostics bundle.

#include <QString>

#include <optional>

namespace qelt::FileTree
{

// Copies the folder's tree into target (created). Symbolic links are copied as
// links, never followed. A failure gives a description naming the entry.
std::optional<QString> copy(const QString& source, const QString& target);

} // namespace qelt::FileTree
