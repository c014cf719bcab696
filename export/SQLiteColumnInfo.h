#pragma once
// One column of the table being read, as the working database reports it.
#include <QString>

#include <memory>
#include <vector>

struct SQLiteColumnInfo {
    QString m_strName;
    QString m_strType;          // declared type as written, size included; empty when none
    QString m_strNotNull;       // "1" when declared NOT NULL, else "0"
    QString m_strDefaultValue;  // SQL text of the default, quotes included; empty when none
    QString m_strPrimaryKey;    // "0", or the 1-based position in the primary key
    QString m_strAutoIncrement; // "1" or "0"
    // How the column is kept (pragma_table_xinfo's "hidden"): 0 ordinary, 2 a VIRTUAL generated
    // column (never in the record), 3 a STORED generated column (in the record at its place).
    int m_nHidden = 0;
    bool IsGenerated() const { return m_nHidden == 2 || m_nHidden == 3; }
    bool IsInRecord() const { return m_nHidden != 1 && m_nHidden != 2; }
};

// The engine's column list. Shared ownership: the record pane's copy keeps the records alive,
// so it can never read a record that the engine has let go of.
using ColumnInfoList = std::vector<std::shared_ptr<SQLiteColumnInfo>>;
