// The About box: its caption, text, picture and icon, the three links, and the About command;
// what the web and folder commands say where the desktop cannot show them.
#include "UiTestSupport.h"

#include "ui/AboutDlg.h"
#include "ui/CustomButtons.h"
#include "ui/MainFrame.h"
#include "ui/SQLiteApp.h"
#include "ui/SQLiteOpenFile.h"
#include "ui/ShellOpen.h"
#include "ui/WebAddresses.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>

namespace {

// Takes the place of the shell for https addresses while it lives.
class PageRecorder : public QObject {
    Q_OBJECT
public:
    // Registering this object for the https scheme makes QDesktopServices::openUrl call the Open
    // slot rather than a browser; the destructor drops the handler again, so it only lasts as long
    // as the recorder.
    PageRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open"); }
    ~PageRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QStringList opened;

public Q_SLOTS:
    // The slot name must match the "Open" given to setUrlHandler, which finds it by name when a
    // page is opened.
    void Open(const QUrl& url) { opened.append(url.toString()); }
};

TEST(AboutBox, ShowsTitleVersionIconAndAPictureTenPixelsInsideItsEdges)
{
    CAboutDlg about;
    about.show();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Pramblewick SQLite Viewer"));
    EXPECT_EQ(about.TextBlock()->text(), QStringLiteral("\t Pramblewick SQLite Viewer \n\tVersion 25.0"));
    EXPECT_FALSE(about.Icon()->pixmap().isNull());
    EXPECT_EQ(about.OkButton()->GetState(), 1);

    // The picture control covers the dialog; the card fills it but for a 10-pixel margin.
    QLabel* picture = about.Picture();
    EXPECT_EQ(picture->pos(), QPoint(0, 0));
    EXPECT_GE(picture->width(), about.width() - 2);
    // The pixmap is 20 pixels smaller than the label in each direction; with the pixel checks
    // below this means a 10-pixel margin on the left and on the right.
    EXPECT_EQ(picture->pixmap().size(), picture->size() - QSize(20, 20));
    const QImage shown = about.grab().toImage();
    // Samples are taken at mid height on each side: for a 300-pixel-wide picture, x=5 and x=295
    // fall in the white margin, while x=10 and x=289 are the first and last card pixels.
    const int midY = picture->height() / 2;
    EXPECT_EQ(shown.pixelColor(5, midY), QColor(Qt::white));
    EXPECT_NE(shown.pixelColor(10, midY), QColor(Qt::white)) << "the card's grey border starts at 10";
    EXPECT_NE(shown.pixelColor(picture->width() - 11, midY), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(picture->width() - 5, midY), QColor(Qt::white));

    // Clicking OK must end the dialog as Accepted.
    QTest::mouseClick(about.OkButton(), Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(AboutBox, EachLinkShowsTheHandAndItsTextAsTipAndOpensItsPageWhileTheBoxStays)
{
    PageRecorder shell;
    CAboutDlg about;
    about.show();
    // Pairs each link button with the address it must hand to the shell.
    const std::pair<CLinkButton*, QString> links[] = {
        {about.WebLink(), ui::ProductPageAddress()},
        {about.SalesLink(), ui::SalesPageAddress()},
        {about.SupportLink(), ui::HowToUsePageAddress()},
    };
    QStringList expected;
    // The expected list grows by one address per click, so opened must match exactly the pages
    // clicked so far, in order, and the box must still be shown after each one.
    for (const auto& [link, address] : links) {
        EXPECT_FALSE(link->text().isEmpty());
        EXPECT_EQ(link->toolTip(), link->text());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(address.startsWith(QStringLiteral("https://")));
        QTest::mouseClick(link, Qt::LeftButton);
        expected.append(address);
        EXPECT_EQ(shell.opened, expected);
        EXPECT_TRUE(about.isVisible());
    }
    // A press that leaves the link before the release opens nothing.
    QTest::mousePress(about.WebLink(), Qt::LeftButton);
    // The release lands at (-5, -5), outside the button, so the press never becomes a click.
    QTest::mouseRelease(about.WebLink(), Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(shell.opened, expected);
}

TEST(AboutBox, TheAboutCommandShowsIt)
{
    ScriptedMessageBoxes boxes;
    // A fresh UUID gives each run its own application name.
    CSQLiteApp app(QStringLiteral("psv-about-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Registered before InitInstance, so a Database Selection dialog shown modally during start-up
    // is cancelled at once.
    WhenModal<CSQLiteOpenFile>([](CSQLiteOpenFile* dialog) { dialog->reject(); });
    ASSERT_TRUE(app.InitInstance());
    QString caption;
    QWidget* owner = nullptr;
    // Runs once the About box is modal: it records the box's title and parent, then clicks OK so
    // that the trigger below can return.
    WhenModal<CAboutDlg>([&](CAboutDlg* about) {
        caption = about->windowTitle();
        owner = about->parentWidget();
        QTest::mouseClick(about->OkButton(), Qt::LeftButton);
    });
    app.MainFrame()->MenuAction(ID_APP_ABOUT)->trigger();
    EXPECT_EQ(caption, QStringLiteral("Pramblewick SQLite Viewer"));
    // The box must be owned by the main frame.
    EXPECT_EQ(owner, app.MainFrame());
}

TEST(AboutBox, EnterClosesItAsOk)
{
    CAboutDlg about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    // Return must close the box just as OK does.
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), int(QDialog::Accepted));
}

// Where the desktop has no browser (the headless platform opens nothing) or no file manager,
// each command tells the address or the folder instead of doing nothing.
TEST(NoBrowserOrFileManager, EachCommandGivesTheAddressOrTheFolder)
{
    // Records each message box request, with its text and owner, instead of showing it.
    ScriptedMessageBoxes boxes;
    CMainFrame frame;
    CAboutDlg about(&frame);
    QTemporaryDir folder;
    // Each case names a command, how to run it, the address or folder its message must end with,
    // and the widget that must own that message.
    struct Case {
        const char* what;
        std::function<void()> run;
        QString shown;
        QWidget* owner;
    };
    const Case cases[] = {
        {"Help menu", [&] { frame.MenuAction(ID_SOFTWARE_HELP)->trigger(); }, ui::SoftwareHelpAddress(), &frame},
        {"Help button", [&] { frame.ToolBarAction(ID_SOFTWARE_HELP)->trigger(); }, ui::SoftwareHelpAddress(), &frame},
        {"Home Page", [&] { frame.MenuAction(ID_HOME_PAGE)->trigger(); }, ui::HomePageAddress(), &frame},
        {"web link", [&] { QTest::mouseClick(about.WebLink(), Qt::LeftButton); }, ui::ProductPageAddress(), &about},
        {"sales link", [&] { QTest::mouseClick(about.SalesLink(), Qt::LeftButton); }, ui::SalesPageAddress(), &about},
        {"support link", [&] { QTest::mouseClick(about.SupportLink(), Qt::LeftButton); }, ui::HowToUsePageAddress(),
         &about},
        {"export folder",
         [&] {
             // A shell opener that always fails forces the folder fallback; clearing it afterwards
             // restores the default opener for the code that follows.
             ui::SetShellOpenerForTests([](const QString&) { return false; });
             ui::OpenFolderInShell(folder.path(), &frame);
             ui::SetShellOpenerForTests({});
         },
         folder.path(), &frame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so exactly one message must come from each command.
        boxes.requests.clear();
        c.run();
        ASSERT_EQ(boxes.requests.size(), 1u);
        // The message must end with a colon, a line break and then the address or folder; for the
        // export case that is ":\n" followed by the temporary folder's path.
        EXPECT_TRUE(boxes.requests[0].text.endsWith(QStringLiteral(":\n") + c.shown)) << boxes.requests[0].text.toStdString();
        EXPECT_EQ(boxes.requests[0].owner, c.owner);
    }
    // A browser that takes the page: no message.
    PageRecorder shell;
    boxes.requests.clear();
    frame.MenuAction(ID_SOFTWARE_HELP)->trigger();
    EXPECT_TRUE(boxes.requests.empty());
    EXPECT_EQ(shell.opened, QStringList {ui::SoftwareHelpAddress()});
}

} // namespace

#include "AboutBoxTest.moc"
