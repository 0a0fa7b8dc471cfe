#include "platform/desktop/memory.h"

#include <QPixmapCache>

#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace petaro {

void releaseFreeMemory()
{
    // The style's drawn buttons and frames are drawn again when needed.
    QPixmapCache::clear();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace petaro
