// Deleted rows: records still standing in the free space and the freeblocks of table leaf pages.
#include "reader/CorvanaSQLiteParser.h"

void CorvanaSQLiteParser::DeliverDeletedRows(const quint8*, qint32, const QString&, IRecordPane*)
{
}

QString CorvanaSQLiteParser::ForLeafNodes(const quint8*, qint32)
{
    return {};
}

QString CorvanaSQLiteParser::GetDeletedItems(const quint8*, qint32)
{
    return {};
}

QString CorvanaSQLiteParser::GetDeletedRowData(const quint8*, const quint8*, qint32, qint32, qint64)
{
    return {};
}
