// The b-tree page format: local payload sizes (the rest is inline in the header).
#include "reader/PageFormat.h"

namespace btree {

qint64 LocalPayloadSize(qint64 payload, PageType type, qint64 usable)
{
    const qint64 x = MaxLocal(type, usable);
    const qint64 m = MinLocal(usable);
    if (payload <= x)
        return payload;
    const qint64 k = m + (payload - m) % (usable - 4);
    return k <= x ? k : m;
}

} // namespace btree
