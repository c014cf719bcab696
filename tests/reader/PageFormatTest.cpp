// The page-format readers on hand-made bytes, with the numbers worked out by hand from the file
// format: page headers of every type, cell heads, and both cut short by the end they are given.
#include "reader/PageFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using btree::PageType;

TEST(PageFormat, PageHeaders)
{
    struct Case {
        const char* name;
        std::vector<quint8> bytes;
        qint64 at;
        std::optional<btree::PageHeader> expected;
    };
    std::vector<quint8> pageOne(100, 0xEE); // the file header stands before page 1's b-tree header
    pageOne.insert(pageOne.end(), {0x05, 0x00, 0x00, 0x00, 0x02, 0x0F, 0xF0, 0x00, 0x00, 0x00, 0x01, 0x2C});
    const Case cases[] = {
        // 0x64 = 100, 0x0FA0 = 4000; the cell pointers follow the 8 header bytes.
        {"table leaf", {0x0D, 0x00, 0x64, 0x00, 0x03, 0x0F, 0xA0, 0x02}, 0,
         btree::PageHeader {PageType::LeafTable, 100, 3, 4000, 2, 0, 8}},
        // Page 1: right child 0x012C = 300, cell pointers at 100 + 12.
        {"table interior on page 1", pageOne, 100, btree::PageHeader {PageType::InteriorTable, 0, 2, 4080, 0, 300, 112}},
        {"index leaf", {0x0A, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00}, 0,
         btree::PageHeader {PageType::LeafIndex, 256, 256, 512, 0, 0, 8}},
        {"index interior", {0x02, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x07, 0x80, 0x00, 0x00, 0x01}, 0,
         btree::PageHeader {PageType::InteriorIndex, 0, 1, 65535, 7, 0x80000001u, 12}},
        // A content start of 0 stands for 65536.
        {"content start 65536", {0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0,
         btree::PageHeader {PageType::LeafTable, 0, 0, 65536, 0, 0, 8}},
        {"no page type", {0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, std::nullopt},
        {"zero flag", std::vector<quint8>(12, 0), 0, std::nullopt},
        // An interior header needs 12 bytes, a leaf header 8.
        {"interior header cut short", {0x05, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00}, 0,
         std::nullopt},
        {"leaf header cut short", {0x0D, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00}, 0, std::nullopt},
        {"header at the end", {0x0D}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(btree::ReadPageHeader(c.bytes.data(), c.bytes.data() + c.bytes.size(), c.at) == c.expected);
    }
}

TEST(PageFormat, CellHeads)
{
    struct Case {
        const char* name;
        PageType type;
        std::vector<quint8> bytes;
        std::optional<btree::CellHead> expected;
    };
    const std::vector<quint8> nines(9, 0xFF);
    std::vector<quint8> longRowid {0x03};
    longRowid.insert(longRowid.end(), nines.begin(), nines.end());
    const Case cases[] = {
        // 0x81 0x00 = 128: the rowid takes two bytes, the payload begins 3 bytes in.
        {"table leaf", PageType::LeafTable, {0x05, 0x81, 0x00, 0x02}, btree::CellHead {0, 5, 128, 3}},
        // Nine bytes of 0xFF are -1.
        {"table leaf, rowid of nine bytes", PageType::LeafTable, longRowid, btree::CellHead {0, 3, -1, 10}},
        {"index leaf", PageType::LeafIndex, {0x81, 0x00, 0x03}, btree::CellHead {0, 128, 0, 2}},
        // Child 300, key 0x87 0x68 = 7 * 128 + 104 = 1000; no payload.
        {"table interior", PageType::InteriorTable, {0x00, 0x00, 0x01, 0x2C, 0x87, 0x68}, btree::CellHead {300, 0, 1000, 6}},
        {"index interior", PageType::InteriorIndex, {0x00, 0x00, 0x00, 0x07, 0x0A, 0x02}, btree::CellHead {7, 10, 0, 5}},
        // Cut short by the end: the rowid's last byte, the payload size, the child number.
        {"rowid cut short", PageType::LeafTable, {0x05, 0x81}, std::nullopt},
        {"payload size cut short", PageType::LeafIndex, {0x81}, std::nullopt},
        {"child cut short", PageType::InteriorIndex, {0x00, 0x00, 0x07}, std::nullopt},
        {"key cut short", PageType::InteriorTable, {0x00, 0x00, 0x00, 0x07}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(btree::ReadCellHead(c.type, c.bytes.data(), c.bytes.data() + c.bytes.size()) == c.expected);
    }
}

// The flag bytes of the four page types, and the sizes that follow from a type.
TEST(PageFormat, PageTypes)
{
    for (int flag = 0; flag < 256; ++flag) {
        const bool known = flag == 2 || flag == 5 || flag == 10 || flag == 13;
        EXPECT_EQ(btree::PageTypeOf(quint8(flag)).has_value(), known) << flag;
    }
    EXPECT_TRUE(btree::IsInterior(PageType::InteriorIndex) && btree::IsInterior(PageType::InteriorTable));
    EXPECT_TRUE(btree::IsLeaf(PageType::LeafIndex) && btree::IsLeaf(PageType::LeafTable));
    EXPECT_TRUE(btree::IsTable(PageType::LeafTable) && btree::IsTable(PageType::InteriorTable));
    EXPECT_FALSE(btree::IsTable(PageType::LeafIndex) || btree::IsTable(PageType::InteriorIndex));
    EXPECT_FALSE(btree::HasPayload(PageType::InteriorTable));
    // U = 4096: a table leaf keeps up to U - 35 bytes, other pages (U - 12) * 64 / 255 - 23.
    EXPECT_EQ(btree::MaxLocal(PageType::LeafTable, 4096), 4061);
    EXPECT_EQ(btree::MaxLocal(PageType::InteriorIndex, 4096), 1002);
    EXPECT_EQ(btree::MinLocal(4096), 489);
}

} // namespace
