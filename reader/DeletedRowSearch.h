#pragma once
// The search for deleted records in the free areas of one leaf page (reader/DeletedRows.cpp
// says how it tells a record from noise). It knows the page's bytes and the table's columns,
// nothing of the engine.
#include "reader/EngineTypes.h"

#include <optional>
#include <span>
#include <vector>

// A column's type affinity, by the library's rules for its declared type.
enum class ColumnAffinity { Integer, Text, Blob, Real, Numeric };

// A column as the search judges its values, in record order.
struct DeletedSearchColumn {
    ColumnAffinity affinity;
    bool mayBeNull;
    bool rowidAlias; // the INTEGER PRIMARY KEY, stored as NULL on table pages
    int column;      // where its value shows
};

// What the search reads: one leaf page and the columns of its table.
struct DeletedSearchInput {
    const quint8* page = nullptr;
    qint64 usable = 0;    // the page's bytes that hold b-tree content
    bool hasRowid = true; // a table leaf; an index leaf (WITHOUT ROWID) has no rowids
    quint32 encoding = TEXTENC_UTF8;
    std::span<const DeletedSearchColumn> columns;
};

// A deleted record: its serial types (record order), its values at [body, end) of the page,
// and its rowid when the cell kept it.
struct FoundRecord {
    std::vector<qint64> types;
    qint64 body = 0;
    qint64 end = 0;
    std::optional<qint64> rowid;
};

// The records that still stand in [begin, end), in page order. A freeblock of the chain is
// searched with its own header at begin (blockHeader): its next offset is not judged there.
std::vector<FoundRecord> SearchDeletedRecords(const DeletedSearchInput& input, qint64 begin, qint64 end,
                                              bool blockHeader);
// The records in the unallocated space of the leaf page whose header is at headerOffset.
std::vector<FoundRecord> SearchUnallocatedSpace(const DeletedSearchInput& input, qint64 headerOffset);
// The records in the freeblocks of that page's chain, block by block.
std::vector<FoundRecord> SearchFreeblocks(const DeletedSearchInput& input, qint64 headerOffset);
