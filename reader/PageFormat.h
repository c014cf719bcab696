#pragma once
// The b-tree page format of SQLite 3 files in one place: page types, big-endian numbers,
// varints, serial-type sizes, local payload sizes, the page header and the head of a cell.
// Plain functions over bytes with an explicit end: nothing at or past the end is read, and a
// structure that would run past it is not there.
#include <QtGlobal>

#include <optional>

namespace btree {

// The flag byte that opens a b-tree page's header.
enum class PageType : quint8 {
    InteriorIndex = 2,
    InteriorTable = 5,
    LeafIndex = 10,
    LeafTable = 13,
};

// The page type a flag byte names; none for any other byte.
constexpr std::optional<PageType> PageTypeOf(quint8 flag)
{
    switch (PageType(flag)) {
    case PageType::InteriorIndex:
    case PageType::InteriorTable:
    case PageType::LeafIndex:
    case PageType::LeafTable:
        return PageType(flag);
    }
    return std::nullopt;
}

constexpr bool IsInterior(PageType type)
{
    return type == PageType::InteriorIndex || type == PageType::InteriorTable;
}

constexpr bool IsLeaf(PageType type)
{
    return !IsInterior(type);
}

// Pages of a table b-tree: their cells carry a rowid (leaves) or a key (interior pages).
constexpr bool IsTable(PageType type)
{
    return type == PageType::LeafTable || type == PageType::InteriorTable;
}

// Cells whose payload is a record: every page type but the table interior page.
constexpr bool HasPayload(PageType type)
{
    return type != PageType::InteriorTable;
}

inline quint32 Get16(const quint8* p)
{
    return (quint32(p[0]) << 8) | p[1];
}

inline quint32 Get32(const quint8* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// n bytes (1 to 8) as a big-endian two's-complement number: the first byte carries the sign.
inline qint64 GetSigned(const quint8* p, int n)
{
    qint64 v = qint8(p[0]);
    for (int i = 1; i < n; ++i)
        v = qint64(quint64(v) << 8) | p[i];
    return v;
}

// A varint at p: the bytes it takes (1 to 9), or 0 when it would reach end.
inline int ReadVarint(const quint8* p, const quint8* end, qint64& value)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i) {
        if (p + i >= end)
            return 0;
        v = (v << 7) | (p[i] & 0x7F);
        if (!(p[i] & 0x80)) {
            value = qint64(v);
            return i + 1;
        }
    }
    if (p + 8 >= end)
        return 0;
    v = (v << 8) | p[8];
    value = qint64(v);
    return 9;
}

// The bytes v takes as a varint.
inline int VarintLength(quint64 v)
{
    int n = 1;
    while (v > 0x7F && n < 9) {
        v >>= 7;
        ++n;
    }
    return n;
}

// The bytes a value of serial type t takes in a record (the reserved types 10 and 11 take none);
// -1 for a negative type, which no record holds.
inline qint64 SerialTypeSize(qint64 t)
{
    static constexpr qint64 kFixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    if (t < 0)
        return -1;
    if (t < 12)
        return kFixed[t];
    return (t - 12) / 2;
}

// The largest payload a cell keeps wholly on a page of this type, for usable size U.
constexpr qint64 MaxLocal(PageType type, qint64 usable)
{
    return type == PageType::LeafTable ? usable - 35 : (usable - 12) * 64 / 255 - 23;
}

// The least a cell whose payload overflows keeps on the page.
constexpr qint64 MinLocal(qint64 usable)
{
    return (usable - 12) * 32 / 255 - 23;
}

// The bytes of a payload that stand on the page; the rest is on overflow pages.
qint64 LocalPayloadSize(qint64 payload, PageType type, qint64 usable);

// The header of a b-tree page.
struct PageHeader {
    PageType type = PageType::LeafTable;
    qint64 firstFreeblock = 0; // 0: none
    qint64 cellCount = 0;
    qint64 contentStart = 0; // the start of the cell content area; a stored 0 means 65536
    qint64 fragmentedBytes = 0;
    quint32 rightChild = 0; // interior pages only
    qint64 cellPointers = 0; // the page offset of the cell-pointer array, right behind the header

    bool operator==(const PageHeader&) const = default;
};

// The header at offset `at` of a page that ends at end (100 on page 1, else 0); none when its
// flag byte names no b-tree page or the header would reach end.
inline std::optional<PageHeader> ReadPageHeader(const quint8* page, const quint8* end, qint64 at)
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

// The head of a cell: what stands before its payload.
struct CellHead {
    quint32 leftChild = 0;  // interior pages
    qint64 payloadSize = 0; // none on table interior pages
    qint64 rowid = 0;       // table pages: the rowid (leaves) or the key (interior pages)
    qint64 size = 0;        // the bytes of the head: the payload begins this far into the cell

    bool operator==(const CellHead&) const = default;
};

// The head of a cell of a page of this type at cell, inside [cell, end); none when it would
// reach end. Inline: the deleted-row search tries it at every byte of a free area.
inline std::optional<CellHead> ReadCellHead(PageType type, const quint8* cell, const quint8* end)
{
    CellHead head;
    const quint8* q = cell;
    if (IsInterior(type)) {
        if (end - q < 4)
            return std::nullopt;
        head.leftChild = Get32(q);
        q += 4;
    }
    if (HasPayload(type)) {
        const int n = ReadVarint(q, end, head.payloadSize);
        if (n == 0)
            return std::nullopt;
        q += n;
    }
    if (IsTable(type)) {
        const int n = ReadVarint(q, end, head.rowid);
        if (n == 0)
            return std::nullopt;
        q += n;
    }
    head.size = q - cell;
    return head;
}

} // namespace btree
