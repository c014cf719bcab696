#pragma once
// The one process-wide connection to the exported SQLite database; null whenever none is open.
struct sqlite3;

extern sqlite3* g_pExportDb;

// Closes the export connection (if any) and leaves g_pExportDb null.
void CloseExportDatabase();
// Finalizes the statements the export keeps prepared on the export connection.
void ReleaseExportStatements();
