#pragma once

// A picture of the whole X screen, taken as any other client of the server
// would, for the demonstration run of the program tests.

#include <QString>

namespace qelt::test
{

// False when there is no display or the file cannot be written.
bool saveScreen(const QString& path);

} // namespace qelt::test
