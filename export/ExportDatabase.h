#pragma once
// The one process-wide connection to the exported SQLite database; null whenever none is open.
struct sqlite3;

extern sqlite3* g_pExportDb;

// Closes the export connection (if any) and leaves g_pExportDb null.
void CloseExportDatabase();
// Finalizes the statements the export keeps prepared on the export connection.
void ReleaseExportStatements();
// Gives the tables made from the plain form of their text their own text, where it stands in
// the export database; the others keep the plain text (told in the deep log).
void PutTableTextsInPlace();
