#include "QeltPlatform/support/MemoryRelease.h"

#include <QPixmapCache>

#include <private/qfont_p.h>

#include <malloc.h>

namespace qelt::MemoryRelease
{

void releaseCaches()
{
    // The same clearing Qt does when the font database changes: fonts still
    // held by widgets find their engines again when next used.
    QFontCache::instance()->clear();
    QPixmapCache::clear();
    malloc_trim(0);
}

} // namespace qelt::MemoryRelease
