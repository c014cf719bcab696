/*
 * Keeps a 64-bit read position over a read-only file: Seek sets it from the start, the current
 * position or the end, and Read reads there and advances it.
 */
#include "reader/CFile64.h"

qint64 CFile64::Seek(qint64 offset, int origin)
{
    if (!m_file.IsOpen())
        return -1;
    qint64 base = 0;
    if (origin == FILE_CURRENT)
        base = m_nPosition;
    else if (origin == FILE_END)
        base = m_file.Size();
    else if (origin != FILE_BEGIN)
        return -1;
    // Rejects a negative base, an addition past INT64_MAX, and a negative result, leaving the
    // position unchanged; base 10 with offset -11 returns -1.
    if (base < 0 || (offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return -1;
    m_nPosition = base + offset;
    return m_nPosition;
}

qint64 CFile64::Read(void* buffer, qint64 count)
{
    const qint64 n = m_file.ReadAt(m_nPosition, buffer, count);
    // A failed (-1) or empty read leaves the position where it was.
    if (n > 0)
        m_nPosition += n;
    return n;
}
