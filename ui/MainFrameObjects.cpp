// The frame's work on database objects: reading a chosen file into the tree, removing checked
// databases, filling the record pane for a tree item, and saving the checked objects.
#include "ui/MainFrame.h"

#include "platform/DeepLog.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "reader/CorvanaSQLiteParser.h"
#include "ui/Panes.h"
#include "ui/ProgressDialogs.h"
#include "ui/RecordPane.h"
#include "ui/SaveReport.h"
#include "ui/SaveSQLiteFile.h"
#include "ui/ShellOpen.h"
#include "ui/StatusControls.h"

// Returns null when there is no right view, so callers such as ResetRecordPane check the result
// before using it.
CTabbedDialog* CMainFrame::TabbedDialog() const
{
    return m_pRightView ? m_pRightView->TabbedDialog() : nullptr;
}

// Chains both lookups, so a missing right view and a tabbed dialog without a data dialog both give
// null.
CDialogForData* CMainFrame::DataDialog() const
{
    CTabbedDialog* tabs = TabbedDialog();
    return tabs ? tabs->DataDialog() : nullptr;
}

// Strips at most one leading '[' and one trailing ']', each on its own: "[Order Items]" gives
// "Order Items", "[abc" gives "abc", "[[x]]" gives "[x]", and an empty name stays empty.
QString CMainFrame::RemoveBrackets(const QString& name)
{
    QString out = name;
    if (out.startsWith(QLatin1Char('[')))
        out.remove(0, 1);
    if (out.endsWith(QLatin1Char(']')))
        out.chop(1);
    return out;
}

// From the invisible root this sorts the databases and, two levels down, the objects in each
// category, while the categories keep their insertion order (Tables, Indexes, Views, Triggers). A
// grandchild with children is sorted once more by the recursive call. The order comes from
// CTreeItem::operator<, because InsertItem makes every item a CTreeItem.
void CMainFrame::SortTreeItems(QTreeWidgetItem* item)
{
    if (!item)
        return;
    item->sortChildren(0, Qt::AscendingOrder);
    for (int c = 0; c < item->childCount(); ++c) {
        QTreeWidgetItem* child = item->child(c);
        for (int g = 0; g < child->childCount(); ++g) {
            QTreeWidgetItem* grandchild = child->child(g);
            grandchild->sortChildren(0, Qt::AscendingOrder);
            if (grandchild->childCount() > 0)
                SortTreeItems(grandchild);
        }
    }
}

// Empties all three lists, blanks the object text and hides the lists. Without a tabbed dialog it
// does nothing, and the list steps are skipped until the data dialog exists, which FillItem
// creates.
void CMainFrame::ResetRecordPane()
{
    CTabbedDialog* tabs = TabbedDialog();
    if (!tabs)
        return;
    tabs->SetTabStates(1, 0, 0);
    tabs->ClearColumnList();
    if (CDialogForData* data = tabs->DataDialog()) {
        for (int list : {LIST_RECORDS, LIST_PROPERTIES, LIST_DELETED})
            data->ClearList(list);
        data->SetObjectText(QString());
        for (int list : {LIST_RECORDS, LIST_DELETED, LIST_PROPERTIES})
            data->List(list)->hide();
    }
}

// Hands the file to the parser first, then builds a subtree from what the parser read: a root
// whose text is the path, which RemoveCheckedFiles and SwitchToDatabase later use as the key, and
// a Tables category followed by Indexes, Views and Triggers. The whole tree is sorted last.
void CMainFrame::OpenDatabase(const QString& path)
{
    CorvanaSQLiteParser& engine = *m_pParser;
    engine.AddDatabase(path);
    ResetRecordPane();
    // When no table names were read, the stop flag is set and the add dialog hidden, but the root
    // and categories below are still built.
    if (engine.m_arrTableNames.isEmpty()) {
        m_bStop = true;
        m_pDbAddDlg->hide();
    }

    QTreeWidgetItem* root = m_pLeftView->InsertItem(path, TREEIMG_DATABASE, nullptr);
    QTreeWidgetItem* tables = m_pLeftView->InsertItem(QStringLiteral("Tables"), TREEIMG_CATEGORY, root);
    root->setExpanded(true);
    // A category is expanded only once it gets a child. For example, a table named [a"b] shows as
    // "a b", while ObjectName still returns [a"b].
    for (const QString& name : std::as_const(engine.m_arrTableNames)) {
        // The text shows the name without brackets and with blanks for double quotes; the item
        // keeps the real name, which is what it leads to.
        m_pLeftView->InsertItem(RemoveBrackets(name).replace(QLatin1Char('"'), QLatin1Char(' ')), TREEIMG_OBJECT,
                                tables)
            ->setData(0, CTreeItem::kObjectNameRole, name);
        tables->setExpanded(true);
    }
    const std::pair<QString, const SchemaList*> categories[] = {
        {QStringLiteral("Indexes"), &engine.m_pIndexList},
        {QStringLiteral("Views"), &engine.m_pViewList},
        {QStringLiteral("Triggers"), &engine.m_pTriggerList},
    };
    for (const auto& [text, list] : categories) {
        QTreeWidgetItem* category = m_pLeftView->InsertItem(text, TREEIMG_CATEGORY, root);
        for (const QString& entry : std::as_const(**list)) {
            // The item text comes from the parser and no object-name role is set, so ObjectName
            // returns this text for indexes, views and triggers.
            m_pLeftView->InsertItem(engine.GetTableNameIndex(entry, 2), TREEIMG_OBJECT, category);
            category->setExpanded(true);
        }
    }
    m_pDbAddDlg->hide();
    SortTreeItems(m_pLeftView->GetTreeCtrl()->invisibleRootItem());
}

void CMainFrame::RemoveCheckedFiles()
{
    QTreeWidget* tree = m_pLeftView->GetTreeCtrl();
    QStringList paths;
    // Only the database rows' own boxes count here. Ticking a database through the tree also ticks
    // everything under it.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->checkState(0) == Qt::Checked)
            paths.append(tree->topLevelItem(i)->text(0));
    // With nothing checked, a notice is shown and nothing changes; a No answer below also leaves
    // everything as it was.
    if (paths.isEmpty()) {
        platform::ShowMessageBox(QStringLiteral("Please select the db file to remove."), platform::MbIcon::Information,
                                 platform::MbButtons::Ok, this);
        return;
    }
    if (platform::ShowMessageBox(QStringLiteral("Do you want to remove file?"), platform::MbIcon::Question,
                                 platform::MbButtons::YesNo, this)
        != platform::MbResult::Yes)
        return;
    // Runs from the end so that taking item i does not shift the indexes still to be visited.
    // Deleting the item also frees its children.
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i)
        if (tree->topLevelItem(i)->checkState(0) == Qt::Checked)
            delete tree->takeTopLevelItem(i);
    // The paths were gathered before the deletes because the items holding them are gone by now.
    for (const QString& path : std::as_const(paths)) {
        m_pParser->RemoveDatabase(path);
        ResetRecordPane();
    }
    m_wndStatusText->Show(false);
}

// Takes a persistent index because the request arrives as a posted event and the tree may change
// before it is handled. A stale index gives a null item, which ends at the early return below.
void CMainFrame::FillItem(const QPersistentModelIndex& index)
{
    m_wndStatusText->Show(false);
    m_wndProgress->Show(false);
    m_btnStop->Show(false);
    m_wndStatusText->SetText(QStringLiteral("Records:"));
    // What the saving dialog says if Esc brings it up during the fill.
    m_pSavingDlg->SetText(QStringLiteral("  Filling Process"));

    CTreeCtrlCustom* tree = m_pLeftView->GetTreeCtrl();
    QTreeWidgetItem* item = tree->itemFromIndex(index);
    CTabbedDialog* tabs = TabbedDialog();
    // The data dialog is created before DataDialog is read further down.
    tabs->CreateDataDialog();
    tabs->SetTabStates(1, 0, 0);
    QTreeWidgetItem* parent = item ? item->parent() : nullptr;
    // Only object items have a grandparent. A database root has no parent, and a category's parent
    // is a root that has none, so for both of these root is null.
    QTreeWidgetItem* root = parent ? parent->parent() : nullptr;
    if (!root) {
        // A database root or a category node: nothing is filled, the lists keep what they show.
        m_pSavingDlg->hide();
        return;
    }
    const QString name = CTreeItem::ObjectName(item);
    const QString category = parent->text(0);
    tabs->DisableTabs();

    CorvanaSQLiteParser& engine = *m_pParser;
    CDialogForData* data = tabs->DataDialog();
    // Every item switches the engine to its own database, also when it is the current one.
    if (engine.SwitchToDatabase(root->text(0))) {
        for (int list : {LIST_RECORDS, LIST_PROPERTIES, LIST_DELETED})
            data->ClearList(list);
        data->SetObjectText(QString());

        struct Kind {
            const char* category;
            ObjectKind kind;
            const char* caption;
        };
        static const Kind kinds[] = {
            {"Tables", OBJKIND_TABLE, "Table Data"},
            {"Views", OBJKIND_VIEW, "View Detail"},
            {"Triggers", OBJKIND_TRIGGER, "Trigger Detail"},
            {"Indexes", OBJKIND_INDEX, "Index Detail"},
        };
        // The category names differ from each other, so at most one entry matches. An unknown
        // category leaves kind null, and nothing is filled.
        const Kind* kind = nullptr;
        for (const Kind& k : kinds)
            if (category == QLatin1String(k.category))
                kind = &k;
        if (kind) {
            tabs->SetFirstTabCaption(QString::fromLatin1(kind->caption));
            const bool table = kind->kind == OBJKIND_TABLE;
            if (table)
                tabs->ShowTableOnlyTabs();
            else
                tabs->HideTableOnlyTabs();
            data->List(LIST_RECORDS)->setVisible(table);
            data->List(LIST_PROPERTIES)->hide();
            data->List(LIST_DELETED)->hide();
            engine.m_nObjectKind = kind->kind;
            tree->setFocus();
            // This is the same call the save uses, with false where the save passes true.
            engine.FillSQLiteDataInList(name, data, tabs, kind->kind, false, m_wndProgress, m_wndStatusText,
                                        m_btnStop);
        }
    }
    // Whatever was read reaches the lists now.
    data->CommitAllRows();
    // These cleanup steps run whether or not anything was filled, so the progress bar, stop button
    // and tabs never stay in their busy state.
    m_wndProgress->SetPos(0);
    m_wndProgress->Show(false);
    m_btnStop->Show(false);
    tree->setFocus();
    tabs->EnableTabs();
    m_pSavingDlg->hide();
    if (m_hLatestItem != index)
        m_wndStatusText->Show(false); // a newer item is filled next
}

// ---- Saving checked objects ----

bool CMainFrame::AnyItemChecked() const
{
    // Counts every checked object rather than stopping at the first, which is cheap for a tree of
    // this size.
    return CountCheckedObjects() > 0;
}

// Counts by collecting names per database, so the total matches exactly what SaveSelectedObjects
// goes through, sqlite_sequence included. For example, two checked tables and one checked view
// give 3.
int CMainFrame::CountCheckedObjects() const
{
    const QTreeWidget* tree = m_pLeftView->GetTreeCtrl();
    qsizetype count = 0;
    for (int r = 0; r < tree->topLevelItemCount(); ++r) {
        QStringList tables, views, indexes, triggers;
        CollectCheckedObjects(tree->topLevelItem(r), tables, views, indexes, triggers);
        count += tables.size() + views.size() + indexes.size() + triggers.size();
    }
    return int(count);
}

// Appends without clearing, so callers pass fresh lists. Only the object rows' boxes count, and
// children of any node whose text is not one of the four category names are ignored. A null root
// adds nothing.
void CMainFrame::CollectCheckedObjects(const QTreeWidgetItem* root, QStringList& tables, QStringList& views,
                                       QStringList& indexes, QStringList& triggers)
{
    if (!root)
        return;
    const std::pair<QLatin1String, QStringList*> targets[] = {
        {QLatin1String("Tables"), &tables},
        {QLatin1String("Views"), &views},
        {QLatin1String("Indexes"), &indexes},
        {QLatin1String("Triggers"), &triggers},
    };
    for (int c = 0; c < root->childCount(); ++c) {
        const QTreeWidgetItem* category = root->child(c);
        QStringList* names = nullptr;
        for (const auto& [text, list] : targets)
            if (category->text(0) == text)
                names = list;
        if (!names)
            continue;
        for (int o = 0; o < category->childCount(); ++o)
            if (category->child(o)->checkState(0) == Qt::Checked)
                names->append(CTreeItem::ObjectName(category->child(o)));
    }
}

// Steps run in order: check for a selection, take the options from the dialog into the parser,
// reset the flags, lock the panes, save, then unlock and report. Cancelling the dialog leaves the
// parser's export options unchanged.
void CMainFrame::SaveCheckedObjects()
{
    if (!AnyItemChecked()) {
        platform::ShowMessageBox(QStringLiteral("Please Select object(s) to save."), platform::MbIcon::Information,
                                 platform::MbButtons::Ok, this);
        return;
    }
    CorvanaSQLiteParser& engine = *m_pParser;
    QString targetFolder;
    {
        CSaveSQLiteFile dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        targetFolder = dialog.GetPath();
        engine.m_nExportType = dialog.GetExportType();
        engine.m_bExportActive = dialog.IsActiveSelected();
        engine.m_bExportDeleted = dialog.IsDeletedSelected();
        engine.m_bExportMedia = dialog.IsMediaSelected();
        engine.m_nPdfLimit = dialog.GetPageCount();
    }
    m_wndProgress->Show(false);
    m_wndStatusText->Show(false);
    m_btnStop->Show(false);
    // The stop flag is cleared so that a stop request during the save can set it again.
    m_bStop = false;
    m_bSaving = true;
    engine.m_nPdfRowsActive = 1;
    engine.m_exportOutcome.Clear();

    QTreeWidget* tree = m_pLeftView->GetTreeCtrl();
    tree->setEnabled(false);
    m_pRightView->setEnabled(false);
    m_pSavingDlg->SetText(QStringLiteral("  Saving database objects"));
    m_pSavingDlg->show();

    SaveSelectedObjects(targetFolder);

    // The stop flag is read before it is set back to true, so the completion text can tell a
    // stopped save from a finished one.
    const bool stopped = m_bStop;
    m_bStop = true;
    engine.CloseExportConnection();
    tree->setEnabled(true);
    m_pRightView->setEnabled(true);
    m_bSaving = false;
    m_pSavingDlg->hide();
    engine.FreePdfLibrary();
    ResetRecordPane();

    // The save says what happened: the failure that ended it, once, then what was saved whole.
    const ExportOutcome& outcome = engine.m_exportOutcome;
    if (const auto& failure = outcome.SaveFailure())
        platform::ShowMessageBox(ui::SaveFailureMessage(*failure), platform::MbIcon::Information,
                                 platform::MbButtons::Ok, this);
    // The completion dialog is always shown. Accepting it opens the output folder in the shell.
    CErrorDlg completed(this);
    completed.SetMessage(ui::SaveCompletionText(outcome, stopped));
    if (completed.exec() == QDialog::Accepted)
        ui::OpenFolderInShell(engine.m_strOutputFolder);
}

void CMainFrame::SaveSelectedObjects(const QString& targetFolder)
{
    CorvanaSQLiteParser& engine = *m_pParser;
    ExportOutcome& outcome = engine.m_exportOutcome;
    CTabbedDialog* tabs = TabbedDialog();
    CDialogForData* data = DataDialog();
    const QTreeWidget* tree = m_pLeftView->GetTreeCtrl();
    // False once a failure has ended the save: nothing after it is tried.
    const int total = CountCheckedObjects();
    int done = 0;
    // Returns false once the outcome has ended. Callers then return from the guarded lambda, which
    // stops all remaining databases.
    auto exportObject = [&](const QString& name, ObjectKind kind) {
        ShowSaveProgress(name, done++, total);
        engine.m_nObjectKind = kind;
        engine.FillSQLiteDataInList(name, data, tabs, kind, true, m_wndProgress, m_wndStatusText, m_btnStop);
        return !outcome.Ended();
    };
    // A failure that escapes the engine ends the whole export; the closing steps still follow.
    platform::Guarded("CMainFrame::SaveSelectedObjects", __LINE__, [&] {
        for (int r = 0; r < tree->topLevelItemCount(); ++r) {
            const QString path = tree->topLevelItem(r)->text(0);
            QStringList tables, views, indexes, triggers;
            CollectCheckedObjects(tree->topLevelItem(r), tables, views, indexes, triggers);
            // A database with nothing checked is skipped without switching to it or making a
            // folder for it.
            if (tables.isEmpty() && views.isEmpty() && indexes.isEmpty() && triggers.isEmpty())
                continue;
            // The export folder is made for the database switched to (its SQLite file takes the
            // text encoding of the one read).
            const QString fileName = platform::FileNameOf(path);
            const bool switched = engine.SwitchToDatabase(path);
            engine.SetOutputFolder(targetFolder, fileName);
            if (outcome.Ended())
                return;
            // A database whose file could not be read, or is gone since, has nothing to export from.
            if (!switched || !engine.m_file.IsOpen()) {
                // Each unreadable object is recorded as not saved under the database's file name,
                // in the same kind order the export uses below.
                const std::pair<const QStringList*, ObjectKind> groups[] = {{&tables, OBJKIND_TABLE},
                                                                            {&views, OBJKIND_VIEW},
                                                                            {&triggers, OBJKIND_TRIGGER},
                                                                            {&indexes, OBJKIND_INDEX}};
                for (const auto& [names, kind] : groups)
                    for (const QString& name : *names)
                        outcome.NotSaved(fileName, name, kind, QStringLiteral("its database file could not be opened"));
                continue;
            }
            // Set when sqlite_sequence was checked, and handed to FinishSqliteTables for this
            // database.
            bool carrySequence = false;
            for (const QString& name : std::as_const(tables)) {
                // Every table starts its own files afresh.
                engine.m_nPdfRowsActive = 1;
                engine.m_nPdfRowsDeleted = 1;
                engine.m_nPdfPartActive = 0;
                engine.m_nPdfPartDeleted = 0;
                engine.m_bCsvBomWritten = false;
                // Only a SQLite export skips this table, with one notice per database that has it
                // checked. Other export types save it like any other table.
                if (engine.m_nExportType == EXPORT_SQLITE && name == QLatin1String("sqlite_sequence")) {
                    ++done;
                    platform::ShowMessageBox(QStringLiteral("sqlite_sequence is internal table which managed by "
                                                            "SQLite Itself,we can not create explicitly."),
                                             platform::MbIcon::Information, platform::MbButtons::Ok, this);
                    carrySequence = true; // its values follow the rows of the tables
                    continue;
                }
                if (!exportObject(name, OBJKIND_TABLE))
                    return;
            }
            // Runs after every table of this database and before its views, triggers and indexes,
            // and can end the whole save.
            if (engine.m_nExportType == EXPORT_SQLITE) {
                engine.FinishSqliteTables(carrySequence);
                if (outcome.Ended())
                    return;
            }
            for (const QString& name : std::as_const(views))
                if (!exportObject(name, OBJKIND_VIEW))
                    return;
            for (const QString& name : std::as_const(triggers))
                if (!exportObject(name, OBJKIND_TRIGGER))
                    return;
            for (const QString& name : std::as_const(indexes))
                if (!exportObject(name, OBJKIND_INDEX))
                    return;
        }
    });
    ShowSaveProgress(QString(), done, total);
}
