// Damaged files: each is read without a crash, a hang or a sanitizer report, and yields what a
// damaged structure yields: the damaged cell, page, subtree or chain is skipped, every row that
// is delivered is a correct row, and the rest of the tree is still read.
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"

#include <QRegularExpression>

#include <functional>
#include <map>
#include <random>
#include <set>

namespace {

constexpr int kPage = 512;

quint32 Get16(const QByteArray& f, qint64 at)
{
    return (quint32(quint8(f[at])) << 8) | quint8(f[at + 1]);
}
quint32 Get32(const QByteArray& f, qint64 at)
{
    return (Get16(f, at) << 16) | Get16(f, at + 2);
}
void Put16(QByteArray& f, qint64 at, quint32 v)
{
    f[at] = char(v >> 8);
    f[at + 1] = char(v);
}
void Put32(QByteArray& f, qint64 at, quint32 v)
{
    Put16(f, at, v >> 16);
    Put16(f, at + 2, v & 0xFFFF);
}

// A b-tree page of the file (pages other than 1: the header is at offset 0).
struct Page {
    qint64 start;
    quint8 Type(const QByteArray& f) const { return quint8(f[start]); }
    int Cells(const QByteArray& f) const { return int(Get16(f, start + 3)); }
    qint64 PointerSlot(const QByteArray& f, int i) const { return start + (Type(f) > 5 ? 8 : 12) + 2 * i; }
    qint64 Cell(const QByteArray& f, int i) const { return start + Get16(f, PointerSlot(f, i)); }
    std::vector<quint32> Children(const QByteArray& f) const
    {
        std::vector<quint32> out;
        for (int i = 0; i < Cells(f); ++i)
            out.push_back(Get32(f, Cell(f, i)));
        out.push_back(Get32(f, start + 8));
        return out;
    }
};

Page PageAt(qint64 n)
{
    return Page {PageOffset(n, kPage)};
}

qint64 ReadVarintAt(const QByteArray& f, qint64 at, int* length = nullptr)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        const quint8 b = quint8(f[at + i]);
        if (i == 8) {
            v = (v << 8) | b;
            if (length)
                *length = 9;
            return qint64(v);
        }
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            if (length)
                *length = i + 1;
            return qint64(v);
        }
    }
    return 0;
}

// Rowids of the cells of a table leaf page.
std::set<qint64> RowidsOfLeaf(const QByteArray& f, qint64 n)
{
    std::set<qint64> ids;
    const Page p = PageAt(n);
    for (int i = 0; i < p.Cells(f); ++i) {
        int len = 0;
        ReadVarintAt(f, p.Cell(f, i), &len);
        ids.insert(ReadVarintAt(f, p.Cell(f, i) + len));
    }
    return ids;
}

// Every leaf below page n, in walk order (and the interior pages on the way, when asked).
void CollectLeaves(const QByteArray& f, qint64 n, std::vector<qint64>& leaves, std::set<qint64>* interior = nullptr)
{
    const Page p = PageAt(n);
    if (p.Type(f) == 13) {
        leaves.push_back(n);
        return;
    }
    if (interior)
        interior->insert(n);
    for (quint32 child : p.Children(f))
        CollectLeaves(f, child, leaves, interior);
}

// A value the viewer shows that it could only have taken from the file: numbers and the fixed
// words stand for themselves; a text must be there byte for byte (around the replacement
// characters an invalid sequence gives).
bool FileHolds(const QByteArray& file, const QString& value)
{
    static const QRegularExpression number(QStringLiteral("^-?([0-9]+(\\.[0-9]+)?|nan|inf)$"));
    if (value == QLatin1String("NULL") || value == QLatin1String("Blob") || number.match(value).hasMatch())
        return true;
    for (const QString& piece : value.split(QChar(QChar::ReplacementCharacter), Qt::SkipEmptyParts))
        if (!file.contains(piece.toUtf8()))
            return false;
    return true;
}

class Damaged : public testing::Test {
public:
    TestFolders folders;
    MessageBoxRecorder boxes;
    QString original;
    QByteArray bytes;
    qint64 root = 0;
    qint64 spillRowid = 0;
    std::map<qint64, QStringList> libraryRows;

    void SetUp() override
    {
        original = folders.Path("base.db");
        {
            DbBuilder b(original, DbOptions {kPage, "UTF-8"});
            b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b BLOB, c TEXT)");
            b.Exec("BEGIN");
            for (int i = 1; i <= 400; ++i)
                b.Run("INSERT INTO t(id, a, b, c) VALUES(?, ?, ?, ?)",
                      {int64_t(i), std::string("row ") + std::to_string(i), Blob {{uint8_t(i)}}, std::string("c")});
            b.Exec("COMMIT");
            spillRowid = 1000;
            b.Run("INSERT INTO t(id, a, b, c) VALUES(?, ?, ?, ?)",
                  {int64_t(spillRowid), std::string("before"), Blob {std::vector<uint8_t>(1500, 7)},
                   std::string("after")});
        }
        bytes = ReadFileBytes(original);
        root = RootPageOf(original, "t");
        ASSERT_EQ(PageAt(root).Type(bytes), 5);
        ASSERT_EQ(ReadVarintAt(bytes, CellOf(spillRowid)), kSpillPayload);
        // 1,478 bytes on overflow pages of 508 each: a chain of three, the first of them in the file.
        const quint32 firstOverflow = Get32(bytes, FirstOverflowPointer());
        ASSERT_GE(firstOverflow, 2u);
        ASSERT_LE(qint64(firstOverflow), bytes.size() / kPage);
        ASSERT_NE(Get32(bytes, PageOffset(firstOverflow, kPage)), 0u);
        for (const DbRow& row : QueryRows(original, "SELECT id, a, b, c FROM t")) {
            const qint64 id = std::get<int64_t>(row[0]);
            libraryRows[id] = QStringList {QString::number(id), QString::fromStdString(std::get<std::string>(row[1])),
                                           QStringLiteral("Blob"), QString::fromStdString(std::get<std::string>(row[3]))};
        }
    }

    // Writes the damaged copy and shows table t from it.
    std::vector<QStringList> ShowDamaged(const QByteArray& damaged)
    {
        const QString path = folders.Path("damaged.db");
        WriteFileBytes(path, damaged);
        CorvanaSQLiteParser engine;
        if (!OpenLikeTheViewer(engine, path) || engine.m_arrTableNames.isEmpty())
            return {};
        auto shown = ShowTable(engine, path, QStringLiteral("t"));
        return shown->pane.lists[0];
    }

    // Every delivered row is the library's row of that id (or a prefix of it), each id at most once.
    std::set<qint64> CheckRows(const std::vector<QStringList>& rows, bool allowPrefix = false)
    {
        std::set<qint64> ids;
        for (const QStringList& row : rows) {
            EXPECT_FALSE(row.isEmpty());
            if (row.isEmpty())
                continue;
            const qint64 id = row[0].toLongLong();
            EXPECT_TRUE(ids.insert(id).second) << "row " << id << " delivered twice";
            const auto it = libraryRows.find(id);
            EXPECT_NE(it, libraryRows.end()) << "unknown row " << id;
            if (it == libraryRows.end())
                continue;
            if (allowPrefix)
                EXPECT_EQ(row, it->second.mid(0, row.size()));
            else
                EXPECT_EQ(row, it->second);
        }
        return ids;
    }

    // What a file whose damage lies on the given pages must still give: each row of an
    // undamaged leaf below undamaged interior pages, exactly as the library returns it (the
    // spilled row may lose its chain to a damaged page), and no value the file does not hold.
    void CheckDamagedPages(const QByteArray& damaged, const std::set<qint64>& damagedPages)
    {
        const auto rows = ShowDamaged(damaged);
        for (const QStringList& row : rows)
            for (const QString& value : row)
                EXPECT_TRUE(FileHolds(damaged, value)) << value.toStdString();
        std::vector<qint64> leaves;
        std::set<qint64> interior;
        CollectLeaves(bytes, root, leaves, &interior);
        for (qint64 page : interior)
            if (damagedPages.count(page))
                return; // which leaves are still reached is not known
        for (qint64 leaf : leaves) {
            if (damagedPages.count(leaf))
                continue;
            for (qint64 id : RowidsOfLeaf(bytes, leaf)) {
                if (id != spillRowid) {
                    EXPECT_NE(std::find(rows.begin(), rows.end(), libraryRows.at(id)), rows.end())
                        << "row " << id << " of undamaged leaf " << leaf << " is missing";
                }
            }
        }
    }

    std::set<qint64> AllIds() const
    {
        std::set<qint64> ids;
        for (const auto& [id, row] : libraryRows)
            ids.insert(id);
        return ids;
    }

    std::set<qint64> Without(const std::set<qint64>& missing) const
    {
        std::set<qint64> ids = AllIds();
        for (qint64 id : missing)
            ids.erase(id);
        return ids;
    }

    std::set<qint64> RowsBelow(qint64 page) const
    {
        std::vector<qint64> leaves;
        CollectLeaves(bytes, page, leaves);
        std::set<qint64> ids;
        for (qint64 leaf : leaves)
            for (qint64 id : RowidsOfLeaf(bytes, leaf))
                ids.insert(id);
        return ids;
    }

    qint64 LeafHolding(qint64 rowid) const
    {
        std::vector<qint64> leaves;
        CollectLeaves(bytes, root, leaves);
        for (qint64 leaf : leaves)
            if (RowidsOfLeaf(bytes, leaf).count(rowid))
                return leaf;
        return 0;
    }

    // The cell of rowid on its leaf: offset of the cell in the file.
    qint64 CellOf(qint64 rowid) const
    {
        const qint64 leaf = LeafHolding(rowid);
        const Page p = PageAt(leaf);
        for (int i = 0; i < p.Cells(bytes); ++i) {
            int len = 0;
            ReadVarintAt(bytes, p.Cell(bytes, i), &len);
            if (ReadVarintAt(bytes, p.Cell(bytes, i) + len) == rowid)
                return p.Cell(bytes, i);
        }
        return 0;
    }

    // The spilled row's payload: a 6-byte header (its size, then serial types 0 for the rowid
    // alias, 25 for "before", 3012 in two bytes for the 1,500-byte BLOB, 23 for "after") and
    // 0 + 6 + 1500 + 5 bytes of values: 1,517 bytes.
    static constexpr qint64 kSpillPayload = 1517;
    // Its cell on a 512-byte table leaf: the payload size (a two-byte varint) and the rowid (one
    // byte below 128, two up to 16383), then the local part, then the first overflow page number.
    // More than U - 35 = 477 bytes do not stay on the page; M = (U - 12) * 32 / 255 - 23 = 39, and
    // M + (1517 - M) % (U - 4) = 501 is more than 477, so the local part is M: 39 bytes.
    static constexpr qint64 kSpillLocal = 39;

    // File offset of the first overflow page number of the spilled row.
    qint64 FirstOverflowPointer() const
    {
        EXPECT_LT(spillRowid, 16384);
        return CellOf(spillRowid) + 2 + (spillRowid < 128 ? 1 : 2) + kSpillLocal;
    }
};

struct Case {
    const char* name;
    // Damages the file; returns the ids that must be delivered (checked exactly).
    std::function<std::set<qint64>(Damaged&, QByteArray&)> damage;
    bool prefixRows = false; // a row may stop early (its payload ended)
};

TEST_F(Damaged, EachDamageSkipsOnlyWhatItTouches)
{
    const std::vector<qint64> leaves = [&] {
        std::vector<qint64> l;
        CollectLeaves(bytes, root, l);
        return l;
    }();
    ASSERT_GE(leaves.size(), 4u);
    const std::vector<quint32> rootChildren = PageAt(root).Children(bytes);

    const std::vector<Case> cases = {
        {"unknown page type on a leaf",
         [&](Damaged& t, QByteArray& f) {
             f[PageAt(leaves[1]).start] = char(7);
             return t.Without(RowidsOfLeaf(t.bytes, leaves[1]));
         }},
        {"cell count too large on the root",
         [&](Damaged&, QByteArray& f) {
             Put16(f, PageAt(root).start + 3, 0xFFFF);
             return std::set<qint64> {};
         }},
        {"child page 0",
         [&](Damaged& t, QByteArray& f) {
             Put32(f, PageAt(root).Cell(f, 0), 0);
             return t.Without(t.RowsBelow(rootChildren[0]));
         }},
        {"child beyond the file",
         [&](Damaged& t, QByteArray& f) {
             Put32(f, PageAt(root).Cell(f, 0), 0x00FFFFFF);
             return t.Without(t.RowsBelow(rootChildren[0]));
         }},
        {"child with the top bit set",
         [&](Damaged& t, QByteArray& f) {
             Put32(f, PageAt(root).Cell(f, 0), 0x80000002u);
             return t.Without(t.RowsBelow(rootChildren[0]));
         }},
        {"a cycle back to the root",
         [&](Damaged& t, QByteArray& f) {
             Put32(f, PageAt(root).start + 8, quint32(root));
             return t.Without(t.RowsBelow(rootChildren.back()));
         }},
        {"one leaf shared by every parent slot",
         [&](Damaged& t, QByteArray& f) {
             const Page p = PageAt(root);
             for (int i = 0; i < p.Cells(f); ++i)
                 Put32(f, p.Cell(f, i), quint32(leaves[0]));
             Put32(f, p.start + 8, quint32(leaves[0]));
             return RowidsOfLeaf(t.bytes, leaves[0]);
         }},
        {"cell pointer outside the page",
         [&](Damaged& t, QByteArray& f) {
             const Page p = PageAt(leaves[2]);
             const qint64 id = *RowidsOfLeaf(t.bytes, leaves[2]).begin();
             Put16(f, p.PointerSlot(f, 0), 0xFFFF);
             return t.Without({id});
         }},
        {"varint running off the page",
         [&](Damaged& t, QByteArray& f) {
             const Page p = PageAt(leaves[2]);
             const qint64 id = *RowidsOfLeaf(t.bytes, leaves[2]).begin();
             Put16(f, p.PointerSlot(f, 0), kPage - 2);
             f[p.start + kPage - 2] = char(0xFF);
             f[p.start + kPage - 1] = char(0xFF);
             return t.Without({id});
         }},
        {"nine-byte varint cut by the page end",
         [&](Damaged& t, QByteArray& f) {
             const Page p = PageAt(leaves[2]);
             const qint64 id = *RowidsOfLeaf(t.bytes, leaves[2]).begin();
             Put16(f, p.PointerSlot(f, 0), kPage - 8);
             for (int i = 1; i <= 8; ++i)
                 f[p.start + kPage - i] = char(0xFF);
             return t.Without({id});
         }},
        {"interior cell pointer in the last three bytes",
         [&](Damaged&, QByteArray& f) {
             Put16(f, PageAt(root).PointerSlot(f, 0), kPage - 3);
             return std::set<qint64> {}; // the root page ends there
         }},
        {"payload size larger than the cell's room",
         [&](Damaged& t, QByteArray& f) {
             // The cell nearest the start of the content area: its neighbour follows it.
             const Page p = PageAt(leaves[1]);
             int first = 0;
             for (int i = 1; i < p.Cells(f); ++i)
                 if (p.Cell(f, i) < p.Cell(f, first))
                     first = i;
             int len = 0;
             const qint64 payload = ReadVarintAt(f, p.Cell(f, first), &len);
             EXPECT_EQ(len, 1);
             f[p.Cell(f, first)] = char(payload + 60);
             return t.Without({ReadVarintAt(f, p.Cell(f, first) + 1)});
         }},
        {"header size beyond the payload",
         [&](Damaged& t, QByteArray& f) {
             const qint64 cell = t.CellOf(5);
             int a = 0, b = 0;
             ReadVarintAt(f, cell, &a);
             ReadVarintAt(f, cell + a, &b);
             f[cell + a + b] = char(0x7F);
             return t.Without({5});
         }},
        {"overflow chain in a loop",
         [&](Damaged& t, QByteArray& f) {
             const quint32 first = Get32(f, t.FirstOverflowPointer());
             Put32(f, PageOffset(first, kPage), first);
             return t.AllIds();
         },
         true},
        {"overflow chain leaving the file",
         [&](Damaged& t, QByteArray& f) {
             Put32(f, t.FirstOverflowPointer(), 0x7FFFFFFF);
             return t.AllIds();
         },
         true},
        {"file cut in the middle",
         [&](Damaged& t, QByteArray& f) {
             f.truncate(qsizetype(PageOffset(qint64(leaves[leaves.size() / 2]), kPage)));
             std::set<qint64> kept;
             for (qint64 leaf : leaves)
                 if (leaf < leaves[leaves.size() / 2])
                     for (qint64 id : RowidsOfLeaf(t.bytes, leaf))
                         kept.insert(id);
             return kept;
         },
         true},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray damaged = bytes;
        const std::set<qint64> expected = c.damage(*this, damaged);
        const auto rows = ShowDamaged(damaged);
        EXPECT_EQ(CheckRows(rows, c.prefixRows), expected);
    }
}

TEST_F(Damaged, ADescentIsFollowedUpToTheDepthLimit)
{
    // The root's right child is put at the end of a chain of interior pages without cells.
    const quint32 rightChild = Get32(bytes, PageAt(root).start + 8);
    const std::set<qint64> belowRight = RowsBelow(rightChild);
    for (const int chain : {CorvanaSQLiteParser::kMaxBtreeDepth - 2, CorvanaSQLiteParser::kMaxBtreeDepth - 1}) {
        SCOPED_TRACE(chain);
        QByteArray damaged = bytes;
        const qint64 first = bytes.size() / kPage + 1;
        damaged.append(QByteArray(chain * kPage, '\0'));
        for (int i = 0; i < chain; ++i) {
            const qint64 page = first + i;
            damaged[PageAt(page).start] = char(5);
            Put16(damaged, PageAt(page).start + 5, kPage);
            Put32(damaged, PageAt(page).start + 8, quint32(i + 1 < chain ? page + 1 : rightChild));
        }
        Put32(damaged, PageAt(root).start + 8, quint32(first));
        // The root is at depth 0, so the leaf is at depth chain + 1.
        const bool reached = chain + 1 < CorvanaSQLiteParser::kMaxBtreeDepth;
        EXPECT_EQ(CheckRows(ShowDamaged(damaged)), reached ? AllIds() : Without(belowRight));
    }
}

TEST_F(Damaged, ACellCountBeyondThePointerAreaReadsOnlyThePage)
{
    // More pointers than the page can hold, on a leaf.
    std::vector<qint64> leaves;
    CollectLeaves(bytes, root, leaves);
    QByteArray damaged = bytes;
    Put16(damaged, PageAt(leaves[1]).start + 3, 300);
    CheckDamagedPages(damaged, {leaves[1]});

    // And on the root, every one of them a pointer that stays inside the page: each names a child
    // beyond the file (0x01020102), and the page ends where its pointer area leaves the page.
    damaged = bytes;
    const Page p = PageAt(root);
    Put16(damaged, p.start + 3, 300);
    for (qint64 at = p.start + 12; at < p.start + kPage; at += 2)
        Put16(damaged, at, 0x0102);
    EXPECT_EQ(CheckRows(ShowDamaged(damaged)), std::set<qint64> {});
}

TEST_F(Damaged, BrokenChainKeepsTheValuesBeforeIt)
{
    QByteArray damaged = bytes;
    Put32(damaged, FirstOverflowPointer(), 0x7FFFFFFF);
    const auto rows = ShowDamaged(damaged);
    const auto spilled = std::find_if(rows.begin(), rows.end(), [&](const QStringList& r) {
        return r.value(0) == QString::number(spillRowid);
    });
    ASSERT_NE(spilled, rows.end());
    EXPECT_EQ(*spilled, (QStringList {"1000", "before"}));
}

TEST_F(Damaged, RecordsCannotShareAnOverflowChain)
{
    // A second spilled row whose chain is made to start on the first one's chain.
    const QString two = folders.Path("two.db");
    {
        DbBuilder b(two, DbOptions {kPage, "UTF-8"});
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b BLOB, c TEXT)");
        for (int id : {1, 2})
            b.Run("INSERT INTO t VALUES(?, ?, ?, ?)",
                  {int64_t(id), std::string("before"), Blob {std::vector<uint8_t>(1500, uint8_t(id))},
                   std::string("after")});
    }
    QByteArray damaged = ReadFileBytes(two);
    bytes = damaged; // the helpers below look at this file's pages
    root = RootPageOf(two, "t");
    spillRowid = 1;
    const quint32 firstChain = Get32(damaged, FirstOverflowPointer());
    spillRowid = 2;
    Put32(damaged, FirstOverflowPointer(), firstChain);
    const auto rows = ShowDamaged(damaged);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList {"1", "before", "Blob", "after"}));
    EXPECT_EQ(rows[1], (QStringList {"2", "before"}));
}

TEST_F(Damaged, AnOverflowPageNumberCutByThePageEndEndsTheRecord)
{
    // The only cell of a one-page table, moved one byte towards the end: its local part still
    // fits, the first overflow page number does not.
    const QString one = folders.Path("one.db");
    {
        DbBuilder b(one, DbOptions {kPage, "UTF-8"});
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b BLOB, c TEXT)");
        b.Run("INSERT INTO t VALUES(?, ?, ?, ?)",
              {int64_t(1), std::string("before"), Blob {std::vector<uint8_t>(1500, 7)}, std::string("after")});
    }
    QByteArray damaged = ReadFileBytes(one);
    const Page leaf = PageAt(RootPageOf(one, "t"));
    ASSERT_EQ(leaf.Type(damaged), 13);
    ASSERT_EQ(leaf.Cells(damaged), 1);
    const qint64 cell = leaf.Cell(damaged, 0);
    damaged.replace(cell + 1, leaf.start + kPage - cell - 1, damaged.mid(cell, leaf.start + kPage - cell - 1));
    Put16(damaged, leaf.PointerSlot(damaged, 0), quint32(cell - leaf.start + 1));
    EXPECT_EQ(ShowDamaged(damaged), (std::vector<QStringList> {{"1", "before"}}));
}

TEST_F(Damaged, RandomByteDamageKeepsTheUndamagedRows)
{
    std::mt19937 random(20261214);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        QByteArray damaged = bytes;
        std::set<qint64> damagedPages;
        const int hits = 1 + int(random() % 40);
        for (int i = 0; i < hits; ++i) {
            // Page 1 keeps its schema, so the table is still found.
            const qint64 at = kPage + qint64(random() % quint32(damaged.size() - kPage));
            damaged[at] = char(random());
            damagedPages.insert(at / kPage + 1);
        }
        CheckDamagedPages(damaged, damagedPages);
    }
}

} // namespace
