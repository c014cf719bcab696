// Deleted rows: records that still stand in the unallocated space and the freeblocks of leaf
// pages. Freeing a cell does not wipe it: what is lost is at most its first four bytes, which
// become a block header when the cell starts a new block.
//
// Words used here:
//   block         a freeblock: free bytes that open with a 4-byte header, the offset of the next
//                 block (2 bytes) and the size of this one (2 bytes).
//   stale header  the header of a cell that once started a block and was then merged into a
//                 bigger one: it stays in place, its size the block's size back then.
//   run           neighbours freed one after another (one statement deleting a run of rows):
//                 they merge into one block, and each new head's header takes the merged size,
//                 so a block's size is not its head cell's own.
//   piece         what one freed cell left: a whole cell, or a cell behind a block header.
//                 A record ends where a next piece begins, or at the area's end.
//
// A freed cell inside a merged block. A cell of a short row with a rowid below 128 loses its
// payload size, rowid, header size and first serial type to the header (offsets in the cell):
//
//               0         1       2       3    4
//   as written  | payload | rowid | hsize | t1 | t2 .. tn | v1 .. vn |
//   when freed  | next            | size       | t2 .. tn | v1 .. vn |
//
// Three neighbours freed by one statement, the middle one first, then its neighbours:
//
//   | header | cell 1 ... | stale header | cell 2 ... | cell 3, whole ......... |
//   |<------------------------ the block's size, after the last merge -------->|
//                         |<------- the size when cell 2 headed the block ---->|
//
// Which of the cell's bytes the four took depends on the lengths of its payload-size and rowid
// varints: the body may start inside the rowid, at the header size, at the first or (short
// rows, rowids below 128) the second serial type. Every alignment is tried. A record is
// believed only when its header is consistent (its size equals the bytes its serial types
// take), every serial type suits its column, its texts decode cleanly and all its values lie
// inside the area searched, and no later piece starts inside its values: a block reused from
// its end and freed again holds such a cell over the tail of the record freed first. A record
// that lost its first serial type ends where the next piece begins, and that end tells the
// first value's size; such records are settled from the area's end backwards. One that leaves
// its first value open (NULL, 0 or 1?) is not shown but still marks a piece, and two readings
// of the same bytes show nothing. Every read stays inside the page's usable bytes.
//
// The search is a few steps over the input: collect candidates at every byte of the area,
// settle those that wait for their end, choose among overlapping ones.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"
#include "reader/PageFormat.h"
#include "reader/RecordDecoder.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using btree::Get16;
using btree::ReadVarint;
using btree::SerialTypeSize;
using btree::VarintLength;

namespace {

using Affinity = ColumnAffinity;
using Types = std::vector<qint64>;

// UTF-8 that a program would have written: well formed, no zero and no control character
// other than tab, line feed and carriage return.
bool CleanUtf8(const quint8* p, qint64 n)
{
    qint64 i = 0;
    while (i < n) {
        // Eight bytes of printable ASCII at a time: no top bit set, none below 0x20.
        constexpr quint64 kOnes = 0x0101010101010101ULL;
        constexpr quint64 kTops = 0x8080808080808080ULL;
        quint64 word = 0;
        if (i + 8 <= n) {
            std::memcpy(&word, p + i, sizeof word);
            if (((word | (word - 0x20 * kOnes)) & kTops) == 0) {
                i += 8;
                continue;
            }
        }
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

bool IsText(qint64 t)
{
    return t >= 13 && (t % 2) == 1;
}

// How a candidate was found; where candidates overlap, the lower kind wins.
enum class Tier {
    WholeCell,     // payload size, rowid and record all there
    ExactFit,      // behind a block header, ending exactly where the block ends
    MergedFit,     // behind a block header, ending inside a merged block
    FirstTypeLost, // behind a block header that took its first serial type: its end waits for Settle
};

// Whole cells and exact fits are taken as they stand; the others wait for where pieces begin.
bool TakenAsItStands(Tier tier)
{
    return tier == Tier::WholeCell || tier == Tier::ExactFit;
}

struct Candidate {
    qint64 start = 0; // the piece of the page the record claims
    qint64 end = 0;
    Tier tier = Tier::WholeCell;
    Types types;
    qint64 body = 0; // page offset of its first value
    std::optional<qint64> rowid;
    int rank = 0;      // a merged fit: values stored as their columns would not store them
    bool shown = true; // false: a piece whose values are not told
    // A lost first serial type only: the end of the block its header names, the bytes of the
    // serial types that survived, whether the last byte of a two-byte first serial type
    // survived before them, and how many serial types were lost (two for a short index cell).
    qint64 blockEnd = 0;
    qint64 typeBytes = 0;
    bool kept = false;
    size_t lostCount = 1;
};

// The input and what follows from it for one area.
struct Scope {
    const quint8* page;
    qint64 usable;
    bool hasRowid;
    quint32 encoding;
    std::span<const DeletedSearchColumn> columns;
    qint64 maxLocal;
    bool aliasBehindFirst; // the rowid column is not the record's first
    qint64 blockHeader;    // the area's own block header, or -1

    size_t Count() const { return columns.size(); }
    // The rowid column is stored as NULL, on table pages.
    bool Alias(size_t i) const { return hasRowid && columns[i].rowidAlias; }
};

Scope ScopeOf(const DeletedSearchInput& in, qint64 blockHeader)
{
    Scope s {in.page, in.usable, in.hasRowid, in.encoding, in.columns, 0, false, blockHeader};
    s.maxLocal = btree::MaxLocal(in.hasRowid ? btree::PageType::LeafTable : btree::PageType::LeafIndex, in.usable);
    for (size_t i = 1; i < s.Count(); ++i)
        s.aliasBehindFirst = s.aliasBehindFirst || s.Alias(i);
    return s;
}

// ---- Reading a record at an offset ----

bool Accepts(const Scope& s, size_t i, qint64 t)
{
    if (s.Alias(i))
        return t == 0;
    if (t == 0)
        return s.columns[i].mayBeNull;
    if (t == 10 || t == 11 || t < 0)
        return false;
    const bool number = t <= 9;
    switch (s.columns[i].affinity) {
    case Affinity::Integer:
    case Affinity::Real:
        return number;
    case Affinity::Text:
        return IsText(t);
    case Affinity::Numeric:
        return number || IsText(t);
    case Affinity::Blob:
        return true;
    }
    return false;
}

bool CleanText(const Scope& s, qint64 at, qint64 length)
{
    if (s.encoding == TEXTENC_UTF16LE || s.encoding == TEXTENC_UTF16BE)
        return CleanUtf16(s.page + at, length, s.encoding == TEXTENC_UTF16BE);
    return CleanUtf8(s.page + at, length);
}

// The serial types of the columns from `first` on, read at `at` without reaching limit, into
// types: the end of the last one, or none when they do not fit or one does not suit its column.
std::optional<qint64> ReadTypes(const Scope& s, qint64 at, qint64 limit, size_t first, Types& types)
{
    for (size_t i = first; i < s.Count(); ++i) {
        qint64 t = 0;
        const int n = ReadVarint(s.page + at, s.page + limit, t);
        if (n == 0 || !Accepts(s, i, t))
            return std::nullopt;
        types[i] = t;
        at += n;
    }
    return at;
}

// A record header (its size varint first) at q, into types: the header's size.
std::optional<qint64> ReadHeader(const Scope& s, qint64 q, qint64 limit, Types& types)
{
    qint64 h = 0;
    const int hl = ReadVarint(s.page + q, s.page + limit, h);
    const qint64 columns = qint64(s.Count());
    if (hl == 0 || h < hl + columns || h > hl + 9 * columns || h > limit - q)
        return std::nullopt;
    const std::optional<qint64> after = ReadTypes(s, q + hl, q + h, 0, types);
    if (!after || *after != q + h)
        return std::nullopt;
    return h;
}

qint64 BodySize(const Types& types, size_t first)
{
    qint64 total = 0;
    for (size_t i = first; i < types.size(); ++i)
        total += SerialTypeSize(types[i]);
    return total;
}

// ---- Checking values ----

// The values of types from body on: all inside limit, texts clean. Their end, or -1.
qint64 CheckValues(const Scope& s, const Types& types, qint64 body, qint64 limit)
{
    qint64 at = body;
    for (qint64 t : types) {
        const qint64 size = SerialTypeSize(t);
        if (size < 0 || size > limit - at)
            return -1;
        if (IsText(t) && !CleanText(s, at, size))
            return -1;
        if (t == 7 && IsNan(s.page + at))
            return -1; // the library stores a NaN as NULL
        at += size;
    }
    return at;
}

// The cell's varints took `lost` bytes before the record: is that possible for a payload of P bytes?
bool CellVarintsFit(const Scope& s, qint64 lost, qint64 payload)
{
    const int p = VarintLength(quint64(payload));
    return s.hasRowid ? (lost >= p + 1 && lost - p <= 9) : lost == p;
}

// Values stored in a way their column would not store them: a REAL in an INTEGER column
// (the library keeps it only when it has a fraction) and a BLOB where any type may go.
int Surprise(const Scope& s, const Types& types)
{
    int count = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        const qint64 t = types[i];
        const Affinity affinity = s.columns[i].affinity;
        if ((t == 7 && affinity == Affinity::Integer) || (t >= 12 && t % 2 == 0 && affinity == Affinity::Blob))
            ++count;
    }
    return count;
}

// ---- Collecting candidates ----

// A record found whole or behind a block header. One with no value bytes at all (only NULL, 0
// and 1) is too little to go by, a run of equal bytes reads as one: none; inside a merged block
// it still marks a piece.
std::optional<Candidate> Found(qint64 start, qint64 end, Tier tier, Types types, qint64 body,
                               std::optional<qint64> rowid = std::nullopt)
{
    if (end == body && TakenAsItStands(tier))
        return std::nullopt;
    Candidate c;
    c.start = start;
    c.end = end;
    c.tier = tier;
    c.types = std::move(types);
    c.body = body;
    c.rowid = rowid;
    c.shown = end != body;
    return c;
}

// A cell freed whole at p: payload size, rowid (table leaves), then the record.
std::optional<Candidate> WholeCellAt(const Scope& s, qint64 p, qint64 end, Types& types)
{
    const auto head = btree::ReadCellHead(s.hasRowid ? btree::PageType::LeafTable : btree::PageType::LeafIndex,
                                          s.page + p, s.page + end);
    if (!head || head->payloadSize < 2 || head->payloadSize > s.maxLocal)
        return std::nullopt;
    const qint64 q = p + head->size;
    const qint64 payload = head->payloadSize;
    if (payload > end - q)
        return std::nullopt;
    const std::optional<qint64> header = ReadHeader(s, q, q + payload, types);
    if (!header || CheckValues(s, types, q + *header, q + payload) != q + payload)
        return std::nullopt;
    return Found(p, q + payload, Tier::WholeCell, types, q + *header,
                 s.hasRowid ? std::optional<qint64>(head->rowid) : std::nullopt);
}

// A cell whose first serial type went with the four bytes at p, as the head of a merged block
// or behind a stale header inside one: the block's size says nothing about the cell, so the
// record waits for Settle to learn where it ends. An index cell whose payload size took one
// byte lost its first two serial types.
void FirstTypeLost(const Scope& s, qint64 p, qint64 blockEnd, Types& types, std::vector<Candidate>& out)
{
    const qint64 body = p + 4;
    const int variants = !s.hasRowid && s.Count() >= 2 ? 3 : 2;
    for (int v = 0; v < variants; ++v) {
        const int kept = v == 1 ? 1 : 0; // the last byte of a two-byte first type may survive
        const size_t lostCount = v == 2 ? 2 : 1;
        if (kept && (s.page[body] & 0x80))
            continue;
        const std::optional<qint64> after = ReadTypes(s, body + kept, blockEnd, lostCount, types);
        if (!after || *after + BodySize(types, lostCount) > blockEnd)
            continue;
        Candidate c;
        c.start = p;
        c.end = -1;
        c.tier = Tier::FirstTypeLost;
        c.types = types;
        std::fill(c.types.begin(), c.types.begin() + qsizetype(lostCount), -1);
        c.body = *after;
        c.blockEnd = blockEnd;
        c.typeBytes = *after - body - kept;
        c.kept = kept != 0;
        c.lostCount = lostCount;
        out.push_back(std::move(c));
    }
}

// A cell that lost its first four bytes to a block header at p. Every alignment is tried. An
// exact fit is taken alone: the reading whose values are stored as their columns would store
// them, then the earlier alignment. Without one, the fits are kept for Settle, which believes
// the one that ends at a next piece.
void BehindBlockHeaderAt(const Scope& s, qint64 p, qint64 end, Types& types, std::vector<Candidate>& out)
{
    const qint64 body = p + 4;
    if (body >= end)
        return;
    const qint64 next = Get16(s.page + p);
    const qint64 size = Get16(s.page + p + 2);
    const bool nextFits = next == 0 || (next >= p + size && next < s.usable) || p == s.blockHeader;
    if (size < 4 + qint64(s.Count()) || p + size > s.usable || !nextFits)
        return;
    const qint64 blockEnd = std::min(p + size, end);
    const size_t fits = out.size();
    struct Exact {
        qint64 body, end;
        Types types;
        int rank;
    };
    std::optional<Exact> best;
    auto offer = [&](qint64 valuesAt, qint64 lost, qint64 payload) {
        const qint64 valuesEnd = CheckValues(s, types, valuesAt, blockEnd);
        if (valuesEnd < 0 || !CellVarintsFit(s, lost, payload))
            return;
        const int rank = Surprise(s, types);
        if (valuesEnd == p + size) {
            if (!best || rank < best->rank)
                best = Exact {valuesAt, valuesEnd, types, rank};
        } else if (!best) {
            std::optional<Candidate> fit = Found(p, valuesEnd, Tier::MergedFit, types, valuesAt);
            fit->rank = rank;
            out.push_back(std::move(*fit));
        }
    };
    // The body starts at the record header: the four bytes held the cell's two varints.
    if (const std::optional<qint64> header = ReadHeader(s, body, blockEnd, types))
        offer(body + *header, 4, *header + BodySize(types, 0));
    // ... at the first serial type: they held the varints and the header size.
    if (const std::optional<qint64> after = ReadTypes(s, body, blockEnd, 0, types)) {
        const qint64 typesLength = *after - body;
        const qint64 hl = VarintLength(quint64(typesLength + 1));
        if (hl < 4)
            offer(*after, 4 - hl, hl + typesLength + BodySize(types, 0));
    }
    // ... inside the rowid: a long rowid kept its last bytes.
    for (qint64 k = 1; k <= 8 && body + k < blockEnd; ++k) {
        if (s.page[body + k - 1] & 0x80)
            continue;
        if (const std::optional<qint64> header = ReadHeader(s, body + k, blockEnd, types))
            offer(body + k + *header, 4 + k, *header + BodySize(types, 0));
    }
    if (best) {
        out.resize(fits);
        if (std::optional<Candidate> exact = Found(p, best->end, Tier::ExactFit, std::move(best->types), best->body))
            out.push_back(std::move(*exact));
        return;
    }
    // ... at the second serial type: the first one is lost. Its record ends at a next piece
    // inside the block the header names, so that block must lie inside the area.
    if (p + size <= end)
        FirstTypeLost(s, p, blockEnd, types, out);
}

// Every candidate that starts at p, whole or behind a block header.
void CandidatesAt(const Scope& s, qint64 p, qint64 end, Types& types, std::vector<Candidate>& out)
{
    if (std::optional<Candidate> whole = WholeCellAt(s, p, end, types))
        out.push_back(std::move(*whole));
    BehindBlockHeaderAt(s, p, end, types, out);
}

// A cell with a one-byte payload size is at most 1 + 9 + 127 bytes long.
constexpr qint64 kNearTail = 137;

// Far from end (more than kNearTail bytes before it) such a cell has a payload size of two
// bytes, and its first byte is 0x80 plus the size's high bits, which end - q leaves one of two
// values (the rowid takes 1 to 9 bytes; an index cell has none); a block header reaching end
// has end - q as its size, whose first byte is (end - q) >> 8. So those three byte values are
// looked for, over stretches in which they stay the same, with memchr. The first q of
// [q, last) that may hold either, or last.
qint64 FarTailStart(const quint8* page, qint64 q, qint64 last, qint64 end)
{
    while (q < last) {
        const qint64 left = end - q;
        const qint64 high1 = (left - 11) >> 7; // the payload size's high bits: smallest size ...
        const qint64 high2 = (left - 2) >> 7;  // ... largest
        const qint64 sizeHigh = left >> 8;
        // The stretch in which the three stay the same.
        const qint64 stop = std::min({last, end - (high1 << 7) - 11 + 1, end - (high2 << 7) - 2 + 1,
                                      end - (sizeHigh << 8) + 1});
        const qint64 n = stop - q;
        qint64 hit = stop;
        auto find = [&](const quint8* from, qint64 value) {
            if (value > 0xFF)
                return;
            if (const void* at = std::memchr(from, int(value), size_t(n)))
                hit = std::min(hit, q + (static_cast<const quint8*>(at) - from));
        };
        if (high1 < 0x80)
            find(page + q, 0x80 | high1);
        if (high2 != high1 && high2 < 0x80)
            find(page + q, 0x80 | high2);
        find(page + q + 2, sizeHigh);
        if (hit < stop)
            return hit;
        q = stop;
    }
    return std::max(q, last);
}

// Whether a block header or a cell that ends at end may begin at q: a block header whose size
// reaches end, or a cell whose payload size (one or two bytes) and rowid (one to nine) leave
// it ending there. Worked out without branches: over a BLOB's bytes they would be guessed
// wrong half of the time.
template <bool hasRowid>
bool MayEndAt(const quint8* page, qint64 q, qint64 end)
{
    const qint64 left = end - q;
    const quint32 b0 = page[q];
    const quint32 b1 = page[q + 1];
    const bool two = b0 >= 0x80;
    const qint64 payload = two ? qint64(((b0 & 0x7F) << 7) | b1) : qint64(b0);
    const qint64 rowid = left - 1 - qint64(two) - payload;
    const bool cell = (!two | (b1 < 0x80)) & (hasRowid ? quint64(rowid - 1) < 9 : rowid == 0);
    const bool block = qint64(Get16(page + q + 2)) == left;
    return cell | block;
}

// Near end, sixteen q at a time: a cell's one-byte payload size is 1 to 10 less than end - q,
// a two-byte one starts with 0x80 or 0x81, a block header's size starts with a zero byte. The
// first q of [q, last) where one may hold, or where fewer than sixteen are left.
qint64 NearTailStart(const quint8* page, qint64 q, qint64 last, qint64 end)
{
#if defined(__SSE2__)
    const __m128i steps = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i highBits = _mm_set1_epi8(char(0xFE));
    const __m128i twoBytes = _mm_set1_epi8(char(0x80));
    const __m128i zero = _mm_setzero_si128();
    // last <= end - 4, so the 18 bytes read stay before end, and end - q - 1 fits a byte.
    for (; q + 16 <= last; q += 16) {
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(page + q));
        const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(page + q + 2));
        const __m128i top = _mm_sub_epi8(_mm_set1_epi8(char(end - q - 1)), steps); // end - q - 1 of each q
        const __m128i below = _mm_sub_epi8(top, b0);
        const __m128i oneByte = _mm_cmpeq_epi8(_mm_min_epu8(below, nine), below);
        const __m128i twoByte = _mm_cmpeq_epi8(_mm_and_si128(b0, highBits), twoBytes);
        const __m128i block = _mm_cmpeq_epi8(b2, zero);
        const int may = _mm_movemask_epi8(_mm_or_si128(oneByte, _mm_or_si128(twoByte, block)));
        if (may != 0)
            return q + std::countr_zero(unsigned(may));
    }
#else
    Q_UNUSED(page);
    Q_UNUSED(last);
    Q_UNUSED(end);
#endif
    return q;
}

// The first q of [q, last) at which MayEndAt holds, or last.
template <bool hasRowid>
qint64 NextTailStart(const quint8* page, qint64 q, qint64 last, qint64 end)
{
    const qint64 far = std::min(last, end - kNearTail);
    while ((q = FarTailStart(page, q, far, end)) < far) {
        if (MayEndAt<hasRowid>(page, q, end))
            return q;
        ++q;
    }
    for (; (q = NearTailStart(page, q, last, end)) < last; ++q)
        if (MayEndAt<hasRowid>(page, q, end))
            return q;
    return last;
}

// A block is reused from its end: a cell written later over the values [from, to) of one
// freed before ends where the area ends. Looks for such whole cells and block headers and
// gives the furthest end of those taken as they stand (or from).
qint64 CellsOverTail(const Scope& s, qint64 from, qint64 to, qint64 end, Types& types, std::vector<Candidate>& out)
{
    qint64 reached = from;
    const qint64 last = std::min(to, end - 4); // a block header or cell takes 5 bytes at least
    const auto next = [&](qint64 q) {
        return s.hasRowid ? NextTailStart<true>(s.page, q, last, end) : NextTailStart<false>(s.page, q, last, end);
    };
    for (qint64 q = next(from); q < last; q = next(q + 1)) {
        const size_t before = out.size();
        CandidatesAt(s, q, end, types, out);
        for (size_t i = before; i < out.size(); ++i)
            if (TakenAsItStands(out[i].tier))
                reached = std::max(reached, out[i].end);
    }
    return reached;
}

// The first byte of [from, end) that is not zero, or end.
qint64 NextNonZero(const quint8* page, qint64 from, qint64 end)
{
    qint64 q = from;
    for (; q + 8 <= end; q += 8) {
        quint64 word;
        std::memcpy(&word, page + q, sizeof word);
        if (word != 0)
            break;
    }
    while (q < end && page[q] == 0)
        ++q;
    return q;
}

// Every candidate of [begin, end), byte by byte. A whole cell or an exact fit is taken as it
// stands: the search goes on behind it, once the pieces that may have been written over its
// tail are looked for.
std::vector<Candidate> Collect(const Scope& s, qint64 begin, qint64 end)
{
    std::vector<Candidate> out;
    Types types(s.Count());
    for (qint64 p = begin; p < end;) {
        // Zeros, the free space of a page that never held more, start nothing: a cell starts
        // with a payload size of at least 2, a block header with a size of at least 4. Long
        // runs of them are passed eight bytes at a time up to three bytes before the next
        // byte that is not zero.
        if (s.page[p] == 0)
            p = std::max(p, NextNonZero(s.page, p, end) - 3);
        while (p + 3 < end && s.page[p] == 0 && s.page[p + 2] == 0 && s.page[p + 3] == 0)
            ++p;
        const size_t before = out.size();
        CandidatesAt(s, p, end, types, out);
        qint64 next = p + 1;
        for (size_t i = before; i < out.size(); ++i) {
            const Tier tier = out[i].tier;
            const qint64 body = out[i].body;
            const qint64 candidateEnd = out[i].end;
            if (TakenAsItStands(tier) && candidateEnd > next) {
                next = std::max(next, CellsOverTail(s, body, candidateEnd, end, types, out));
                next = std::max(next, candidateEnd);
            }
        }
        p = next;
    }
    return out;
}

// ---- Settling the first type ----

// Where records may end: sorted page offsets.
struct Pieces {
    std::vector<qint64> starts;    // the area's end and the start of every candidate that kept its types
    std::vector<qint64> pieces;    // the area's end, whole cells, exact fits, and records whose reading holds
    std::vector<qint64> lostFirst; // records whose first serial type was lost but whose reading holds

    qint64 NextPiece(qint64 start) const
    {
        const auto piece = std::upper_bound(pieces.begin(), pieces.end(), start);
        return piece == pieces.end() ? LLONG_MAX : *piece;
    }
    bool IsPiece(qint64 at) const { return std::binary_search(pieces.begin(), pieces.end(), at); }
    static void Insert(std::vector<qint64>& sorted, qint64 at)
    {
        sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), at), at);
    }
};

// A fit inside a merged block ends at a piece, or where another record begins. One whose
// values are stored as their columns would not store them does not hold over records whose
// first serial type was lost but whose readings hold.
bool FitHolds(const Candidate& c, const Pieces& at)
{
    if (!std::binary_search(at.starts.begin(), at.starts.end(), c.end) && !at.IsPiece(c.end))
        return false;
    return c.rank == 0
        || std::upper_bound(at.lostFirst.begin(), at.lostFirst.end(), c.start)
        == std::lower_bound(at.lostFirst.begin(), at.lostFirst.end(), c.end);
}

// Whether a value of n bytes could stand in a column.
bool SizeFits(const DeletedSearchColumn& column, qint64 n)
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
// type, none, or several (0 bytes: NULL, 0 or 1; a few clean text bytes: a text or an
// integer), which leaves the value open.
struct FirstType {
    enum class Told { None, One, Open } told = Told::None;
    qint64 type = -1;
};

FirstType FirstTypeFromSize(const Scope& s, qint64 n, qint64 at)
{
    using Told = FirstType::Told;
    if (s.Alias(0))
        return n == 0 ? FirstType {Told::One, 0} : FirstType {};
    const Affinity affinity = s.columns[0].affinity;
    if (n == 0)
        return affinity == Affinity::Text ? FirstType {Told::One, 13} : FirstType {Told::Open};
    static const qint64 kIntegerType[] = {-1, 1, 2, 3, 4, -1, 5, -1, 6};
    const bool integerSize = n <= 8 && kIntegerType[n] > 0;
    qint64 t = -1;
    switch (affinity) {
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
        if (n == 8 || (integerSize && CleanText(s, at, n)))
            return FirstType {Told::Open};
        if (integerSize)
            t = kIntegerType[n];
        else if (CleanText(s, at, n))
            t = 13 + 2 * n;
        else if (affinity == Affinity::Blob)
            t = 12 + 2 * n;
        break;
    }
    return t >= 0 ? FirstType {Told::One, t} : FirstType {};
}

// An index cell that lost its first two serial types: the first two values take the bytes
// up to the other values, in sizes their columns could have; which sizes is left open, so
// the record is a piece, not a row.
bool SettleTwoTypesLost(const Scope& s, Candidate& c, qint64 end, qint64 rest)
{
    const qint64 n = end - rest;
    bool split = false; // one of the two is at most 8 bytes long, or either may be any length
    for (qint64 k = 0; k <= std::min<qint64>(n, 8) && !split; ++k)
        split = (SizeFits(s.columns[0], k) && SizeFits(s.columns[1], n - k))
            || (SizeFits(s.columns[0], n - k) && SizeFits(s.columns[1], k));
    if (!split || !CellVarintsFit(s, 1, 3 + c.typeBytes + (end - c.body))) // header size and the two lost types: 3 bytes
        return false;
    c.types[0] = 12 + 2 * n; // the two values are read as no value
    c.types[1] = 0;
    if (CheckValues(s, c.types, c.body, end) != end) {
        c.types[0] = c.types[1] = -1;
        return false;
    }
    c.end = end;
    c.shown = false;
    return true;
}

// A record whose first serial type was lost ends at the first piece behind its start. Its
// reading holds when the other values lie before that piece and the first value's size
// suits its column; it is shown only when that size tells the first value and the other
// values have bytes of their own (or hold the rowid column's NULL): a first value alone,
// as long as the next piece makes it, is a guess. Either way it is a piece.
bool SettleFirstType(const Scope& s, Candidate& c, const Pieces& at)
{
    // The end its header names was a block's end when the header was written, so a next
    // piece begins there.
    if (!at.IsPiece(c.blockEnd))
        return false;
    const qint64 rest = c.body + BodySize(c.types, c.lostCount);
    const qint64 end = at.NextPiece(c.start);
    if (end < rest)
        return false;
    if (c.lostCount == 2)
        return SettleTwoTypesLost(s, c, end, rest);
    const FirstType first = FirstTypeFromSize(s, end - rest, c.body);
    if (first.told == FirstType::Told::None)
        return false;
    const bool one = first.told == FirstType::Told::One;
    const int tl = one ? VarintLength(quint64(first.type)) : 1;
    if (c.kept && (tl != 2 || (first.type & 0x7F) != (s.page[c.start + 4] & 0x7F)))
        return false;
    const qint64 lost = 3 - tl + (c.kept ? 1 : 0); // the cell's varints; the header size took one byte
    const qint64 payload = 1 + tl + c.typeBytes + (end - c.body);
    if (lost < 1 || !CellVarintsFit(s, lost, payload))
        return false;
    c.types[0] = one ? first.type : 12 + 2 * (end - rest); // an open value is read as no value
    if (CheckValues(s, c.types, c.body, end) != end) {
        c.types[0] = -1;
        return false;
    }
    c.end = end;
    c.shown = one && (rest > c.body || s.aliasBehindFirst);
    return true;
}

// The pieces a record may end at: the area's end, every whole cell and exact fit, and every
// record behind a block header once its reading holds. So those records are settled from the
// area's end backwards, the readings behind one header together: those that kept all their
// serial types first, the best of them that ends at a piece wins, and only when none does is
// a lost first serial type looked for. What does not hold is dropped.
void Settle(const Scope& s, std::vector<Candidate>& candidates, qint64 end)
{
    if (std::all_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return TakenAsItStands(c.tier); }))
        return; // nothing waits
    Pieces at;
    at.starts.assign(1, end);
    at.pieces.assign(1, end);
    std::vector<size_t> order; // the candidates that wait for their end
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        if (c.tier != Tier::FirstTypeLost)
            at.starts.push_back(c.start);
        if (TakenAsItStands(c.tier))
            at.pieces.push_back(c.start);
        else
            order.push_back(i);
    }
    std::sort(at.starts.begin(), at.starts.end());
    std::sort(at.pieces.begin(), at.pieces.end());
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Candidate& x = candidates[a];
        const Candidate& y = candidates[b];
        return x.start != y.start ? x.start > y.start : x.tier != y.tier ? x.tier < y.tier : x.rank < y.rank;
    });
    for (size_t k = 0; k < order.size();) {
        size_t held = 0, last = k;
        bool whole = false; // a reading that kept all its serial types holds
        const qint64 start = candidates[order[k]].start;
        for (; last < order.size() && candidates[order[last]].start == start; ++last) {
            Candidate& c = candidates[order[last]];
            const bool merged = c.tier == Tier::MergedFit;
            const bool holds = !whole && (merged ? FitHolds(c, at) : SettleFirstType(s, c, at));
            whole = whole || (holds && merged);
            if (holds)
                ++held;
            else
                c.end = -1;
        }
        if (held > 1) {
            // Two readings of the same bytes: a piece, but no row.
            for (size_t i = k; i < last; ++i)
                candidates[order[i]].shown = false;
        }
        if (held >= 1) {
            Pieces::Insert(at.pieces, start);
            if (!whole)
                Pieces::Insert(at.lostFirst, start);
        }
        k = last;
    }
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.end < 0; }),
                     candidates.end());
}

// ---- Choosing ----

// A record whose values run over the start of a whole cell or an exact fit lost its tail to
// that later cell: the block was reused from its end and freed again. Where the others
// overlap, the better kind wins, then the earlier one. The records shown go to found, in page
// order.
void Choose(std::vector<Candidate>& candidates, std::vector<FoundRecord>& found)
{
    if (candidates.size() == 1) {
        // Alone, it starts before its own values and overlaps nothing.
        if (candidates[0].shown)
            found.push_back(FoundRecord {std::move(candidates[0].types), candidates[0].body, candidates[0].end,
                                         candidates[0].rowid});
        return;
    }
    std::vector<qint64> exactStarts;
    for (const Candidate& c : candidates)
        if (TakenAsItStands(c.tier))
            exactStarts.push_back(c.start);
    std::sort(exactStarts.begin(), exactStarts.end());
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const Candidate& c) {
                                        const auto b = std::lower_bound(exactStarts.begin(), exactStarts.end(), c.body);
                                        return b != exactStarts.end() && *b < c.end;
                                    }),
                     candidates.end());
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.tier != b.tier ? a.tier < b.tier : a.start < b.start;
    });
    std::vector<Candidate*> chosen; // by start; they never overlap
    for (Candidate& c : candidates) {
        const auto after = std::lower_bound(chosen.begin(), chosen.end(), c.start,
                                            [](const Candidate* x, qint64 start) { return x->start < start; });
        if (after != chosen.end() && (*after)->start < c.end)
            continue;
        if (after != chosen.begin() && (*std::prev(after))->end > c.start)
            continue;
        chosen.insert(after, &c);
    }
    for (Candidate* c : chosen)
        if (c->shown)
            found.push_back(FoundRecord {std::move(c->types), c->body, c->end, c->rowid});
}

// The search of one area, its records added to found.
void Search(const DeletedSearchInput& input, qint64 begin, qint64 end, bool blockHeader,
            std::vector<FoundRecord>& found)
{
    if (input.columns.empty() || begin < 0 || end > input.usable || end <= begin)
        return;
    if (NextNonZero(input.page, begin, end) == end)
        return; // only zeros: nothing starts there
    const Scope s = ScopeOf(input, blockHeader ? begin : -1);
    std::vector<Candidate> candidates = Collect(s, begin, end);
    Settle(s, candidates, end);
    Choose(candidates, found);
}

} // namespace

std::vector<FoundRecord> SearchDeletedRecords(const DeletedSearchInput& input, qint64 begin, qint64 end,
                                              bool blockHeader)
{
    std::vector<FoundRecord> found;
    Search(input, begin, end, blockHeader, found);
    return found;
}

std::vector<FoundRecord> SearchUnallocatedSpace(const DeletedSearchInput& input, qint64 headerOffset)
{
    const std::optional<btree::PageHeader> header =
        btree::ReadPageHeader(input.page, input.page + input.usable, headerOffset);
    if (!header || !btree::IsLeaf(header->type))
        return {};
    const qint64 start = header->cellPointers + 2 * header->cellCount;
    return SearchDeletedRecords(input, start, std::min(header->contentStart, input.usable), false);
}

std::vector<FoundRecord> SearchFreeblocks(const DeletedSearchInput& input, qint64 headerOffset)
{
    std::vector<FoundRecord> found;
    const std::optional<btree::PageHeader> header =
        btree::ReadPageHeader(input.page, input.page + input.usable, headerOffset);
    if (!header || !btree::IsLeaf(header->type))
        return found;
    // Each freeblock is searched whole: its first cell behind the block's own header, and
    // the cells merged into it after that one.
    qint64 off = header->firstFreeblock;
    while (off != 0) {
        if (off + 4 > input.usable)
            break;
        const qint64 size = Get16(input.page + off + 2);
        if (off + size > input.usable)
            break;
        if (size > 4)
            Search(input, off, off + size, true, found);
        const qint64 next = Get16(input.page + off);
        if (next != 0 && next <= off)
            break; // a chain that does not move forward ends here
        off = next;
    }
    return found;
}

namespace {

// The key keeps copies of the column texts, which share their data until one is changed: the
// same data is the same text without a comparison.
bool SameText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

const std::vector<DeletedSearchColumn>& CorvanaSQLiteParser::DeletedSearchColumns()
{
    // What the search needs of the columns is worked out once per table, not once per page; the
    // check that the columns are still the same allocates nothing.
    const qsizetype n = qsizetype(m_lstColumnInfo.size());
    bool same = m_deletedColumnsKey.size() == 3 * n && m_deletedWithoutRowid == m_bWithoutRowid
        && m_deletedRecordColumns == m_vecRecordColumns;
    for (qsizetype i = 0; same && i < n; ++i) {
        const SQLiteColumnInfo& info = *m_lstColumnInfo[size_t(i)];
        same = SameText(m_deletedColumnsKey[3 * i], info.m_strType)
            && SameText(m_deletedColumnsKey[3 * i + 1], info.m_strNotNull)
            && SameText(m_deletedColumnsKey[3 * i + 2], info.m_strPrimaryKey);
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
        m_deletedColumns.push_back(DeletedSearchColumn {AffinityOfDeclaredType(info.m_strType),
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
    const qint64 n = SerialTypeSize(t);
    if (n < 0 || n > left)
        return;
    if (t >= 1 && t <= 6) {
        const qint64 v = btree::GetSigned(pos, int(n));
        value.eType = StoredType::Integer;
        value.nInteger = v;
        value.strText = QString::number(v);
    } else if (t == 7) {
        const quint64 bits = quint64(btree::GetSigned(pos, 8));
        value.eType = StoredType::Real;
        std::memcpy(&value.dReal, &bits, sizeof value.dReal);
        value.strText = FormatFixedDouble(value.dReal, 3);
    } else if (t == 8 || t == 9) {
        value.eType = StoredType::Integer;
        value.nInteger = t - 8;
        value.strText = QString::number(t - 8);
    } else if (IsText(t)) {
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

std::optional<DeletedSearchInput> CorvanaSQLiteParser::DeletedSearchInputFor(const quint8* pPage,
                                                                             qint32 nHeaderOffset)
{
    const std::optional<btree::PageType> type = btree::PageTypeOf(pPage[nHeaderOffset]);
    if (!type || !btree::IsLeaf(*type))
        return std::nullopt;
    DeletedSearchInput input;
    input.page = pPage;
    input.usable = UsableSize();
    input.hasRowid = *type == btree::PageType::LeafTable;
    input.encoding = m_nTextEncoding;
    input.columns = DeletedSearchColumns();
    if (input.columns.empty())
        return std::nullopt;
    return input;
}

CorvanaSQLiteParser::DeletedRows CorvanaSQLiteParser::DeletedRowsOf(const DeletedSearchInput& input,
                                                                    const std::vector<FoundRecord>& found)
{
    DeletedRows rows;
    if (found.empty())
        return rows;
    // Where each record value goes; the rowid column is marked, it shows the cell's rowid.
    std::vector<int> columnOf;
    columnOf.reserve(input.columns.size());
    for (const DeletedSearchColumn& column : input.columns)
        columnOf.push_back(column.rowidAlias && input.hasRowid ? -1 - column.column : column.column);
    for (const FoundRecord& record : found) {
        const QString rowid = record.rowid ? QString::number(*record.rowid) : QStringLiteral("NULL");
        rows.push_back(GetDeletedRowData(record.types.data(), columnOf, input.page + record.body,
                                         record.end - record.body, qint32(m_lstColumnInfo.size()), rowid));
    }
    return rows;
}

CorvanaSQLiteParser::DeletedRows CorvanaSQLiteParser::GetDeletedItems(const quint8* pPage, qint32 nHeaderOffset)
{
    DeletedRows rows;
    platform::Guarded("CorvanaSQLiteParser::GetDeletedItems", __LINE__, [&] {
        const std::optional<DeletedSearchInput> input = DeletedSearchInputFor(pPage, nHeaderOffset);
        if (!input)
            return;
        rows = DeletedRowsOf(*input, SearchFreeblocks(*input, nHeaderOffset));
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
    const std::optional<DeletedSearchInput> input = DeletedSearchInputFor(pPage, nHeaderOffset);
    if (!input)
        return {};
    return DeletedRowsOf(*input, SearchUnallocatedSpace(*input, nHeaderOffset));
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
