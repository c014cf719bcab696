// The Export dialog: its initial state, the exclusive type choices and the page group, the
// clickable labels, the folder picker, the checks made on OK in their order, and the results.
#include "UiTestSupport.h"

#include "ui/ClickableLabel.h"
#include "ui/CustomButtons.h"
#include "ui/SaveSQLiteFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using platform::MbIcon;

// A folder whose full path has exactly `length` characters, made inside base.
QString FolderOfLength(const QString& base, int length)
{
    // The "/d" prefix starts a new folder under base, and "x" characters pad it to the exact
    // length. For example, a base of 20 characters gives a 22-character prefix, so a length of 160
    // adds 138 "x" characters, and the result is 22 + 138 = 160.
    const QString prefix = base + QStringLiteral("/d");
    const int pad = length - int(prefix.size());
    // The base is already too long to reach the length, so an empty string goes back, and the
    // caller's size assertion fails instead of the test using a folder of the wrong length.
    if (pad < 1)
        return QString();
    const QString path = prefix + QString(pad, QLatin1Char('x'));
    // mkpath also makes any missing parent folders. If it fails, the empty result fails the size
    // assertions below.
    return QDir().mkpath(path) ? path : QString();
}

TEST(ExportDialog, OpensWithSQLiteAllRecordKindsTenPagesAndTheGroupDisabled)
{
    CSaveSQLiteFile dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export"));
    // SQLite is the only type chosen at first, and it is not PDF, so the page group starts
    // disabled.
    EXPECT_TRUE(dialog.TypeButton(EXPORT_SQLITE)->isChecked());
    EXPECT_FALSE(dialog.TypeButton(EXPORT_PDF)->isChecked());
    EXPECT_FALSE(dialog.TypeButton(EXPORT_CSV)->isChecked());
    for (QCheckBox* box : {dialog.ActiveButton(), dialog.DeletedButton(), dialog.MediaButton()}) {
        EXPECT_TRUE(box->isChecked());
        EXPECT_FALSE(box->icon().isNull());
    }
    for (const ExportType type : {EXPORT_SQLITE, EXPORT_PDF, EXPORT_CSV})
        EXPECT_FALSE(dialog.TypeButton(type)->icon().isNull());

    // Both the shown text and the stored integer of each entry are collected, so the test checks
    // what the user reads and the value kept behind it.
    QStringList items;
    QList<int> data;
    for (int i = 0; i < dialog.PageCombo()->count(); ++i) {
        items << dialog.PageCombo()->itemText(i);
        data << dialog.PageCombo()->itemData(i).toInt();
    }
    EXPECT_EQ(items, (QStringList {"10", "20", "50", "100"}));
    EXPECT_EQ(data, (QList<int> {10, 20, 50, 100}));
    EXPECT_EQ(dialog.PageCombo()->currentText(), QStringLiteral("10"));
    // The group, its label and its combo are checked one by one, because disabling the group must
    // reach each child.
    EXPECT_FALSE(dialog.PageGroup()->isEnabled());
    EXPECT_FALSE(dialog.PageLabel()->isEnabled());
    EXPECT_FALSE(dialog.PageCombo()->isEnabled());
    EXPECT_EQ(dialog.PageLabel()->toolTip(), QStringLiteral("No of Pages (if PDF File is selected):"));
    // Nothing else lies in the page group: the type pictures and the path stay usable.
    EXPECT_TRUE(dialog.TypeButton(EXPORT_CSV)->isEnabled());
    EXPECT_TRUE(dialog.PathEdit()->isEnabled());
    EXPECT_TRUE(dialog.PathEdit()->text().isEmpty());
    for (CCustomButtonForSaveDialog* button : {dialog.BrowseButton(), dialog.OkButton(), dialog.CancelButton()})
        EXPECT_EQ(button->GetState(), 1);
    // No result before OK.
    EXPECT_EQ(dialog.GetExportType(), EXPORT_NONE);
    EXPECT_FALSE(dialog.IsActiveSelected() || dialog.IsDeletedSelected() || dialog.IsMediaSelected());
    // The page count reads 10 before any OK, while the type and the record kinds read as nothing
    // chosen.
    EXPECT_EQ(dialog.GetPageCount(), 10);
}

// Clicking a picture or its label chooses that type alone; only PDF enables the page group,
// which keeps its selection while disabled.
TEST(ExportDialog, TypeChoicesAreExclusiveAndOnlyPdfEnablesThePageGroup)
{
    CSaveSQLiteFile dialog;
    dialog.show();
    // Each step names the type to click and whether the click lands on its label or on its
    // picture.
    struct Step {
        ExportType type;
        bool onLabel;
    };
    // The sequence clicks a type that is already chosen (PDF twice, SQLite twice) to show that a
    // second click keeps it chosen. It reaches every type through both the picture and the label,
    // and it leaves PDF for CSV, so the page group is disabled again.
    const Step steps[] = {
        {EXPORT_PDF, false}, {EXPORT_CSV, true},  {EXPORT_PDF, true},    {EXPORT_PDF, false},
        {EXPORT_SQLITE, false}, {EXPORT_SQLITE, false}, {EXPORT_CSV, false}, {EXPORT_SQLITE, true},
    };
    // This is set on the first PDF step, when the combo moves to "50". Every later step, PDF or
    // not, must still show "50".
    bool pickedPages = false;
    for (const Step& s : steps) {
        SCOPED_TRACE(QStringLiteral("type %1 via %2").arg(s.type).arg(s.onLabel ? "label" : "picture").toStdString());
        // The cast is needed because the two branches give different pointer types.
        QWidget* target = s.onLabel ? static_cast<QWidget*>(dialog.TypeLabel(s.type)) : dialog.TypeButton(s.type);
        // A point 4 pixels from the left at half height lies inside the target whatever its width.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
        for (const ExportType t : {EXPORT_SQLITE, EXPORT_PDF, EXPORT_CSV})
            EXPECT_EQ(dialog.TypeButton(t)->isChecked(), t == s.type);
        const bool pdf = s.type == EXPORT_PDF;
        EXPECT_EQ(dialog.PageGroup()->isEnabled(), pdf);
        EXPECT_EQ(dialog.PageLabel()->isEnabled(), pdf);
        EXPECT_EQ(dialog.PageCombo()->isEnabled(), pdf);
        if (pdf && !pickedPages) {
            dialog.PageCombo()->setCurrentIndex(2);
            pickedPages = true;
        }
        // For example, step 1 picks PDF and sets "50", and step 2 picks CSV and disables the
        // combo, yet the text stays "50".
        EXPECT_EQ(dialog.PageCombo()->currentText(), pickedPages ? QStringLiteral("50") : QStringLiteral("10"));
    }
}

TEST(ExportDialog, RecordLabelsToggleTheirOwnBox)
{
    CSaveSQLiteFile dialog;
    dialog.show();
    // Each label is paired with the box beside it.
    const std::pair<CClickableLabel*, QCheckBox*> pairs[] = {
        {dialog.ActiveLabel(), dialog.ActiveButton()},
        {dialog.DeletedLabel(), dialog.DeletedButton()},
        {dialog.MediaLabel(), dialog.MediaButton()},
    };
    // Each label is clicked twice, so every pass starts and ends with all three boxes checked.
    for (const auto& [label, box] : pairs) {
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_FALSE(box->isChecked());
        for (const auto& other : pairs) {
            if (other.second != box) {
                EXPECT_TRUE(other.second->isChecked()) << "only the box beside the label changes";
            }
        }
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_TRUE(box->isChecked());
    }
}

// The checks run in a fixed order; the first failure is the one shown, and the dialog stays open.
TEST(ExportDialog, OkChecksTheChoicesInTheirOrder)
{
    // The temporary folder is removed when the test ends, together with the long folders made
    // inside it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An existing plain file checks a path that exists but is not a folder.
    QFile file(dir.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // These two paths straddle the length limit: 160 characters is accepted and 161 is refused as
    // too long.
    const QString at160 = FolderOfLength(dir.path(), 160);
    const QString at161 = FolderOfLength(dir.path(), 161);
    ASSERT_EQ(at160.size(), 160);
    ASSERT_EQ(at161.size(), 161);
    // This path is longer than the limit and does not exist, so it shows that "missing" is
    // reported before "too long".
    const QString missingLong = at161 + QStringLiteral("/missing");

    // The texts are compared exactly, spelling included. The empty-path and invalid-path messages
    // differ only by a comma, so the test tells the two apart.
    const QString kRecordType = QStringLiteral("Please select atleast one record type");
    const QString kExportType = QStringLiteral("Please select atleast one export type");
    const QString kEmpty = QStringLiteral("Please provide a valid file path.");
    const QString kInvalid = QStringLiteral("Please, provide a valid file path.");
    const QString kTooLong = QStringLiteral("Path is to long to save data, please provide a valid file path");
    const QString kSqliteWithoutActive = QStringLiteral("The SQLite DataBase export holds active records only. Please select "
                                                  "Active Records, or choose PDF File or CSV File for deleted records and media "
                                                  "files.");

    // These helpers leave no record kind, or no type, chosen. The mouse alone cannot reach a state
    // with no type.
    auto noRecordKinds = [](CSaveSQLiteFile& d) {
        for (QCheckBox* box : {d.ActiveButton(), d.DeletedButton(), d.MediaButton()})
            box->setChecked(false);
    };
    auto noType = [](CSaveSQLiteFile& d) {
        for (const ExportType t : {EXPORT_SQLITE, EXPORT_PDF, EXPORT_CSV})
            d.TypeButton(t)->setChecked(false);
    };
    // The setup may be null, which keeps the defaults (SQLite and all three record kinds). It runs
    // before the path is set.
    struct Case {
        const char* name;
        std::function<void(CSaveSQLiteFile&)> setup;
        QString path;
        QString message; // empty: accepted
    };
    // The cases follow the order of the checks: record kind, then export type, then the SQLite
    // rule, then the path as empty, missing or not a folder, then its length. Each case fails two
    // checks at once, so it proves which of them runs first. The first case, for example, lacks
    // both a record kind and a type, but only the record-kind message may appear.
    const Case cases[] = {
        {"no record kind before anything else", [&](CSaveSQLiteFile& d) { noRecordKinds(d); noType(d); }, QString(),
         kRecordType},
        {"no export type before the path", noType, QString(), kExportType},
        {"deleted records without active ones as SQLite, before the path",
         [](CSaveSQLiteFile& d) { d.ActiveButton()->setChecked(false); }, QString(), kSqliteWithoutActive},
        {"deleted records alone as PDF", [](CSaveSQLiteFile& d) {
             // With PDF, deleted records alone and a real folder are accepted, so the SQLite rule
             // does not apply to PDF.
             d.ActiveButton()->setChecked(false);
             d.MediaButton()->setChecked(false);
             d.TypeButton(EXPORT_PDF)->click(); },
         dir.path(), QString()},
        {"empty path", nullptr, QString(), kEmpty},
        {"missing folder", nullptr, dir.filePath(QStringLiteral("gone")), kInvalid},
        {"a file, not a folder", nullptr, file.fileName(), kInvalid},
        {"a relative name", nullptr, QStringLiteral("."), kInvalid},
        {"a long missing path is missing first", nullptr, missingLong, kInvalid},
        {"161 characters", nullptr, at161, kTooLong},
        {"160 characters", nullptr, at160, QString()},
        {"media files alone as SQLite, which writes none", [](CSaveSQLiteFile& d) {
             // Media alone as SQLite is refused even with a valid folder, because the rule asks
             // for Active Records, not just for some record kind.
             d.ActiveButton()->setChecked(false);
             d.DeletedButton()->setChecked(false); },
         dir.path(), kSqliteWithoutActive},
        {"one record kind is enough", [](CSaveSQLiteFile& d) {
             // With CSV, one record kind is enough, even when it is media alone.
             d.ActiveButton()->setChecked(false);
             d.DeletedButton()->setChecked(false);
             d.TypeButton(EXPORT_CSV)->click(); },
         dir.path(), QString()},
    };
    // Each case gets its own message-box recorder and a fresh dialog. The recorder is declared
    // first, so it outlives the dialog.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBoxes boxes;
        CSaveSQLiteFile dialog;
        dialog.show();
        if (c.setup)
            c.setup(dialog);
        // The path is set after the setup, so no setup can overwrite it.
        dialog.PathEdit()->setText(c.path);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        if (c.message.isEmpty()) {
            // An accepted OK must show no box at all. On failure, the texts of any boxes shown are
            // joined with "|".
            EXPECT_TRUE(boxes.requests.empty()) << boxes.Texts().join(u'|').toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(dialog.isVisible());
            continue;
        }
        // The ASSERT stops the case before requests[0] is read when no box, or more than one, was
        // shown.
        ASSERT_EQ(boxes.Texts(), QStringList {c.message});
        EXPECT_EQ(boxes.requests[0].icon, MbIcon::Information);
        EXPECT_EQ(boxes.requests[0].caption, QStringLiteral("Pramblewick SQLite Viewer"));
        // The box must be owned by the dialog itself; the two are compared as untyped pointers.
        EXPECT_EQ(boxes.requests[0].owner, static_cast<void*>(&dialog));
        EXPECT_TRUE(dialog.isVisible());
        // What the user entered stays.
        EXPECT_EQ(dialog.PathEdit()->text(), c.path);
    }
}

TEST(ExportDialog, HandsTheChoicesOfTheAcceptedOkToTheCaller)
{
    QTemporaryDir dir;
    ScriptedMessageBoxes boxes;
    CSaveSQLiteFile dialog;
    dialog.show();
    // A refused OK, then the user changes their mind: the second OK's choices count.
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(boxes.Texts(), QStringList {QStringLiteral("Please provide a valid file path.")});
    // After a refused OK, Active already reads as selected, though it read false before any OK. So
    // the choices from this first OK are recorded, and the accepted OK below must replace them.
    EXPECT_TRUE(dialog.IsActiveSelected());
    // The label click clears Active, and the PDF label enables the combo. Index 3 is "100", so the
    // page count becomes 100.
    QTest::mouseClick(dialog.ActiveLabel(), Qt::LeftButton);
    QTest::mouseClick(dialog.TypeLabel(EXPORT_PDF), Qt::LeftButton);
    dialog.PageCombo()->setCurrentIndex(3);
    // The path is typed key by key, and Return in the line edit acts as OK.
    QTest::keyClicks(dialog.PathEdit(), dir.path());
    QTest::keyClick(dialog.PathEdit(), Qt::Key_Return); // Enter is OK
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetExportType(), EXPORT_PDF);
    EXPECT_FALSE(dialog.IsActiveSelected());
    EXPECT_TRUE(dialog.IsDeletedSelected());
    EXPECT_TRUE(dialog.IsMediaSelected());
    EXPECT_EQ(dialog.GetPageCount(), 100);
    EXPECT_EQ(dialog.GetPath(), dir.path());
    // The public member holds the same path that GetPath returns.
    EXPECT_EQ(dialog.m_strPath, dir.path());

    // CSV and SQLite report their own type; the page choice is reported whatever the type.
    for (const ExportType type : {EXPORT_CSV, EXPORT_SQLITE}) {
        CSaveSQLiteFile other;
        other.show();
        QRadioButton* button = other.TypeButton(type);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
        other.PathEdit()->setText(dir.path());
        QTest::mouseClick(other.OkButton(), Qt::LeftButton);
        ASSERT_EQ(other.result(), QDialog::Accepted);
        EXPECT_EQ(other.GetExportType(), type);
        EXPECT_TRUE(other.IsActiveSelected() && other.IsDeletedSelected() && other.IsMediaSelected());
        EXPECT_EQ(other.GetPageCount(), 10);
    }
}

TEST(ExportDialog, EscAndCtrlBreakNeverCloseItCancelAndTheCloseBoxDo)
{
    ScriptedMessageBoxes boxes;
    CSaveSQLiteFile dialog;
    dialog.show();
    // Escape and then Ctrl+Break (Key_Cancel with Control) are sent. Neither closes the dialog nor
    // shows a box.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QKeyEvent ctrlBreak(QEvent::KeyPress, Qt::Key_Cancel, Qt::ControlModifier);
    QApplication::sendEvent(&dialog, &ctrlBreak);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(boxes.requests.empty());
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    CSaveSQLiteFile closed;
    closed.show();
    // Closing through the window's close box counts as Rejected, just like Cancel.
    closed.close();
    EXPECT_EQ(closed.result(), QDialog::Rejected);
}

// A dialog that takes every folder for one on a CD-ROM drive.
class OnCdRom : public CSaveSQLiteFile {
protected:
    // Every path counts as being on a CD-ROM, so Browse refuses any chosen folder whatever the
    // real drive.
    bool IsOnCdRom(const QString&) const override { return true; }
};

TEST(ExportDialog, BrowsePutsTheChosenFolderIntoThePathAndRefusesACdRom)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(target));
    // The pick lambda must be set up before Browse runs, because the folder picker is modal and
    // blocks. The handler checks the picker's title and folder mode, selects the target, then
    // accepts or rejects it.
    auto pick = [&](bool accept) {
        WhenModal<QFileDialog>([&, accept](QFileDialog* picker) {
            EXPECT_EQ(picker->windowTitle(), QStringLiteral("Select location to save recovered database"));
            EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
            picker->setDirectory(dir.path());
            picker->selectFile(target);
            QMetaObject::invokeMethod(picker, accept ? "accept" : "reject");
        });
    };

    ScriptedMessageBoxes boxes;
    CSaveSQLiteFile dialog;
    dialog.show();
    dialog.PathEdit()->setText(QStringLiteral("typed"));
    // A cancelled picker leaves the typed text as it was.
    pick(false);
    dialog.OnBrowse();
    EXPECT_EQ(dialog.PathEdit()->text(), QStringLiteral("typed"));
    pick(true);
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    // The two paths are compared as QDir objects, so differences in how the same folder is written
    // still compare equal.
    EXPECT_EQ(QDir(dialog.PathEdit()->text()), QDir(target));
    EXPECT_TRUE(boxes.requests.empty());

    // Even though the picker is accepted, the CD-ROM answer shows a message and empties the path;
    // the typed text is not kept. The dialog stays open.
    OnCdRom cd;
    cd.show();
    cd.PathEdit()->setText(QStringLiteral("typed"));
    pick(true);
    cd.OnBrowse();
    EXPECT_EQ(boxes.Texts(),
              QStringList {QStringLiteral("Please select an appropriate path for saving the repaired database.")});
    EXPECT_TRUE(cd.PathEdit()->text().isEmpty());
    EXPECT_TRUE(cd.isVisible());
}

} // namespace
