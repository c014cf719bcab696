// The Database Selection dialog, the progress and completion dialogs, the owner-drawn buttons
// (their colours and their keyboard focus on every dialog) and the looping animation.
#include "UiTestSupport.h"

#include "platform/AppFolders.h"
#include "platform/AviReader.h"
#include "ui/AnimateCtrl.h"
#include "ui/AboutDlg.h"
#include "ui/CustomButtons.h"
#include "ui/MessageBoxes.h"
#include "ui/PrivateEvents.h"
#include "ui/ProgressDialogs.h"
#include "ui/SQLiteOpenFile.h"
#include "ui/SaveSQLiteFile.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using platform::MbIcon;
using platform::MbResult;

// Stands in for the main window: answers the stop request and counts it.
class StopReceiver : public QWidget {
public:
    int requests = 0;
    long answer = 1;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == WM_STOPPROCESS) {
            ++requests;
            static_cast<CResultEvent*>(e)->m_nResult = answer;
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(DatabaseSelection, RefusesToCloseWithoutAChosenFile)
{
    ScriptedMessageBoxes boxes;
    CSQLiteOpenFile dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Database Selection"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral(" Cancel"));

    dialog.OnRecover();
    QTest::keyClick(&dialog, Qt::Key_Return);
    // A typed path is not used.
    QTemporaryDir dir;
    QFile(dir.filePath(QStringLiteral("typed.db"))).open(QIODevice::WriteOnly);
    QTest::keyClicks(dialog.PathEdit(), dir.filePath(QStringLiteral("typed.db")));
    QTest::mouseClick(dialog.RecoverButton(), Qt::LeftButton);
    // Esc and Ctrl+Break never close it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QKeyEvent ctrlBreak(QEvent::KeyPress, Qt::Key_Cancel, Qt::ControlModifier);
    QApplication::sendEvent(&dialog, &ctrlBreak);

    EXPECT_EQ(boxes.Texts(), (QStringList {QStringLiteral("Please, provide a valid database path."),
                                           QStringLiteral("Please, provide a valid file path."),
                                           QStringLiteral("Please, provide a valid database path.")}));
    for (const auto& r : boxes.requests) {
        EXPECT_EQ(r.icon, MbIcon::Information);
        EXPECT_EQ(r.caption, QStringLiteral("Pramblewick SQLite Viewer"));
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.m_strPath.isEmpty());

    // A chosen file that is gone by the time Enter is pressed is refused too.
    boxes.requests.clear();
    dialog.m_strPath = dir.filePath(QStringLiteral("gone.db"));
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(boxes.Texts(), QStringList {QStringLiteral("Please, provide a valid file path.")});
    EXPECT_TRUE(dialog.isVisible());

    dialog.setResult(QDialog::Accepted); // so that only Cancel itself can give Rejected
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(DatabaseSelection, BrowseOffersOneFilterAndRecoverConfirmsTheChosenFile)
{
    ScriptedMessageBoxes boxes;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("shop.sqlite3"));
    QFile(db).open(QIODevice::WriteOnly);
    QFile(dir.filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);

    CSQLiteOpenFile dialog;
    dialog.show();
    QStringList filters;
    QString shownFilter;
    WhenModal<QFileDialog>([&](QFileDialog* files) {
        filters = files->nameFilters();
        if (auto* combo = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            shownFilter = combo->currentText();
        EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFile);
        files->setDirectory(dir.path());
        files->selectFile(db);
        QMetaObject::invokeMethod(files, "accept");
    });
    dialog.OnBrowse();
    EXPECT_EQ(filters.size(), 1);
    EXPECT_EQ(shownFilter, CSQLiteOpenFile::FilterDescription());
    EXPECT_EQ(CSQLiteOpenFile::FilterDescription(),
              QStringLiteral("SQLiteDatabase Files (*.db;*.sqlite;*.db3;*.sqlite3;*.sqlite2)"));
    EXPECT_EQ(dialog.m_strPath, db);
    EXPECT_EQ(dialog.PathEdit()->text(), db);

    QTest::mouseClick(dialog.RecoverButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.requests.empty());

    // Enter with a chosen file that exists closes it too.
    CSQLiteOpenFile second;
    second.show();
    second.m_strPath = db;
    QTest::keyClick(&second, Qt::Key_Enter);
    EXPECT_EQ(second.result(), QDialog::Accepted);
}

// A progress dialog of main, stopped by the user with each answer: the question is asked once,
// owned by the dialog or by main; Yes sends main the stop request and hides the dialog, No
// leaves it shown and main untouched. showAndStop shows the dialog and makes the user's stop.
template <class Dialog>
void ForEachStopAnswer(const QString& question, bool ownedByMain, const std::function<void(Dialog&)>& showAndStop)
{
    for (const MbResult answer : {MbResult::No, MbResult::Yes}) {
        SCOPED_TRACE(answer == MbResult::Yes ? "Yes" : "No");
        ScriptedMessageBoxes boxes;
        boxes.answers = {answer};
        StopReceiver main;
        Dialog dialog(&main);
        showAndStop(dialog);
        ASSERT_EQ(boxes.requests.size(), 1u);
        EXPECT_EQ(boxes.requests[0].text, question);
        EXPECT_EQ(boxes.requests[0].owner, ownedByMain ? static_cast<void*>(&main) : static_cast<void*>(&dialog));
        EXPECT_EQ(main.requests, answer == MbResult::Yes ? 1 : 0);
        EXPECT_EQ(dialog.isVisible(), answer == MbResult::No);
    }
}

TEST(ProgressDialogs, ReadingDialogCancelAsksThenStopsAndHides)
{
    const auto cancel = [](CCDatabaseAdd& dialog) {
        dialog.show();
        EXPECT_EQ(dialog.Message()->text(), QStringLiteral("Retrieving database information, please wait..."));
        EXPECT_TRUE(dialog.Message()->font().bold());
        dialog.reject(); // the dialog's cancel command
    };
    ForEachStopAnswer<CCDatabaseAdd>(QStringLiteral("Do you really want to stop  process?"), false, cancel);
}

TEST(ProgressDialogs, SavingDialogStopAsksThenStopsAndHidesAndEscNeverClosesIt)
{
    const auto stop = [](CSavingProcessDlg& dialog) {
        dialog.SetText(QStringLiteral("  Filling Process"));
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Pause, Qt::ControlModifier);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.Text(), QStringLiteral("  Filling Process"));
        QTest::mouseClick(dialog.StopButton(), Qt::LeftButton);
    };
    ForEachStopAnswer<CSavingProcessDlg>(QStringLiteral("Do you really want to stop process?"), true, stop);
}

TEST(ProgressDialogs, CompletionDialogShowsItsMessageReadOnlyAndOnlyOkAccepts)
{
    CErrorDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Process Completed"));
    EXPECT_EQ(dialog.MessageBox()->toPlainText(), QStringLiteral("saving done successfully..."));
    EXPECT_TRUE(dialog.MessageBox()->isReadOnly());
    dialog.show();
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Closing from the title bar ends the dialog with Rejected, whatever it held before.
    CErrorDlg closed;
    closed.show();
    closed.setResult(QDialog::Accepted);
    QSignalSpy finished(&closed, &QDialog::finished);
    closed.close();
    EXPECT_FALSE(closed.isVisible());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toInt(), int(QDialog::Rejected));
    EXPECT_EQ(closed.result(), QDialog::Rejected);
}

// Button pictures: fill, frame and text colours for each class and state.
TEST(OwnerDrawnButtons, PaintTheirStateColours)
{
    const QColor blue(26, 160, 250);
    struct Case {
        bool tab;
        quint8 state;
        QColor fill;
        QColor frame;
        QColor text;
    };
    const Case cases[] = {
        {true, 1, blue, Qt::black, Qt::white},
        {true, 0, Qt::white, Qt::black, Qt::black},
        {false, 1, blue, blue, Qt::white},
        {false, 0, Qt::white, Qt::black, Qt::black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 state %2").arg(c.tab ? "tab" : "dialog").arg(c.state).toStdString());
        std::unique_ptr<COwnerDrawButton> button;
        if (c.tab)
            button = std::make_unique<CCustomButton>(QStringLiteral("Table Data"));
        else
            button = std::make_unique<CCustomButtonForSaveDialog>(QStringLiteral("Stop"));
        button->resize(120, 30);
        button->SetStandardColors();
        button->SetState(c.state);
        button->show();
        QTest::mousePress(button.get(), Qt::LeftButton); // pressed looks the same
        const QImage image = button->grab().toImage();
        QTest::mouseRelease(button.get(), Qt::LeftButton);
        EXPECT_EQ(image.pixelColor(4, 4), c.fill);
        EXPECT_EQ(image.pixelColor(0, 15), c.frame);
        EXPECT_EQ(image.pixelColor(119, 15), c.frame);
        EXPECT_EQ(image.pixelColor(60, 0), c.frame);
        // The text colour is used somewhere in the middle band.
        EXPECT_LT(NearestColourDistance(image, QRect(20, 8, 80, 14), c.text), 32);
    }
}

// Whether a dialog button shows its focus rectangle: a dotted line in the text colour along the
// top of the rectangle 3 pixels inside the edge, where the button is otherwise filled.
bool FocusRectangleDrawn(QWidget* button)
{
    const QImage image = button->grab().toImage();
    int dots = 0;
    for (int x = 5; x < image.width() - 5; ++x)
        dots += image.pixelColor(x, 3) == QColor(Qt::white) ? 1 : 0;
    return dots > (image.width() - 10) / 3;
}

// Tab moves the focus through each dialog, and the button that has it shows the rectangle; no
// button shows one before the keyboard has moved the focus.
TEST(OwnerDrawnButtons, TabShowsWhereTheFocusIsOnEveryDialogsButtons)
{
    CSQLiteOpenFile selection;
    CSaveSQLiteFile exportDialog;
    CAboutDlg about;
    CErrorDlg completed;
    StopReceiver main;
    CSavingProcessDlg saving(&main);
    ui::CMessageBoxDlg question({QStringLiteral("Do you want to stop processing?"), platform::ProgramCaption(),
                                 MbIcon::Question, platform::MbButtons::YesNo, nullptr});
    const std::pair<const char*, QDialog*> dialogs[] = {
        {"Database Selection", &selection}, {"Export", &exportDialog}, {"About", &about},
        {"Process Completed", &completed}, {"saving", &saving},          {"question", &question},
    };
    for (const auto& [name, dialog] : dialogs) {
        SCOPED_TRACE(name);
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        const QList<COwnerDrawButton*> buttons = dialog->findChildren<COwnerDrawButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        for (COwnerDrawButton* button : buttons)
            EXPECT_FALSE(FocusRectangleDrawn(button));
        QSet<COwnerDrawButton*> reached;
        for (int tab = 0; tab < 20 && reached.size() < buttons.size(); ++tab) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Tab);
            for (COwnerDrawButton* button : buttons) {
                EXPECT_EQ(FocusRectangleDrawn(button), button->hasFocus()) << button->text().toStdString();
                if (button->hasFocus())
                    reached.insert(button);
            }
        }
        EXPECT_EQ(reached.size(), buttons.size());
        dialog->hide();
    }
}

TEST(Animation, PlaysTheGeneratedFileAndStaysBlankWithoutOne)
{
    CAnimateCtrl animation;
    animation.resize(80, 60);
    ASSERT_TRUE(animation.Open(CAnimateCtrl::LoadingAnimationPath()));
    EXPECT_GT(animation.FrameCount(), 1);
    animation.Play();
    animation.show();
    const int first = animation.CurrentFrame();
    EXPECT_TRUE(WaitFor([&] { return animation.CurrentFrame() != first; }));
    // The widget shows the current frame of the file, pixel for pixel, centred on white.
    const platform::AviClip clip = platform::ReadAviFile(CAnimateCtrl::LoadingAnimationPath());
    ASSERT_EQ(clip.frames.size(), size_t(animation.FrameCount()));
    const int shownFrame = animation.CurrentFrame();
    const QImage shown = animation.grab().toImage();
    const QPoint at((80 - clip.width) / 2, (60 - clip.height) / 2);
    int ringPixels = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const QPoint p = QPoint(x, y) - at;
            const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() < clip.width && p.y() < clip.height;
            const QRgb expected =
                inside ? QRgb(clip.frames[size_t(shownFrame)][size_t(p.y() * clip.width + p.x())]) : qRgb(255, 255, 255);
            ringPixels += expected != qRgb(255, 255, 255);
            ASSERT_EQ(shown.pixel(x, y), expected) << x << "," << y;
        }
    EXPECT_GT(ringPixels, 0);
    EXPECT_NE(clip.frames[0], clip.frames[1]); // the frames differ, so the wrong one would show

    CAnimateCtrl blank;
    blank.resize(80, 60);
    QTemporaryDir dir;
    EXPECT_FALSE(blank.Open(dir.filePath(QStringLiteral("loading bar_5.avi"))));
    blank.Play();
    blank.show();
    const QImage image = blank.grab().toImage();
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white));

    // Both progress dialogs come up without the file.
    platform::SetExecutableFolderForTests(dir.path());
    {
        CCDatabaseAdd reading(nullptr);
        CSavingProcessDlg saving(nullptr);
        reading.show();
        saving.show();
        EXPECT_FALSE(reading.Animation()->IsOpen());
        EXPECT_FALSE(saving.Animation()->IsOpen());
        QCoreApplication::processEvents();
    }
    platform::SetExecutableFolderForTests(QString());
}

} // namespace
