// How many values the records of a b-tree hold, for a table whose columns cannot be learned
// from its definition.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"
#include "reader/PageFormat.h"

#include <algorithm>
#include <cstdint>

using btree::Get16;
using btree::Get32;

namespace {

// No record header is believed beyond this many bytes (the library's 2,000 columns take at most
// 18,000, and its column limit at most 32,767 x 9).
constexpr qint64 kMostHeaderBytes = qint64(1) << 20;

} // namespace

// Returns the largest number of serial types found in any record header of the b-tree, or 0 when
// nothing could be read. It walks the tree with its own stack and visited set, not through
// m_pActiveWalk. A stop request returns the count reached so far.
qint32 CorvanaSQLiteParser::MaxRecordValues(qint32 nRootPage)
{
    qint32 most = 0;
    platform::Guarded("CorvanaSQLiteParser::MaxRecordValues", __LINE__, [&] {
        const qint64 usable = UsableSize();
        if (m_nPageSize <= 0 || m_nPageCount <= 0 || usable < 480)
            return;
        std::vector<bool> visited(size_t(std::min<qint64>(m_nPageCount, UINT32_MAX)) + 1, false);
        std::vector<quint8> page(static_cast<size_t>(m_nPageSize));
        std::vector<quint8> overflow(static_cast<size_t>(m_nPageSize));
        std::vector<quint8> header;

        // The number of serial types in the header of a record whose local part is at q.
        const auto countValues = [&](const quint8* q, const quint8* end, qint64 payload, qint64 local) -> qint32 {
            // The local part is cut to the payload size and to the bytes left before the usable
            // end of the page.
            local = std::min<qint64>({local, payload, end - q});
            if (local <= 0)
                return 0; // a payload size read from the file can be anything, negative included
            qint64 headerSize = 0;
            const int first = ReadVarint(q, q + local, headerSize);
            // The header size must at least cover its own varint and may exceed neither the
            // payload nor kMostHeaderBytes.
            if (first == 0 || headerSize < first || headerSize > std::min(payload, kMostHeaderBytes))
                return 0;
            const quint8* bytes = q;
            if (headerSize > local) {
                // The header goes on in the overflow chain.
                header.assign(q, q + local);
                // The first overflow page number takes 4 bytes right after the local part, inside
                // the page.
                if (end - q - local < 4)
                    return 0;
                quint32 next = Get32(q + local);
                for (qint64 pages = 0; qint64(header.size()) < headerSize && next != 0; ++pages) {
                    // Each overflow page adds usable - 4 bytes after its 4-byte next pointer, so
                    // the loop reads at most headerSize / (usable - 4) + 2 pages. For example,
                    // with usable 4096 and a 10000-byte header, the 5th page fails.
                    if (pages > headerSize / (usable - 4) + 1 || !ReadPage(next, overflow.data()))
                        return 0;
                    const qint64 take = std::min<qint64>(usable - 4, headerSize - qint64(header.size()));
                    header.insert(header.end(), overflow.begin() + 4, overflow.begin() + 4 + take);
                    next = Get32(overflow.data());
                }
                if (qint64(header.size()) < headerSize)
                    return 0;
                bytes = header.data();
            }
            qint32 count = 0;
            // A varint cut off by the header's end stops the count, and the types read so far
            // still count.
            for (qint64 at = first; at < headerSize; ++count) {
                qint64 type = 0;
                const int n = ReadVarint(bytes + at, bytes + headerSize, type);
                if (n == 0)
                    break;
                at += n;
            }
            return count;
        };

        struct Pending {
            qint64 page;
            int depth;
        };
        // An explicit stack replaces recursion, and each entry carries its own depth so
        // kMaxBtreeDepth still applies.
        std::vector<Pending> pending {{nRootPage, 0}};
        while (!pending.empty()) {
            const Pending next = pending.back();
            pending.pop_back();
            // Pages are checked when popped, so a page pushed by two parents is read only once.
            if (next.page < 1 || size_t(next.page) >= visited.size() || visited[size_t(next.page)]
                || next.depth >= kMaxBtreeDepth)
                continue;
            visited[size_t(next.page)] = true;
            if (Yield())
                return; // a stop ends the count with what was read
            if (!ReadPage(next.page, page.data()))
                continue;
            // Cells are read only up to the usable size, so the reserved bytes at the page's end
            // are never parsed as a cell.
            const quint8* end = page.data() + usable;
            const std::optional<btree::PageHeader> pageHeader =
                btree::ReadPageHeader(page.data(), page.data() + m_nPageSize, next.page == 1 ? 100 : 0);
            if (!pageHeader)
                continue;
            const btree::PageType type = pageHeader->type;
            const bool interior = btree::IsInterior(type);
            const qint64 pointers = pageHeader->cellPointers;
            // The loop also stops where the next cell pointer would pass the usable area.
            for (qint64 i = 0; i < pageHeader->cellCount && pointers + 2 * i + 2 <= usable; ++i) {
                const qint64 at = Get16(&page[size_t(pointers + 2 * i)]);
                if (at + 4 > usable)
                    continue;
                const quint8* q = page.data() + at;
                // The 4-byte left child is pushed first, because interior index cells hold a
                // record as well and fall through to be counted.
                if (interior)
                    pending.push_back({Get32(q), next.depth + 1});
                if (!btree::HasPayload(type))
                    continue;
                const std::optional<btree::CellHead> cell = btree::ReadCellHead(type, q, end);
                if (!cell)
                    continue;
                const qint64 local = btree::LocalPayloadSize(cell->payloadSize, type, usable);
                most = std::max(most, countValues(q + cell->size, end, cell->payloadSize, local));
            }
            // The right-most child is pushed last, so it is popped next. The order does not change
            // the maximum.
            if (interior)
                pending.push_back({pageHeader->rightChild, next.depth + 1});
        }
    });
    return most;
}
