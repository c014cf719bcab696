// The b-tree page format: the pieces that are more than a line or two.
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

std::optional<PageHeader> ReadPageHeader(const quint8* page, const quint8* end, qint64 at)
{
    if (at < 0 || at >= end - page)
        return std::nullopt;
    const quint8* h = page + at;
    const std::optional<PageType> type = PageTypeOf(h[0]);
    if (!type)
        return std::nullopt;
    const qint64 size = IsInterior(*type) ? 12 : 8;
    if (end - h < size)
        return std::nullopt;
    PageHeader header;
    header.type = *type;
    header.firstFreeblock = Get16(h + 1);
    header.cellCount = Get16(h + 3);
    header.contentStart = Get16(h + 5);
    if (header.contentStart == 0)
        header.contentStart = 65536;
    header.fragmentedBytes = h[7];
    if (IsInterior(*type))
        header.rightChild = Get32(h + 8);
    header.cellPointers = at + size;
    return header;
}

} // namespace btree
