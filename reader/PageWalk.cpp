// The depth-first walk of one b-tree, cell headers, local payload sizes and varints.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"
#include "reader/PageFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

using btree::Get16;
using btree::Get32;
using btree::PageType;

// Pages are numbered from 1, and page n starts at (n - 1) * page size, so page 3 of a 4096-byte
// file starts at byte 8192. The result is true only when the whole page was read, so a last page
// cut short by the end of the file counts as unreadable.
bool CorvanaSQLiteParser::ReadPage(qint64 nPage, quint8* buffer) const
{
    if (nPage < 1 || nPage > m_nPageCount || m_nPageSize <= 0)
        return false;
    const qint64 offset = (nPage - 1) * m_nPageSize;
    if (offset >= m_nFileSize)
        return false;
    return m_file.ReadAt(offset, buffer, m_nPageSize) == m_nPageSize;
}

// Gives one walk of one b-tree its own visited set and progress span. While the walk runs it is
// the active walk, which ShowWalkProgress and the overflow-chain reader in
// RecordDecoder::NextSegment both consult. The previous active walk is put back afterwards.
bool CorvanaSQLiteParser::WalkBtree(qint32 nRootPage, const Windows& windows, bool bShowProgress,
                                    const QString& strTableName)
{
    if (m_nPageSize <= 0 || m_nPageCount <= 0)
        return false;
    // Page numbers are 32-bit: no page above that can be reached.
    BtreeWalk walk;
    // The vector is indexed by page number itself, so slot 0 is never used and the size is one
    // more than the page count.
    walk.visited.assign(size_t(std::min<qint64>(m_nPageCount, UINT32_MAX)) + 1, false);
    std::unique_ptr<quint8[]> buffer(new quint8[size_t(m_nPageSize)]);
    // Saving and restoring the outer walk lets a walk start while another is active without losing
    // that walk's visited pages or span.
    BtreeWalk* const outer = m_pActiveWalk;
    m_pActiveWalk = &walk;
    // The bar is reset to 0..100 only when progress is shown in the data dialog and no export is
    // running.
    if (windows.pDataDlg && windows.pProgress && bShowProgress && !m_bExporting) {
        windows.pProgress->SetRange(0, 100);
        windows.pProgress->SetPos(0);
    }
    const bool result = page_usage_btree(walk, buffer.get(), nRootPage, windows, bShowProgress, strTableName);
    m_pActiveWalk = outer;
    return result;
}

bool CorvanaSQLiteParser::page_usage_btree(BtreeWalk& walk, quint8* pBuffer, qint32 nPage, const Windows& windows,
                                           bool bShowProgress, const QString& strTableName)
{
    bool result = false;
    platform::Guarded("CorvanaSQLiteParser::page_usage_btree", __LINE__, [&] {
        if (Yield())
            return;
        // Page 1 begins with the 100-byte database file header, so its b-tree page header starts
        // at offset 100. On every other page it starts at 0.
        const qint32 h = nPage == 1 ? 100 : 0;
        if (nPage < 1 || qint64(nPage) > m_nPageCount)
            return;
        // A page already seen on this walk (a cycle, or a page shared by two parents) and a
        // descent deeper than any real b-tree are not followed.
        if (walk.depth >= kMaxBtreeDepth || size_t(nPage) >= walk.visited.size() || walk.visited[size_t(nPage)])
            return;
        // The page is marked before it is read, so a page that fails to read is still never tried
        // again on this walk.
        walk.visited[size_t(nPage)] = true;
        if (!ReadPage(nPage, pBuffer))
            return;
        const std::optional<btree::PageHeader> header = btree::ReadPageHeader(pBuffer, pBuffer + m_nPageSize, h);
        if (!header)
            return;
        const qint32 cells = qint32(header->cellCount);
        if (cells == 0 && windows.pStatusWnd && windows.pProgress && windows.pStop) {
            windows.pProgress->Show(false);
            windows.pStop->Show(false);
        }
        // Each cell needs at least a 2-byte pointer in the page, so a count equal to or above the
        // page size cannot be real. For example, a 4096-byte page cannot hold 4096 cells.
        if (cells >= m_nPageSize)
            return;
        if (btree::IsInterior(header->type)) {
            // The depth goes up only around the descent into the children, and that is what
            // kMaxBtreeDepth limits.
            ++walk.depth;
            const bool ok = GetDataForInteriorNode(walk, pBuffer, h, windows, cells, strTableName);
            --walk.depth;
            if (!ok)
                return;
        }
        // An interior index page holds records too, one in each cell.
        if (header->type != PageType::InteriorTable) {
            result = GetDataForLeafNode(pBuffer, h, strTableName, windows.pDataDlg, nPage, windows.pProgress,
                                        bShowProgress, cells, windows.pStatusWnd);
            return;
        }
        // An interior table page yields no rows of its own. Success means its children were
        // walked.
        result = true;
    });
    return result;
}

bool CorvanaSQLiteParser::GetDataForInteriorNode(BtreeWalk& walk, const quint8* pBuffer, qint32 nHeaderOffset,
                                                 const Windows& windows, qint32 nCellCount,
                                                 const QString& strTableName)
{
    bool result = true;
    platform::Guarded("CorvanaSQLiteParser::GetDataForInteriorNode", __LINE__, [&] {
        const bool driveProgress = windows.pDataDlg && windows.pProgress && !m_bExporting;
        // Child k of the page's n + 1 children stands for part k of the page's share of the tree.
        const double from = walk.spanFrom;
        const double to = walk.spanTo;
        // For example, with a span of 0..1 and 3 cells the part is 0.25: child 0 covers 0..0.25,
        // and the right-most child (k = 3) covers 0.75..1.
        const double part = (to - from) / (double(nCellCount) + 1);
        auto walkChild = [&](quint32 child, qint32 k) {
            bool childResult = true;
            walk.spanFrom = from + part * k;
            walk.spanTo = from + part * (k + 1);
            platform::Guarded("CorvanaSQLiteParser::GetDataForInteriorNode", __LINE__, [&] {
                // Each child gets its own buffer because the parent's pBuffer is still read for
                // the remaining cell pointers after the recursion returns.
                std::unique_ptr<quint8[]> buffer(new quint8[size_t(m_nPageSize)]);
                // A number with the top bit set counts as negative and is refused by the child.
                childResult = page_usage_btree(walk, buffer.get(), qint32(child), windows, true, strTableName);
            });
            // The parent's span is restored so that the next sibling's part is computed from it,
            // not from the child's part.
            walk.spanFrom = from;
            walk.spanTo = to;
            return childResult;
        };
        for (qint32 i = 0; i < nCellCount; ++i) {
            bool endPage = false;
            bool childOk = true;
            const bool cellRan = platform::Guarded("CorvanaSQLiteParser::GetDataForInteriorNode", __LINE__, [&] {
                if (Yield()) {
                    result = false;
                    endPage = true;
                    return;
                }
                // On an interior page the cell pointer array starts 12 bytes after the page header
                // start: 8 header bytes plus the 4-byte right-most pointer. For example, cell 2 of
                // page 1 is at 100 + 12 + 4 = 116.
                const qint64 slot = qint64(nHeaderOffset) + 12 + 2 * qint64(i);
                if (slot + 2 > m_nPageSize) {
                    result = false;
                    endPage = true;
                    return;
                }
                const quint32 p = Get16(pBuffer + slot);
                // An interior cell begins with the 4-byte number of its left child, so those 4
                // bytes must lie inside the usable area.
                if (qint64(p) + 4 > UsableSize()) {
                    result = false;
                    endPage = true;
                    return;
                }
                childOk = walkChild(Get32(pBuffer + p), i);
            });
            // A stop request or a bad cell pointer ends this page at once, so the right-most child
            // is not walked and the result is false.
            if (endPage)
                return;
            if ((childOk || !cellRan) && driveProgress)
                ShowWalkProgress(windows.pProgress, (double(i) + 1) / (double(nCellCount) + 1));
        }
        // The right-most child number sits at offset 8 of the page header. It is walked last, as
        // part k = nCellCount, the top slice of the span.
        walkChild(Get32(pBuffer + nHeaderOffset + 8), nCellCount);
        if (Yield())
            result = false;
    });
    return result;
}

// Maps a share of the current page's children onto the active walk's span as a position from 0 to
// 100. For example, a span of 0.25..0.5 with share 0.5 gives 37.5, which floors to 37. Inside a
// walk the bar never moves back. Outside a walk the share covers 0..1 and is set as is.
void CorvanaSQLiteParser::ShowWalkProgress(IProgressBar* pProgress, double share)
{
    const double from = m_pActiveWalk ? m_pActiveWalk->spanFrom : 0.0;
    const double to = m_pActiveWalk ? m_pActiveWalk->spanTo : 1.0;
    // The 1e-6 keeps a product such as 0.29 * 100 = 28.999... from flooring to 28.
    const int pos = int(std::floor((from + (to - from) * std::clamp(share, 0.0, 1.0)) * 100 + 1e-6));
    if (m_pActiveWalk) {
        if (pos <= m_pActiveWalk->shownPos)
            return;
        m_pActiveWalk->shownPos = pos;
    }
    pProgress->SetPos(pos);
}

// Reads the cell head and the local payload size. For a table page it records the rowid, then
// decodes the record into items. The result is true in every case. When the head cannot be read,
// nLocalSize and strRowId are left unchanged and no items are added. Decoding runs in its own
// guarded step, so the rowid already stored survives a failed decode.
bool CorvanaSQLiteParser::page_usage_cell(quint8 nPageType, const quint8* pCell, const quint8* pPageEnd,
                                          qint32 nPageNumber, qint64& nLocalSize, ItemList& items,
                                          QString& strRowId, const QString& strTableName)
{
    Q_UNUSED(nPageNumber);
    std::optional<btree::CellHead> head;
    platform::Guarded("CorvanaSQLiteParser::page_usage_cell", __LINE__, [&] {
        const std::optional<PageType> type = btree::PageTypeOf(nPageType);
        // A table interior cell holds no record; a cell head that runs off the page leaves the
        // cell unreadable.
        if (!type || !btree::HasPayload(*type) || pCell >= pPageEnd)
            return;
        head = btree::ReadCellHead(*type, pCell, pPageEnd);
        if (!head)
            return;
        // The local part depends on the page type, because table leaves and index pages split
        // payloads at different sizes.
        nLocalSize = LocalPayloadSize(head->payloadSize, nPageType);
        if (btree::IsTable(*type)) {
            m_nLastRowId = head->rowid;
            m_strLastRowId = QString::number(head->rowid);
            strRowId = m_strLastRowId;
        }
    });
    if (head) {
        platform::Guarded("CorvanaSQLiteParser::page_usage_cell", __LINE__, [&] {
            describeContent(pCell + head->size, pPageEnd, nLocalSize, head->payloadSize, items, strTableName);
        });
    }
    return true;
}

qint64 CorvanaSQLiteParser::LocalPayloadSize(qint64 nPayloadSize, quint8 nPageType) const
{
    // Any flag but a table leaf's takes the index sizes.
    return btree::LocalPayloadSize(nPayloadSize, btree::PageTypeOf(nPageType).value_or(PageType::LeafIndex),
                                   UsableSize());
}

int CorvanaSQLiteParser::ReadVarint(const quint8* p, const quint8* end, qint64& value)
{
    return btree::ReadVarint(p, end, value);
}
