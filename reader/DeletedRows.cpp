// Deleted rows: records that still stand in the unallocated space and the freeblocks of leaf
// pages. Freeing a cell does not wipe it: what is lost is at most its first four bytes, which
// become a freeblock header (offset of the next block, size of this one) when the cell starts a
// new block. So every freed cell starts either whole (payload size, rowid, record header) or
// behind such a header, and the search tries both at every byte of the free areas. A record is
// believed only when its header is consistent (its size equals the bytes its serial types take),
// every serial type suits its column's declared type, its texts decode cleanly and all its
// values lie inside the area searched, and no later cell (whole, or behind its block header)
// starts inside its values: a block reused from its end and freed again holds such a cell over
// the tail of the record freed first.
// Neighbours freed one after another (one statement deleting a run of rows) merge into one
// block: each new head gets a header with the merged size, and the header behind it keeps an
// older merged size, so a block's size is not its head cell's own. Where the four bytes took a
// record's first serial type too (short rows, rowids below 128), that record ends where the
// next piece begins: another block header whose own reading holds, a whole cell, or the block's
// end; and that end tells the first value's size. Such readings are settled from the area's end
// backwards; one that leaves its first value open (NULL, 0 or 1?) is not shown but still marks a
// piece, and two readings of the same bytes show nothing. Every read stays inside the page's
// usable bytes.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"
#include "reader/RecordDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

namespace {

inline quint32 Get16(const quint8* p)
{
    return (quint32(p[0]) << 8) | p[1];
}

// Bytes that serial type t takes in a record; -1 for a type no record holds.
qint64 ValueSize(qint64 t)
{
    static const qint64 kFixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    if (t < 0)
        return -1;
    if (t < 12)
        return kFixed[t];
    return (t - 12) / 2;
}

int VarintLength(quint64 v)
{
    int n = 1;
    while (v > 0x7F && n < 9) {
        v >>= 7;
        ++n;
    }
    return n;
}

// A declared type judged by the library's affinity rules; a BLOB (or untyped) column takes any value.
using Affinity = ColumnAffinity;

// UTF-8 that a program would have written: well formed, no zero and no control character
// other than tab, line feed and carriage return.
bool CleanUtf8(const quint8* p, qint64 n)
{
    qint64 i = 0;
    while (i < n) {
        const quint8 b = p[i];
        if (b < 0x80) {
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
                return false;
            ++i;
            continue;
        }
        int extra = 0;
        quint32 cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const quint8 c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

bool CleanUtf16(const quint8* p, qint64 n, bool bigEndian)
{
    if (n % 2 != 0)
        return false;
    for (qint64 i = 0; i < n; i += 2) {
        const char16_t u = bigEndian ? char16_t((p[i] << 8) | p[i + 1]) : char16_t(p[i] | (p[i + 1] << 8));
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= n)
                return false;
            const char16_t low = bigEndian ? char16_t((p[i + 2] << 8) | p[i + 3]) : char16_t(p[i + 2] | (p[i + 3] << 8));
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

bool IsNan(const quint8* p)
{
    const bool allExponent = (p[0] & 0x7F) == 0x7F && (p[1] & 0xF0) == 0xF0;
    const bool fraction = (p[1] & 0x0F) || p[2] || p[3] || p[4] || p[5] || p[6] || p[7];
    return allExponent && fraction;
}

} // namespace

// The search over the free areas of one leaf page.
class DeletedRowSearch {
public:
    DeletedRowSearch(CorvanaSQLiteParser& engine, const quint8* page, quint8 pageType)
        : m_engine(engine)
        , m_page(page)
        , m_usable(engine.UsableSize())
        , m_hasRowid(pageType == 13)
    {
        m_columnCount = int(engine.m_lstColumnInfo.size());
        const std::vector<CorvanaSQLiteParser::DeletedSearchColumn>& columns = engine.DeletedSearchColumns();
        for (const auto& c : columns)
            m_record.push_back(Column {Affinity(c.affinity), c.mayBeNull, c.rowidAlias && m_hasRowid, c.column});
        m_maxLocal = m_hasRowid ? m_usable - 35 : (m_usable - 12) * 64 / 255 - 23;
        m_aliasBehindFirst = std::any_of(m_record.begin() + (m_record.empty() ? 0 : 1), m_record.end(),
                                         [](const Column& c) { return c.rowidAlias; });
        m_types.resize(m_record.size());
    }

    bool Usable() const { return !m_record.empty(); }

    // Every record found in [begin, end), in page order. A freeblock of the chain is searched
    // with its own header at begin (blockHeader): its next offset is not judged there.
    void Search(qint64 begin, qint64 end, CorvanaSQLiteParser::DeletedRows& rows, bool blockHeader = false)
    {
        m_blockHeader = blockHeader ? begin : -1;
        if (begin < 0 || end > m_usable || end <= begin)
            return;
        m_candidates.clear();
        m_pool.clear();
        for (qint64 p = begin; p < end;) {
            // Zeros, the free space of a page that never held more, start nothing: a cell starts
            // with a payload size of at least 2, a block header with a size of at least 4.
            while (p + 3 < end && m_page[p] == 0 && m_page[p + 2] == 0 && m_page[p + 3] == 0)
                ++p;
            const size_t before = m_candidates.size();
            WholeCellAt(p, end);
            BehindBlockHeaderAt(p, end);
            // A whole cell or an exact fit is taken as it stands: the search goes on behind it,
            // once the pieces that may have been written over its tail are looked for.
            qint64 next = p + 1;
            for (size_t i = before; i < m_candidates.size(); ++i) {
                const Candidate c = m_candidates[i];
                if (c.tier <= 1 && c.end > next) {
                    next = std::max(next, CellsOverTail(c.body, c.end, end));
                    next = std::max(next, c.end);
                }
            }
            p = next;
        }
        Settle(end);
        // A record whose values run over the start of a whole cell or an exact fit lost its tail
        // to that later cell: the block was reused from its end and freed again.
        std::vector<qint64> exactStarts;
        for (const Candidate& c : m_candidates)
            if (c.tier <= 1)
                exactStarts.push_back(c.start);
        std::sort(exactStarts.begin(), exactStarts.end());
        m_candidates.erase(std::remove_if(m_candidates.begin(), m_candidates.end(),
                                          [&](const Candidate& c) {
                                              const auto b = std::lower_bound(exactStarts.begin(), exactStarts.end(), c.body);
                                              return b != exactStarts.end() && *b < c.end;
                                          }),
                           m_candidates.end());
        // Where candidates overlap, the better kind wins, then the earlier one.
        std::stable_sort(m_candidates.begin(), m_candidates.end(), [&](const Candidate& a, const Candidate& b) {
            return a.tier != b.tier ? a.tier < b.tier : a.start < b.start;
        });
        std::map<qint64, const Candidate*> chosen; // by start; they never overlap
        for (const Candidate& c : m_candidates) {
            const auto after = chosen.lower_bound(c.start);
            if (after != chosen.end() && after->first < c.end)
                continue;
            if (after != chosen.begin() && std::prev(after)->second->end > c.start)
                continue;
            chosen.emplace(c.start, &c);
        }
        for (const auto& [start, c] : chosen)
            if (c->shown)
                rows.push_back(Row(*c));
    }

private:
    struct Column {
        Affinity affinity;
        bool mayBeNull;
        bool rowidAlias; // an INTEGER PRIMARY KEY: always stored as NULL
        int column;      // where its value shows
    };
    struct Candidate {
        qint64 start = 0; // the piece of the page the record claims
        qint64 end = 0;
        // 0 a whole cell, 1 an exact fit behind a block header, 2 a fit inside a merged block,
        // 3 a record whose first serial type was lost (told by where the next piece begins)
        int tier = 0;
        size_t types = 0; // its serial types in m_pool
        qint64 body = 0;  // page offset of its first value
        bool rowidKnown = false;
        qint64 rowid = 0;
        int rank = 0; // tier 2: values stored as their columns would not store them
        bool shown = true; // false: a piece whose values are not told
        // Tier 3 only: the end of the block its header names, the bytes of the serial types that
        // survived, and whether the last byte of a two-byte first serial type survived before them.
        qint64 blockEnd = 0;
        qint64 typeBytes = 0;
        bool kept = false;
        int lostTypes = 1;
    };

    bool Accepts(const Column& column, qint64 t) const
    {
        if (column.rowidAlias)
            return t == 0;
        if (t == 0)
            return column.mayBeNull;
        if (t == 10 || t == 11 || t < 0)
            return false;
        const bool number = t <= 9;
        const bool text = t >= 13 && (t % 2) == 1;
        switch (column.affinity) {
        case Affinity::Integer:
        case Affinity::Real:
            return number;
        case Affinity::Text:
            return text;
        case Affinity::Numeric:
            return number || text;
        case Affinity::Blob:
            return true;
        }
        return false;
    }

    bool CleanText(qint64 at, qint64 length) const
    {
        const quint32 encoding = m_engine.m_nTextEncoding;
        if (encoding == TEXTENC_UTF16LE || encoding == TEXTENC_UTF16BE)
            return CleanUtf16(m_page + at, length, encoding == TEXTENC_UTF16BE);
        return CleanUtf8(m_page + at, length);
    }

    // Reads the serial types of every record column from at, never reaching limit; false when
    // they do not fit or a type does not suit its column. after is the end of the last one.
    bool ReadTypes(qint64 at, qint64 limit, size_t first, qint64& after)
    {
        for (size_t i = first; i < m_record.size(); ++i) {
            qint64 t = 0;
            const int n = CorvanaSQLiteParser::ReadVarint(m_page + at, m_page + limit, t);
            if (n == 0 || !Accepts(m_record[i], t))
                return false;
            m_types[i] = t;
            at += n;
        }
        after = at;
        return true;
    }

    qint64 BodySize(size_t first) const
    {
        qint64 total = 0;
        for (size_t i = first; i < m_types.size(); ++i)
            total += ValueSize(m_types[i]);
        return total;
    }

    // The values of m_types from body on: all inside limit, texts clean. Returns their end, or -1.
    qint64 CheckValues(qint64 body, qint64 limit) const
    {
        qint64 at = body;
        for (qint64 t : m_types) {
            const qint64 size = ValueSize(t);
            if (size < 0 || size > limit - at)
                return -1;
            if (t >= 13 && (t % 2) == 1 && !CleanText(at, size))
                return -1;
            if (t == 7 && IsNan(m_page + at))
                return -1; // the library stores a NaN as NULL
            at += size;
        }
        return at;
    }

    // The cell's varints took `lost` bytes before the record: is that possible for a payload of P bytes?
    bool CellVarintsFit(qint64 lost, qint64 payload) const
    {
        const int p = VarintLength(quint64(payload));
        return m_hasRowid ? (lost >= p + 1 && lost - p <= 9) : lost == p;
    }

    bool Add(qint64 start, qint64 end, int tier, qint64 body, bool rowidKnown = false, qint64 rowid = 0)
    {
        // A record with no value bytes at all (only NULL, 0 and 1) is too little to go by: a run
        // of equal bytes reads as one. Inside a merged block it still marks a piece.
        if (end == body && tier < 2)
            return false;
        Candidate c;
        c.shown = end != body;
        c.start = start;
        c.end = end;
        c.tier = tier;
        c.types = m_pool.size();
        m_pool.insert(m_pool.end(), m_types.begin(), m_types.end());
        c.body = body;
        c.rowidKnown = rowidKnown;
        c.rowid = rowid;
        m_candidates.push_back(c);
        return true;
    }

    // A record header (its size varint first) at q: fills m_types, gives the header size.
    bool HeaderAt(qint64 q, qint64 limit, qint64& headerSize)
    {
        qint64 h = 0;
        const int hl = CorvanaSQLiteParser::ReadVarint(m_page + q, m_page + limit, h);
        const qint64 columns = qint64(m_record.size());
        if (hl == 0 || h < hl + columns || h > hl + 9 * columns || h > limit - q)
            return false;
        qint64 after = 0;
        if (!ReadTypes(q + hl, q + h, 0, after) || after != q + h)
            return false;
        headerSize = h;
        return true;
    }

    // A block is reused from its end: a cell written later over the values [from, to) of one
    // freed before ends where the area ends. Looks for such whole cells and block headers and
    // gives the furthest end of those taken as they stand (or from).
    qint64 CellsOverTail(qint64 from, qint64 to, qint64 end)
    {
        qint64 reached = from;
        for (qint64 q = from; q < to && q + 4 < end; ++q) {
            bool may = q + Get16(m_page + q + 2) == end;
            if (!may) {
                // The payload size in one or two bytes, the rowid in one to nine.
                const quint8 b0 = m_page[q];
                const quint8 b1 = m_page[q + 1];
                const qint64 payload = b0 < 0x80 ? b0 : (b1 < 0x80 ? (qint64(b0 & 0x7F) << 7) | b1 : -1);
                const qint64 rowid = end - q - (b0 < 0x80 ? 1 : 2) - payload;
                may = payload >= 0 && (m_hasRowid ? rowid >= 1 && rowid <= 9 : rowid == 0);
            }
            if (!may)
                continue;
            const size_t before = m_candidates.size();
            WholeCellAt(q, end);
            BehindBlockHeaderAt(q, end);
            for (size_t i = before; i < m_candidates.size(); ++i)
                if (m_candidates[i].tier <= 1)
                    reached = std::max(reached, m_candidates[i].end);
        }
        return reached;
    }

    // A cell freed whole: payload size, rowid (table leaves), then the record.
    void WholeCellAt(qint64 p, qint64 end)
    {
        qint64 payload = 0;
        const int n1 = CorvanaSQLiteParser::ReadVarint(m_page + p, m_page + end, payload);
        if (n1 == 0 || payload < 2 || payload > m_maxLocal)
            return;
        qint64 q = p + n1;
        qint64 rowid = 0;
        if (m_hasRowid) {
            const int n2 = CorvanaSQLiteParser::ReadVarint(m_page + q, m_page + end, rowid);
            if (n2 == 0)
                return;
            q += n2;
        }
        if (payload > end - q)
            return;
        qint64 header = 0;
        if (!HeaderAt(q, q + payload, header))
            return;
        if (CheckValues(q + header, q + payload) != q + payload)
            return;
        Add(p, q + payload, 0, q + header, m_hasRowid, rowid);
    }

    // A cell that lost its first four bytes to a freeblock header at p.
    void BehindBlockHeaderAt(qint64 p, qint64 end)
    {
        const qint64 body = p + 4;
        if (body >= end)
            return;
        const qint64 next = Get16(m_page + p);
        const qint64 size = Get16(m_page + p + 2);
        const bool nextFits = next == 0 || (next >= p + size && next < m_usable) || p == m_blockHeader;
        if (size < 4 + qint64(m_record.size()) || p + size > m_usable || !nextFits)
            return;
        const qint64 blockEnd = std::min(p + size, end);
        // Every alignment is tried. An exact fit is taken alone: the reading whose values are
        // stored as their columns would store them, then the earlier alignment. Without one,
        // the fits are kept for Settle, which believes the one that ends at a next piece.
        const size_t fits = m_candidates.size();
        int bestRank = INT_MAX;
        qint64 bestValues = 0, bestEnd = 0;
        std::vector<qint64>& bestTypes = m_bestTypes;
        auto offer = [&](qint64 valuesAt, qint64 lost, qint64 payload) {
            const qint64 valuesEnd = CheckValues(valuesAt, blockEnd);
            if (valuesEnd < 0 || !CellVarintsFit(lost, payload))
                return;
            const int rank = Surprise();
            if (valuesEnd == p + size && rank < bestRank) {
                bestRank = rank;
                bestValues = valuesAt;
                bestEnd = valuesEnd;
                bestTypes = m_types;
            } else if (valuesEnd != p + size && bestRank == INT_MAX && Add(p, valuesEnd, 2, valuesAt)) {
                m_candidates.back().rank = rank;
            }
        };
        // The body starts at the record header: the four bytes held the cell's two varints.
        qint64 header = 0;
        if (HeaderAt(body, blockEnd, header))
            offer(body + header, 4, header + BodySize(0));
        // ... at the first serial type: they held the varints and the header size.
        qint64 after = 0;
        if (ReadTypes(body, blockEnd, 0, after)) {
            const qint64 typesLength = after - body;
            const qint64 hl = VarintLength(quint64(typesLength + 1));
            if (hl < 4)
                offer(after, 4 - hl, hl + typesLength + BodySize(0));
        }
        // ... inside the rowid: a long rowid kept its last bytes.
        for (qint64 s = 1; s <= 8 && body + s < blockEnd; ++s) {
            if (m_page[body + s - 1] & 0x80)
                continue;
            if (HeaderAt(body + s, blockEnd, header))
                offer(body + s + header, 4 + s, header + BodySize(0));
        }
        if (bestRank != INT_MAX) {
            m_candidates.resize(fits);
            m_types.swap(bestTypes);
            Add(p, bestEnd, 1, bestValues);
            return;
        }
        // ... at the second serial type: the first one is lost. Its record ends at a next piece
        // inside the block the header names, so that block must lie inside the area.
        if (p + size <= end)
            FirstTypeLost(p, blockEnd);
    }

    // Values stored in a way their column would not store them: a REAL in an INTEGER column
    // (the library keeps it only when it has a fraction) and a BLOB where any type may go.
    int Surprise() const
    {
        int count = 0;
        for (size_t i = 0; i < m_types.size(); ++i) {
            const qint64 t = m_types[i];
            if ((t == 7 && m_record[i].affinity == Affinity::Integer)
                || (t >= 12 && t % 2 == 0 && m_record[i].affinity == Affinity::Blob))
                ++count;
        }
        return count;
    }

    // A cell whose first serial type went with the four bytes at p, as the head of a merged
    // block or behind a stale header inside one: the block's size says nothing about the cell,
    // so the record waits for Settle to learn where it ends. An index cell whose payload size
    // took one byte lost its first two serial types.
    void FirstTypeLost(qint64 p, qint64 blockEnd)
    {
        const qint64 body = p + 4;
        const int variants = !m_hasRowid && m_record.size() >= 2 ? 3 : 2;
        for (int v = 0; v < variants; ++v) {
            const int kept = v == 1 ? 1 : 0; // the last byte of a two-byte first type may survive
            const size_t lostTypes = v == 2 ? 2 : 1;
            if (kept && (m_page[body] & 0x80))
                continue;
            qint64 after = 0;
            if (!ReadTypes(body + kept, blockEnd, lostTypes, after) || after + BodySize(lostTypes) > blockEnd)
                continue;
            std::fill(m_types.begin(), m_types.begin() + qsizetype(lostTypes), -1);
            Candidate c;
            c.start = p;
            c.end = -1;
            c.tier = 3;
            c.types = m_pool.size();
            m_pool.insert(m_pool.end(), m_types.begin(), m_types.end());
            c.body = after;
            c.blockEnd = blockEnd;
            c.typeBytes = after - body - kept;
            c.kept = kept != 0;
            c.lostTypes = int(lostTypes);
            m_candidates.push_back(c);
        }
    }

    // The pieces a record may end at: the area's end, every whole cell and exact fit, and every
    // record behind a block header once its reading holds. So those records are settled from the
    // area's end backwards, the readings behind one header together.
    void Settle(qint64 end)
    {
        m_starts.assign(1, end);
        m_pieces.assign(1, end);
        m_order.clear();
        m_lostFirst.clear();
        for (size_t i = 0; i < m_candidates.size(); ++i) {
            const Candidate& c = m_candidates[i];
            if (c.tier <= 2)
                m_starts.push_back(c.start);
            if (c.tier <= 1)
                m_pieces.push_back(c.start);
            else
                m_order.push_back(i);
        }
        std::sort(m_starts.begin(), m_starts.end());
        std::sort(m_pieces.begin(), m_pieces.end());
        std::stable_sort(m_order.begin(), m_order.end(), [&](size_t a, size_t b) {
            const Candidate& x = m_candidates[a];
            const Candidate& y = m_candidates[b];
            return x.start != y.start ? x.start > y.start : x.tier != y.tier ? x.tier < y.tier : x.rank < y.rank;
        });
        for (size_t k = 0; k < m_order.size();) {
            // Those that kept all their serial types first: the best of them that ends at a
            // piece wins, and only when none does is a lost first serial type looked for.
            size_t held = 0, last = k;
            bool whole = false;
            const qint64 start = m_candidates[m_order[k]].start;
            for (; last < m_order.size() && m_candidates[m_order[last]].start == start; ++last) {
                Candidate& c = m_candidates[m_order[last]];
                const bool holds = !whole && (c.tier == 2 ? FitHolds(c) : SettleFirstType(c));
                whole = whole || (holds && c.tier == 2);
                if (holds)
                    ++held;
                else
                    c.end = -1;
            }
            if (held > 1) {
                // Two readings of the same bytes: a piece, but no row.
                for (size_t i = k; i < last; ++i)
                    m_candidates[m_order[i]].shown = false;
            }
            if (held >= 1) {
                m_pieces.insert(std::upper_bound(m_pieces.begin(), m_pieces.end(), start), start);
                if (!whole)
                    m_lostFirst.insert(std::upper_bound(m_lostFirst.begin(), m_lostFirst.end(), start), start);
            }
            k = last;
        }
        m_candidates.erase(std::remove_if(m_candidates.begin(), m_candidates.end(),
                                          [](const Candidate& c) { return c.end < 0; }),
                           m_candidates.end());
    }

    // A fit inside a merged block ends at a piece, or where another record begins. One whose
    // values are stored as their columns would not store them does not hold over records whose
    // first serial type was lost but whose readings hold.
    bool FitHolds(const Candidate& c) const
    {
        if (!std::binary_search(m_starts.begin(), m_starts.end(), c.end)
            && !std::binary_search(m_pieces.begin(), m_pieces.end(), c.end))
            return false;
        return c.rank == 0
            || std::upper_bound(m_lostFirst.begin(), m_lostFirst.end(), c.start)
            == std::lower_bound(m_lostFirst.begin(), m_lostFirst.end(), c.end);
    }

    // The first piece that begins behind start.
    qint64 NextPiece(qint64 start) const
    {
        const auto piece = std::upper_bound(m_pieces.begin(), m_pieces.end(), start);
        return piece == m_pieces.end() ? LLONG_MAX : *piece;
    }

    // A record whose first serial type was lost ends at the first piece behind its start. Its
    // reading holds when the other values lie before that piece and the first value's size
    // suits its column; it is shown only when that size tells the first value and the other
    // values have bytes of their own (or hold the rowid column's NULL): a first value alone,
    // as long as the next piece makes it, is a guess. Either way it is a piece.
    bool SettleFirstType(Candidate& c)
    {
        std::copy(m_pool.begin() + qsizetype(c.types), m_pool.begin() + qsizetype(c.types + m_types.size()),
                  m_types.begin());
        // The end its header names was a block's end when the header was written, so a next
        // piece begins there.
        if (!std::binary_search(m_pieces.begin(), m_pieces.end(), c.blockEnd))
            return false;
        const qint64 rest = c.body + BodySize(size_t(c.lostTypes));
        const qint64 end = NextPiece(c.start);
        if (end < rest)
            return false;
        if (c.lostTypes == 2)
            return SettleTwoTypesLost(c, end, rest);
        qint64 t = -1;
        const Told told = FirstTypeFromSize(end - rest, c.body, t);
        if (told == Told::None)
            return false;
        const int tl = told == Told::One ? VarintLength(quint64(t)) : 1;
        if (c.kept && (tl != 2 || (t & 0x7F) != (m_page[c.start + 4] & 0x7F)))
            return false;
        m_types[0] = told == Told::One ? t : 12 + 2 * (end - rest); // an open value is read as no value
        const qint64 lost = 3 - tl + (c.kept ? 1 : 0); // the cell's varints; the header size took one byte
        const qint64 payload = 1 + tl + c.typeBytes + (end - c.body);
        if (lost < 1 || CheckValues(c.body, end) != end || !CellVarintsFit(lost, payload))
            return false;
        m_pool[c.types] = m_types[0];
        c.end = end;
        c.shown = told == Told::One && (rest > c.body || m_aliasBehindFirst);
        return true;
    }

    // An index cell that lost its first two serial types: the first two values take the bytes
    // up to the other values, in sizes their columns could have; which sizes is left open, so
    // the record is a piece, not a row.
    bool SettleTwoTypesLost(Candidate& c, qint64 end, qint64 rest)
    {
        const qint64 n = end - rest;
        bool split = false; // one of the two is at most 8 bytes long, or either may be any length
        for (qint64 k = 0; k <= std::min<qint64>(n, 8) && !split; ++k)
            split = (SizeFits(m_record[0], k) && SizeFits(m_record[1], n - k))
                || (SizeFits(m_record[0], n - k) && SizeFits(m_record[1], k));
        m_types[0] = 12 + 2 * n; // the two values are read as no value
        m_types[1] = 0;
        const qint64 payload = 3 + c.typeBytes + (end - c.body); // header size and the two lost types: 3 bytes
        if (!split || CheckValues(c.body, end) != end || !CellVarintsFit(1, payload))
            return false;
        c.end = end;
        c.shown = false;
        return true;
    }

    // Whether a value of n bytes could stand in a column.
    static bool SizeFits(const Column& column, qint64 n)
    {
        const bool integer = n == 0 || n == 1 || n == 2 || n == 3 || n == 4 || n == 6 || n == 8;
        switch (column.affinity) {
        case Affinity::Integer:
        case Affinity::Real:
            return integer;
        case Affinity::Text:
        case Affinity::Numeric:
        case Affinity::Blob:
            return true;
        }
        return false;
    }

    // What a first value of n bytes at `at` was, as its column would have stored it: one serial
    // type (t), none, or several (0 bytes: NULL, 0 or 1; a few clean text bytes: a text or an
    // integer), which leaves the value open.
    enum class Told { None, One, Open };
    Told FirstTypeFromSize(qint64 n, qint64 at, qint64& t) const
    {
        const Column& column = m_record[0];
        t = -1;
        if (column.rowidAlias) {
            t = 0;
            return n == 0 ? Told::One : Told::None;
        }
        if (n == 0)
            return column.affinity == Affinity::Text ? (t = 13, Told::One) : Told::Open;
        static const qint64 kIntegerType[] = {-1, 1, 2, 3, 4, -1, 5, -1, 6};
        const bool integerSize = n <= 8 && kIntegerType[n] > 0;
        switch (column.affinity) {
        case Affinity::Integer:
            t = integerSize ? kIntegerType[n] : -1;
            break;
        case Affinity::Real:
            t = n == 8 ? 7 : (integerSize ? kIntegerType[n] : -1);
            break;
        case Affinity::Text:
            t = 13 + 2 * n;
            break;
        case Affinity::Numeric:
        case Affinity::Blob:
            if (n == 8 || (integerSize && CleanText(at, n)))
                return Told::Open;
            if (integerSize)
                t = kIntegerType[n];
            else if (CleanText(at, n))
                t = 13 + 2 * n;
            else if (column.affinity == Affinity::Blob)
                t = 12 + 2 * n;
            break;
        }
        return t >= 0 ? Told::One : Told::None;
    }

    CorvanaSQLiteParser::DeletedRow Row(const Candidate& c)
    {
        m_columnOf.clear();
        for (const Column& column : m_record)
            m_columnOf.push_back(column.rowidAlias ? -1 - column.column : column.column);
        const QString rowid = c.rowidKnown ? QString::number(c.rowid) : QStringLiteral("NULL");
        return m_engine.GetDeletedRowData(m_pool.data() + c.types, m_columnOf, m_page + c.body, c.end - c.body,
                                          m_columnCount, rowid);
    }

    CorvanaSQLiteParser& m_engine;
    const quint8* m_page;
    qint64 m_usable;
    bool m_hasRowid;
    int m_columnCount = 0;
    qint64 m_maxLocal = 0;
    bool m_aliasBehindFirst = false; // the rowid column is not the record's first
    std::vector<Column> m_record;
    std::vector<qint64> m_types;
    std::vector<qint64> m_bestTypes;
    std::vector<qint64> m_pool;
    std::vector<int> m_columnOf;
    std::vector<qint64> m_starts;
    std::vector<qint64> m_pieces;
    std::vector<qint64> m_lostFirst; // the pieces that are records whose first serial type was lost
    std::vector<size_t> m_order;
    qint64 m_blockHeader = -1;
    std::vector<Candidate> m_candidates;
};

const std::vector<CorvanaSQLiteParser::DeletedSearchColumn>& CorvanaSQLiteParser::DeletedSearchColumns()
{
    // What the search needs of the columns is worked out once per table, not once per page; the
    // check that the columns are still the same allocates nothing.
    const qsizetype n = qsizetype(m_lstColumnInfo.size());
    bool same = m_deletedColumnsKey.size() == 3 * n && m_deletedWithoutRowid == m_bWithoutRowid
        && m_deletedRecordColumns == m_vecRecordColumns;
    for (qsizetype i = 0; same && i < n; ++i) {
        const SQLiteColumnInfo& info = *m_lstColumnInfo[size_t(i)];
        same = m_deletedColumnsKey[3 * i] == info.m_strType && m_deletedColumnsKey[3 * i + 1] == info.m_strNotNull
            && m_deletedColumnsKey[3 * i + 2] == info.m_strPrimaryKey;
    }
    if (same)
        return m_deletedColumns;
    m_deletedColumnsKey.clear();
    for (const auto& info : m_lstColumnInfo)
        m_deletedColumnsKey << info->m_strType << info->m_strNotNull << info->m_strPrimaryKey;
    m_deletedWithoutRowid = m_bWithoutRowid;
    m_deletedRecordColumns = m_vecRecordColumns;
    m_deletedColumns.clear();
    const int rowidColumn = RowidColumn();
    for (int c : RecordColumns()) {
        const SQLiteColumnInfo& info = *m_lstColumnInfo[size_t(c)];
        m_deletedColumns.push_back(DeletedSearchColumn {int(AffinityOfDeclaredType(info.m_strType)),
                                                        info.m_strNotNull != QLatin1String("1"), c == rowidColumn, c});
    }
    return m_deletedColumns;
}

CorvanaSQLiteParser::DeletedRow CorvanaSQLiteParser::GetDeletedRowData(const qint64* pSerialTypes,
                                                                       const std::vector<int>& columnOf,
                                                                       const quint8* pValues, qint64 nBytesLeft,
                                                                       qint32 nColumns, const QString& rowid)
{
    DeletedRow row;
    platform::Guarded("CorvanaSQLiteParser::GetDeletedRowData", __LINE__, [&] {
        row.values = ItemList(size_t(std::max(nColumns, 0)));
        const quint8* pos = pValues;
        qint64 left = nBytesLeft;
        for (size_t i = 0; i < columnOf.size(); ++i) {
            const int encoded = columnOf[i];
            const int column = encoded < 0 ? -1 - encoded : encoded;
            if (column >= nColumns)
                return;
            ITEM& value = row.values[size_t(column)];
            if (encoded < 0) {
                // The rowid column's record value is NULL; the cell's rowid stands in when it survived.
                row.substitutedColumn = column;
                value.strText = rowid;
                bool known = false;
                value.nInteger = rowid.toLongLong(&known);
                value.eType = known ? StoredType::Integer : StoredType::Null;
                continue;
            }
            DecodeDeletedValue(pSerialTypes[i], pos, left, value);
        }
    });
    return row;
}

void CorvanaSQLiteParser::DecodeDeletedValue(qint64 t, const quint8*& pos, qint64& left, ITEM& value)
{
    value = ITEM();
    const qint64 n = ValueSize(t);
    if (n < 0 || n > left)
        return;
    if (t >= 1 && t <= 6) {
        qint64 v = qint8(pos[0]);
        for (qint64 i = 1; i < n; ++i)
            v = qint64(quint64(v) << 8) | pos[i];
        value.eType = StoredType::Integer;
        value.nInteger = v;
        value.strText = QString::number(v);
    } else if (t == 7) {
        quint64 bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | pos[i];
        value.eType = StoredType::Real;
        std::memcpy(&value.dReal, &bits, sizeof value.dReal);
        value.strText = FormatFixedDouble(value.dReal, 3);
    } else if (t == 8 || t == 9) {
        value.eType = StoredType::Integer;
        value.nInteger = t - 8;
        value.strText = QString::number(t - 8);
    } else if (t >= 13 && (t % 2) == 1) {
        value.eType = StoredType::Text;
        if (n > 0)
            value.strText = DecodeDeletedText(pos, n);
    } else if (t >= 12) {
        value.eType = StoredType::Blob;
    }
    // NULL and BLOB values show empty, in their own column.
    pos += n;
    left -= n;
}

QString CorvanaSQLiteParser::DecodeDeletedText(const quint8* bytes, qint64 length) const
{
    if (m_nTextEncoding == TEXTENC_UTF16LE || m_nTextEncoding == TEXTENC_UTF16BE)
        return DecodeUtf16Text(bytes, length, m_nTextEncoding == TEXTENC_UTF16BE);
    const void* zero = std::memchr(bytes, 0, size_t(length));
    const qsizetype n = zero ? static_cast<const quint8*>(zero) - bytes : qsizetype(length);
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes), n);
}

CorvanaSQLiteParser::DeletedRows CorvanaSQLiteParser::GetDeletedItems(const quint8* pPage, qint32 nHeaderOffset)
{
    DeletedRows rows;
    platform::Guarded("CorvanaSQLiteParser::GetDeletedItems", __LINE__, [&] {
        const quint8 type = pPage[nHeaderOffset];
        if (type != 13 && type != 10)
            return;
        DeletedRowSearch search(*this, pPage, type);
        if (!search.Usable())
            return;
        // Each freeblock is searched whole: its first cell behind the block's own header, and
        // the cells merged into it after that one.
        qint64 off = Get16(pPage + nHeaderOffset + 1);
        while (off != 0) {
            if (off + 4 > UsableSize())
                return;
            const qint64 size = Get16(pPage + off + 2);
            if (off + size > UsableSize())
                return;
            if (size > 4)
                search.Search(off, off + size, rows, true);
            const qint64 next = Get16(pPage + off);
            if (next != 0 && next <= off)
                return; // a chain that does not move forward ends here
            off = next;
        }
    });
    return rows;
}

CorvanaSQLiteParser::DeletedRows CorvanaSQLiteParser::ForLeafNodes(const quint8* pPage, qint32 nHeaderOffset)
{
    DeletedRows rows;
    platform::Guarded("CorvanaSQLiteParser::ForLeafNodes", __LINE__,
                      [&] { rows = GetDeletedItems(pPage, nHeaderOffset); });
    return rows;
}

CorvanaSQLiteParser::DeletedRows CorvanaSQLiteParser::ScanFreeSpace(const quint8* pPage, qint32 nHeaderOffset)
{
    DeletedRows rows;
    const quint8 type = pPage[nHeaderOffset];
    if (type != 13 && type != 10)
        return rows;
    DeletedRowSearch search(*this, pPage, type);
    if (!search.Usable())
        return rows;
    const qint64 start = nHeaderOffset + 8 + 2 * qint64(Get16(pPage + nHeaderOffset + 3));
    qint64 end = Get16(pPage + nHeaderOffset + 5);
    if (end == 0)
        end = 65536; // the file format's way of writing 65536
    search.Search(start, std::min(end, UsableSize()), rows);
    return rows;
}

void CorvanaSQLiteParser::DeliverDeletedRow(const DeletedRow& row, const QString& strTableName,
                                            IRecordPane* pDataDlg)
{
    // A row without a value of its own (only empties, and the rowid column's stand-in) is not delivered.
    bool any = false;
    for (size_t k = 0; k < row.values.size() && !any; ++k)
        any = int(k) != row.substitutedColumn && !row.values[k].strText.isEmpty();
    if (!any)
        return;
    if (m_bExporting && m_bExportDeleted && m_nExportType != EXPORT_SQLITE) {
        // The values go as they are, each its own field; line breaks are left out of the files.
        ItemList values = row.values;
        for (ITEM& value : values) {
            value.strText.remove(QLatin1Char('\r'));
            value.strText.remove(QLatin1Char('\n'));
        }
        try {
            InsertRowInTable(&values, nullptr, QString(), QString(), strTableName, true);
        } catch (...) {
            // a failure of one exported deleted row does not stop the others
        }
    }
    if (pDataDlg && !m_bExporting)
        for (size_t k = 0; k < row.values.size(); ++k)
            pDataDlg->AddCell(int(k), row.values[k].strText, 2);
}

void CorvanaSQLiteParser::DeliverDeletedRows(const quint8* pPage, qint32 nHeaderOffset, const QString& strTableName,
                                             IRecordPane* pDataDlg)
{
    // An export that takes no deleted rows (the SQLite target, or deleted records not chosen)
    // has no use for the search.
    if (!m_bScanDeletedRows || (m_bExporting && (!m_bExportDeleted || m_nExportType == EXPORT_SQLITE)))
        return;
    for (const DeletedRow& row : ScanFreeSpace(pPage, nHeaderOffset))
        DeliverDeletedRow(row, strTableName, pDataDlg);
    for (const DeletedRow& row : ForLeafNodes(pPage, nHeaderOffset))
        DeliverDeletedRow(row, strTableName, pDataDlg);
}
