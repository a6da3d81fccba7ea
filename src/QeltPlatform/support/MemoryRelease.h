#pragma once

// Gives back what the program's drawing keeps for speed once it has been at
// rest a while: the loaded fonts (their engines, shaping tables and the pages
// of the font files they map), the pixmap cache, and the freed heap. Fonts
// still in use load again on their next use. Main thread only.

namespace qelt::MemoryRelease
{

void releaseCaches();

} // namespace qelt::MemoryRelease
