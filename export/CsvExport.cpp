// The CSV export target: one file per table and record kind, one per view, index or trigger,
// in UTF-8. Fields follow RFC 4180; a table's header and rows have the same number of fields.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"
#include "platform/FileSystem.h"

namespace {

// One field: enclosed in double quotes, its own quotes doubled, when it holds a comma, a double
// quote, CR or LF.
void AppendField(QString& line, QStringView value)
{
    bool quote = false;
    for (QChar c : value)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    if (!quote) {
        line += value;
        return;
    }
    line += QLatin1Char('"');
    for (QChar c : value) {
        if (c == u'"')
            line += QLatin1Char('"');
        line += c;
    }
    line += QLatin1Char('"');
}

QString FolderFor(const QString& exportFolder, bool deleted)
{
    return deleted ? platform::JoinPath(exportFolder, QStringLiteral("Deleted")) : exportFolder;
}

QString TitleOf(ObjectKind kind)
{
    switch (kind) {
    case OBJKIND_VIEW:
        return QStringLiteral("View");
    case OBJKIND_INDEX:
        return QStringLiteral("Index");
    case OBJKIND_TRIGGER:
        return QStringLiteral("Trigger");
    default:
        return {};
    }
}

// The file of a table's active or deleted rows, claimed once per table.
const QString& TableFile(CorvanaSQLiteParser& engine, ExportTableFiles& table, bool deleted)
{
    QString& path = table.csvPath[deleted ? 1 : 0];
    if (path.isEmpty()) {
        const QString folder = FolderFor(engine.m_strOutputFolder, deleted);
        path = platform::JoinPath(folder, engine.m_exportFiles.Claim(folder, ExportFileStem(table.tableName),
                                                                     QStringLiteral(".csv"),
                                                                     QStringLiteral("Table\n") + table.tableName));
    }
    return path;
}

} // namespace

QString CorvanaSQLiteParser::CsvObjectFile(const QString& name, ObjectKind kind)
{
    const QString title = TitleOf(kind);
    const QString file =
        m_exportFiles.Claim(m_strOutputFolder, ExportFileStem(name), QStringLiteral(".csv"),
                            title + QLatin1Char('\n') + name, QStringLiteral(" (%1)").arg(title.toLower()));
    return platform::JoinPath(m_strOutputFolder, file);
}

bool CorvanaSQLiteParser::WriteTableMetaDataInCSVFile(const QString& name, ObjectKind kind, bool deleted)
{
    if (m_pExportTarget)
        return m_pExportTarget->WriteTableMetaDataInCSVFile(name, kind, deleted);
    platform::Guarded("CorvanaSQLiteParser::WriteTableMetaDataInCSVFile", __LINE__, [&] {
        QByteArray bytes;
        QString path;
        if (kind == OBJKIND_TABLE) {
            QString header;
            for (qsizetype i = 0; i < qsizetype(m_lstColumnInfo.size()); ++i) {
                if (i > 0)
                    header += QLatin1Char(',');
                QString field = m_lstColumnInfo[size_t(i)]->m_strName;
                field.replace(QLatin1Char(','), QLatin1Char(' '));
                AppendField(header, field);
            }
            path = TableFile(*this, ExportTableFor(name), deleted);
            if (!m_bCsvBomWritten) {
                bytes = QByteArrayLiteral("\xEF\xBB\xBF");
                m_bCsvBomWritten = true;
            }
            bytes += header.toUtf8() + QByteArrayLiteral("\r\n");
        } else if (!TitleOf(kind).isEmpty()) {
            path = CsvObjectFile(name, kind);
            bytes = (TitleOf(kind) + QStringLiteral(" Detail\r\n")).toUtf8();
        } else {
            return;
        }
        if (!m_csvFile.Path().isEmpty() && !m_csvFile.Close())
            ExportFileFailed("CorvanaSQLiteParser::WriteTableMetaDataInCSVFile", __LINE__,
                             QStringLiteral("Could not write"), m_csvFile.Path());
        else if (!m_exportOutcome.CurrentFailed()
                 && !platform::WriteNewFile(path, bytes.constData(), bytes.size()))
            ExportFileFailed("CorvanaSQLiteParser::WriteTableMetaDataInCSVFile", __LINE__,
                             QStringLiteral("Could not write"), path);
    });
    return true;
}

bool CorvanaSQLiteParser::AppendCsvBytes(const QString& path, const QByteArray& bytes)
{
    const QString action = QStringLiteral("Could not write");
    // The file held open is finished before another one is begun: its failure is its own.
    const QString previous = m_csvFile.Path();
    if (!previous.isEmpty() && previous != path && !m_csvFile.Close()) {
        ExportFileFailed("CorvanaSQLiteParser::InsertRowInTable", __LINE__, action, previous);
        return false;
    }
    if (!m_csvFile.Append(path, bytes.constData(), bytes.size())) {
        ExportFileFailed("CorvanaSQLiteParser::InsertRowInTable", __LINE__, action, path);
        return false;
    }
    m_exportOutcome.Written();
    return true;
}

bool CorvanaSQLiteParser::InsertCsvLine(const QString& text, const QString& name, bool deleted)
{
    QString path;
    QString line;
    if (m_nObjectKind == OBJKIND_TABLE) {
        path = TableFile(*this, ExportTableFor(name), deleted);
        // The row text: every value followed by the token, then "\n".
        const QString token = RowValueToken();
        QStringView rest(text);
        if (rest.endsWith(QLatin1Char('\n')))
            rest.chop(1);
        qsizetype fields = 0;
        line.reserve(text.size() + 8);
        for (qsizetype at = rest.indexOf(token); at >= 0 || !rest.isEmpty(); at = rest.indexOf(token)) {
            if (fields > 0)
                line += QLatin1Char(',');
            AppendField(line, at >= 0 ? rest.left(at) : rest);
            ++fields;
            rest = at >= 0 ? rest.mid(at + token.size()) : QStringView();
        }
        // As many fields as the header.
        for (; fields < qsizetype(m_lstColumnInfo.size()); ++fields)
            if (fields > 0)
                line += QLatin1Char(',');
        line += QLatin1Char('\n');
    } else {
        path = CsvObjectFile(name, m_nObjectKind);
        line = text;
    }
    return AppendCsvBytes(path, line.toUtf8());
}
