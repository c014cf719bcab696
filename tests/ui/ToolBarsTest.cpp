// The toolbars as the user arranges them: buttons shown, hidden, ordered, moved between
// toolbars and removed, toolbars of the user's own, the quick-customisation drag, the Customize
// dialog, and all of it kept in the settings.
#include "UiTestSupport.h"

#include "ui/CustomizeDlg.h"
#include "ui/MainFrame.h"
#include "ui/ToolBars.h"
#include "ui/VisualManager.h"
#include "ui/WebAddresses.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <map>

namespace {

using platform::MbResult;

// A toolbar's buttons as short names in their order, a hidden one with a leading "-"; checks on
// the way that the bar shows exactly its shown buttons, in that order, before its drop-down.
QString Layout(CCustomToolBar* bar)
{
    // Every command a bar carries must be in this map: names.at throws for any other id, and the
    // test fails on the exception.
    static const std::map<int, QString> names {
        {ID_OPEN_DATABASE, "Open"}, {ID_REMOVE_FILE, "Remove"}, {ID_SAVE_OBJECTS, "Save"}, {ID_SOFTWARE_HELP, "Help"},
        {ID_HOME_PAGE, "Home"},     {ID_APP_ABOUT, "About"},    {ID_APP_EXIT, "Exit"},
    };
    QStringList out;
    // The bar's actions in display order; the last one must belong to the drop-down button, so it
    // is taken off before the buttons are matched.
    QList<QAction*> shown = bar->actions();
    EXPECT_EQ(bar->widgetForAction(shown.takeLast()), static_cast<QWidget*>(bar->OptionsButton()));
    for (const CToolBarButton& b : bar->Buttons()) {
        out.append((b.visible ? QString() : QStringLiteral("-")) + names.at(b.id));
        // Each visible button uses up the next shown action, which must be the frame's own action
        // for that command; hidden buttons use up none, so their order is checked only through the
        // model.
        if (b.visible && !shown.isEmpty()) {
            EXPECT_EQ(shown.takeFirst(), static_cast<CMainFrame*>(bar->parentWidget())->ToolBarAction(b.id));
        }
    }
    // An action left over means the bar shows a widget that none of its visible buttons accounts
    // for.
    EXPECT_TRUE(shown.isEmpty());
    // A bar with no buttons gives an empty string, as "mine" does before anything is added to it.
    return out.join(QLatin1Char(' '));
}

// Runs what the last step posted: the change of the buttons, then the toolbars' new layout.
void Settle()
{
    // Several rounds, because running one posted event can post the next; a fixed count keeps the
    // tests from waiting on time.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

// Each test gets a new main frame, shown and active, so toolbar buttons have real geometry for
// mapToGlobal and for the mouse events.
class ToolBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.resize(1300, 800);
        frame.show();
        frame.activateWindow();
        // Drags and clicks go to widgets of this window, so the test stops here if it never
        // becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    }

    CToolBarManager& Manager() { return *frame.ToolBars(); }
    CCustomToolBar* Standard() { return frame.ToolBar(); }
    QWidget* Button(CCustomToolBar* bar, int id)
    {
        // Null when the bar does not carry the command, which Drag turns into a failed assertion.
        return bar->widgetForAction(Manager().CommandAction(id));
    }
    // A global point on a button: its left or right half.
    static QPoint On(QWidget* w, bool left = true)
    {
        // For a 40-pixel-wide button this is x 10 or x 30 at half its height; the drag tests let
        // go on the left half to land before a button and on the right half to land after it.
        return w->mapToGlobal(QPoint(left ? w->width() / 4 : w->width() * 3 / 4, w->height() / 2));
    }
    // A drag of a button with the mouse, let go at a global point.
    void Drag(QWidget* button, const QPoint& to, Qt::KeyboardModifiers mods = Qt::AltModifier)
    {
        ASSERT_TRUE(button);
        // Pressed at the centre, moved once straight to the target and released there, all in the
        // button's own coordinates; Alt by default, since a plain press is a click.
        QTest::mousePress(button, Qt::LeftButton, mods, QPoint(button->width() / 2, button->height() / 2));
        QTest::mouseMove(button, button->mapFromGlobal(to));
        QTest::mouseRelease(button, Qt::LeftButton, mods, button->mapFromGlobal(to));
        Settle();
    }

    // Declared before the frame so it is built first and torn down last; any box the frame raises,
    // even while it is destroyed, is answered Yes.
    ScriptedMessageBoxes boxes {MbResult::Yes};
    CMainFrame frame;
};

TEST_F(ToolBars, ButtonsAreHiddenOrderedMovedRemovedAndResetAndUserToolBarsCarryCommands)
{
    CCustomToolBar* standard = Standard();
    EXPECT_EQ(Layout(standard), "Open Remove Save Help");
    CCustomToolBar* mine = Manager().CreateUserToolBar(QStringLiteral("Mine"));
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->isVisible());
    // Giving the first toolbar its own title "Mine" leaves the proposed title at "Custom 1".
    EXPECT_EQ(Manager().NextUserToolBarTitle(), "Custom 1");
    EXPECT_FALSE(Manager().CreateUserToolBar(QStringLiteral("  "))); // no toolbar without a title

    // The steps build on each other: each row is a change and the two layouts expected after it.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* standard;
        const char* mine;
    } steps[] = {
        {"hide", [&] { Manager().SetButtonVisible(standard, 3, false); }, "Open Remove Save -Help", ""},
        {"to the front", [&] { Manager().MoveButton(standard, 2, standard, 0); }, "Save Open Remove -Help", ""},
        {"to the end", [&] { Manager().MoveButton(standard, 0, standard, 4); }, "Open Remove -Help Save", ""},
        {"add", [&] { Manager().InsertCommand(mine, 0, ID_HOME_PAGE); }, "Open Remove -Help Save", "Home"},
        {"add at the end", [&] { Manager().InsertCommand(mine, 9, ID_APP_EXIT); }, "Open Remove -Help Save",
         "Home Exit"},
        {"across", [&] { Manager().MoveButton(standard, 3, mine, 1); }, "Open Remove -Help", "Home Save Exit"},
        {"added twice moves", [&] { Manager().InsertCommand(mine, 0, ID_APP_EXIT); }, "Open Remove -Help",
         "Exit Home Save"},
        {"remove", [&] { Manager().RemoveButton(standard, 1); }, "Open -Help", "Exit Home Save"},
        {"reset", [&] { Manager().ResetToolBar(standard); }, "Open Remove Save Help", "Exit Home Save"},
    };
    // Indices count places in the list before the button is taken out: in "to the end" Save moves
    // from 0 to 4 on a four-button bar, so it goes last; "across" takes index 3 (Save) to index 1
    // of mine; inserting Exit, which mine already holds, moves it instead of adding a second one.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(Layout(standard), s.standard);
        EXPECT_EQ(Layout(mine), s.mine);
    }
    // A button of the user's toolbar runs its command.
    boxes.requests.clear();
    // The Home button of the user's toolbar goes through the scripted message boxes, and its one
    // request must name the home page address.
    QTest::mouseClick(Button(mine, ID_HOME_PAGE), Qt::LeftButton);
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_TRUE(boxes.Texts().first().endsWith(ui::HomePageAddress()));

    // Only the user's own toolbars are deleted.
    EXPECT_FALSE(Manager().DeleteToolBar(standard));
    // The standard bar refused above, so after this only it is left.
    EXPECT_TRUE(Manager().DeleteToolBar(mine));
    EXPECT_EQ(Manager().ToolBars().size(), 1u);
}

TEST_F(ToolBars, AltDragMovesAButtonWithinAndBetweenToolBarsAndOffAToolBarRemovesIt)
{
    CCustomToolBar* standard = Standard();
    CCustomToolBar* mine = Manager().CreateUserToolBar(QStringLiteral("Mine"));
    Manager().InsertCommand(mine, 0, ID_APP_ABOUT);
    // Settled so the new About button is laid out before any position is taken from it.
    Settle();
    // Positions are lambdas, worked out at drag time, because each drag moves the buttons the next
    // one aims at.
    const struct {
        const char* what;
        int id;
        std::function<QPoint()> to;
        const char* standard;
        const char* mine;
    } drags[] = {
        {"before Open", ID_SAVE_OBJECTS, [&] { return On(Button(standard, ID_OPEN_DATABASE)); },
         "Save Open Remove Help", "About"},
        {"after Help", ID_OPEN_DATABASE, [&] { return On(Button(standard, ID_SOFTWARE_HELP), false); },
         "Save Remove Help Open", "About"},
        {"onto the other toolbar", ID_REMOVE_FILE, [&] { return On(Button(mine, ID_APP_ABOUT), false); },
         "Save Help Open", "About Remove"},
        {"let go where it was", ID_SAVE_OBJECTS, [&] { return On(Button(standard, ID_SAVE_OBJECTS)); },
         "Save Help Open", "About Remove"},
        {"off every toolbar", ID_SOFTWARE_HELP,
         [&] { return frame.Splitter()->mapToGlobal(frame.Splitter()->rect().center()); }, "Save Open",
         "About Remove"},
    };
    // Counts runs of the Save command while it is dragged around.
    QSignalSpy ran(Manager().CommandAction(ID_SAVE_OBJECTS), &QAction::triggered);
    for (const auto& d : drags) {
        SCOPED_TRACE(d.what);
        // When Standard does not show the command, the button is looked up on the user's toolbar.
        CCustomToolBar* from = Standard()->IndexOfWidget(Button(standard, d.id)) >= 0 ? standard : mine;
        Drag(Button(from, d.id), d.to());
        EXPECT_EQ(Layout(standard), d.standard);
        EXPECT_EQ(Layout(mine), d.mine);
        // After each drop no drag may be left going and no override cursor left set.
        EXPECT_FALSE(Manager().IsDragging());
        EXPECT_FALSE(QApplication::overrideCursor());
    }
    EXPECT_EQ(ran.count(), 0); // a button taken up does not run its command

    // Without Alt a press is a click; while the Customize dialog is open it is a drag.
    QTest::mouseClick(Button(standard, ID_SAVE_OBJECTS), Qt::LeftButton);
    EXPECT_EQ(ran.count(), 1);
    // Without Alt and without the Customize dialog this is only a press and release, so nothing
    // moves.
    Drag(Button(standard, ID_SAVE_OBJECTS), On(Button(standard, ID_OPEN_DATABASE), false), Qt::NoModifier);
    EXPECT_EQ(Layout(standard), "Save Open");
    frame.OnViewCustomize();
    // With the dialog open the same plain drag moves Save after Open, and Save still does not run.
    Drag(Button(standard, ID_SAVE_OBJECTS), On(Button(standard, ID_OPEN_DATABASE), false), Qt::NoModifier);
    EXPECT_EQ(Layout(standard), "Open Save");
    EXPECT_EQ(ran.count(), 1);
    // Closed here so the modeless dialog does not outlive the test.
    frame.CustomizeDialog()->close();
}

TEST_F(ToolBars, CustomizeOpensModelessFromTheContextMenuAndTheDropDownAndChangesTheToolBars)
{
    // The context menu: each toolbar (ticked: shown), then "Customize...".
    std::unique_ptr<QMenu> context(frame.createPopupMenu());
    // One toolbar gives three items: its show/hide action, a separator and Customize.
    QList<QAction*> items = context->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], Standard()->toggleViewAction());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "Customize...");
    items[2]->trigger();
    // A QPointer, so the check at the end can see that closing deleted the dialog.
    QPointer<CCustomizeDlg> dialog = frame.CustomizeDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Manager().IsCustomizing());
    // The drop-down offers it too, and brings up the same dialog.
    QMenu* options = Standard()->OptionsButton()->menu();
    // The drop-down's items are checked after its aboutToShow signal, without opening the menu.
    Q_EMIT options->aboutToShow();
    QStringList texts;
    for (QAction* a : options->actions())
        texts.append(a->text());
    EXPECT_EQ(texts, (QStringList {"Add or Remove Buttons", "Customize..."}));
    QMenu* addOrRemove = options->actions()[0]->menu();
    ASSERT_EQ(addOrRemove->actions().size(), 6); // four buttons, a line, "Reset Toolbar"
    addOrRemove->actions()[1]->trigger();          // Remove File off
    EXPECT_EQ(Layout(Standard()), "Open -Remove Save Help");
    // Customize from the drop-down must not make a second dialog.
    options->actions()[1]->trigger();
    EXPECT_EQ(frame.CustomizeDialog(), dialog.data());

    // Commands by menu.
    QStringList categories;
    for (int i = 0; i < dialog->Categories()->count(); ++i)
        categories.append(dialog->Categories()->item(i)->text());
    EXPECT_EQ(categories, (QStringList {"File", "Help", "All Commands"}));
    // Row 1 is Help, whose three commands follow in menu order.
    dialog->Categories()->setCurrentRow(1);
    QStringList help;
    for (int i = 0; i < dialog->Commands()->count(); ++i)
        help.append(dialog->Commands()->item(i)->text());
    EXPECT_EQ(help, (QStringList {"Pramblewick SQLite Viewer Help", "Pramblewick SQLite Viewer Home Page",
                                  "About Pramblewick SQLite Viewer"}));
    dialog->Categories()->setCurrentRow(2);
    EXPECT_EQ(dialog->Commands()->count(), 7);

    // A toolbar of the user's own, a command added to it, then the buttons of the list.
    CCustomizeDlg::SetTitleAskerForTests([](const QString&, const QString& proposal) {
        EXPECT_EQ(proposal, "Custom 1");
        return QStringLiteral("Mine");
    });
    // The scripted asker answers "Mine"; it is cleared right after so no later test gets it.
    dialog->NewButton()->click();
    Settle();
    CCustomizeDlg::SetTitleAskerForTests({});
    ASSERT_EQ(Manager().ToolBars().size(), 2u);
    CCustomToolBar* mine = Manager().ToolBars()[1];
    EXPECT_EQ(mine->windowTitle(), "Mine");
    EXPECT_EQ(dialog->ChosenToolBar(), mine);
    EXPECT_TRUE(dialog->DeleteButton()->isEnabled());
    // A new user toolbar can be deleted but, unlike Standard, not reset.
    EXPECT_FALSE(dialog->ResetButton()->isEnabled());
    dialog->Categories()->setCurrentRow(1);
    dialog->Commands()->setCurrentRow(1);
    dialog->TargetToolBar()->setCurrentIndex(dialog->TargetToolBar()->findText("Mine"));
    // Help's rows 1 and 2 (Home Page, About) are added to Mine, each at its end.
    dialog->AddButton()->click();
    dialog->Commands()->setCurrentRow(2);
    dialog->AddButton()->click();
    Settle();
    EXPECT_EQ(Layout(mine), "Home About");
    ASSERT_EQ(dialog->ButtonList()->count(), 2);
    dialog->ButtonList()->setCurrentRow(0);
    dialog->DownButton()->click();
    Settle();
    EXPECT_EQ(Layout(mine), "About Home");
    // The selection follows the button that was moved down.
    EXPECT_EQ(dialog->ButtonList()->currentRow(), 1);
    dialog->UpButton()->click();
    Settle();
    EXPECT_EQ(Layout(mine), "Home About");
    // Unticking a row hides that button without taking it off the bar.
    dialog->ButtonList()->item(1)->setCheckState(Qt::Unchecked);
    Settle();
    EXPECT_EQ(Layout(mine), "Home -About");
    dialog->ButtonList()->setCurrentRow(0);
    dialog->RemoveButton()->click();
    Settle();
    // Row 0 is Home, so Remove leaves only the hidden About.
    EXPECT_EQ(Layout(mine), "-About");
    // A toolbar unticked in the list is hidden, and the context menu shows it unticked.
    dialog->ToolBarList()->item(1)->setCheckState(Qt::Unchecked);
    Settle();
    EXPECT_TRUE(mine->isHidden());
    EXPECT_FALSE(mine->toggleViewAction()->isChecked());
    // Showing the toolbar from its own action ticks its row in the dialog again.
    mine->toggleViewAction()->trigger();
    Settle();
    EXPECT_EQ(dialog->ToolBarList()->item(1)->checkState(), Qt::Checked);

    // The Standard toolbar is reset, not renamed or deleted; a command dragged from the list
    // lands where it is let go.
    dialog->ChooseToolBar(Standard());
    Settle();
    EXPECT_FALSE(dialog->DeleteButton()->isEnabled());
    EXPECT_FALSE(dialog->RenameButton()->isEnabled());
    // Reset also brings back Remove File, hidden from the drop-down above.
    dialog->ResetButton()->click();
    Settle();
    EXPECT_EQ(Layout(Standard()), "Open Remove Save Help");
    dialog->Categories()->setCurrentRow(0);
    QListWidget* list = dialog->Commands();
    const QRect exitRow = list->visualItemRect(list->item(2));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, exitRow.center());
    // The first move, 20 pixels sideways, goes past the usual start-drag distance, so the list
    // starts a drag of its row 2 (Exit).
    QTest::mouseMove(list->viewport(), exitRow.center() + QPoint(20, 0));
    const QPoint target = list->viewport()->mapFromGlobal(On(Button(Standard(), ID_REMOVE_FILE)));
    QTest::mouseMove(list->viewport(), target);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, target);
    Settle();
    // Released on the left half of Remove, so Exit lands before it.
    EXPECT_EQ(Layout(Standard()), "Open Exit Remove Save Help");

    // Delete asks; Yes takes the toolbar away.
    dialog->ChooseToolBar(mine);
    Settle();
    // Answered Yes by the fixture's scripted boxes, so the toolbar is deleted.
    dialog->DeleteButton()->click();
    EXPECT_EQ(boxes.Texts().last(), "Do you want to delete the toolbar \"Mine\"?");
    Settle();
    EXPECT_EQ(Manager().ToolBars().size(), 1u);
    dialog->close();
    Settle();
    // Closing the dialog deletes it, and customisation ends with it.
    EXPECT_FALSE(dialog);
    EXPECT_FALSE(Manager().IsCustomizing());
}

TEST_F(ToolBars, CustomisationsAreKeptInTheSettingsAndWhatIsUnknownThereIsLeftOut)
{
    // The folder and the file in it go away when the test ends.
    QTemporaryDir folder;
    const QString file = folder.filePath("layout.ini");
    CCustomToolBar* mine = Manager().CreateUserToolBar(QStringLiteral("Mine"));
    Manager().InsertCommand(mine, 0, ID_APP_EXIT);
    Manager().InsertCommand(mine, 1, ID_HOME_PAGE);
    Manager().SetButtonVisible(mine, 1, false);
    Manager().SetButtonVisible(Standard(), 3, false);
    // Open moves from 0 to 3, before Help, which sat at index 3 before the move: "Remove Save Open
    // -Help".
    Manager().MoveButton(Standard(), 0, Standard(), 3);
    {
        // Scoped so the QSettings object is destroyed and its values are written to the file
        // before another frame reads them.
        QSettings settings(file, QSettings::IniFormat);
        Manager().Save(settings, "Workspace");
    }
    CMainFrame again;
    {
        QSettings settings(file, QSettings::IniFormat);
        again.ToolBars()->Load(settings, "Workspace");
    }
    ASSERT_EQ(again.ToolBars()->ToolBars().size(), 2u);
    EXPECT_EQ(Layout(again.ToolBar()), "Remove Save Open -Help");
    // Found by its object name, which the saved settings carry along with the title.
    CCustomToolBar* restored = again.ToolBars()->ToolBarNamed(mine->objectName());
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->IsUserDefined());
    EXPECT_EQ(restored->windowTitle(), "Mine");
    EXPECT_EQ(Layout(restored), "Exit -Home");

    // Unknown commands, a command twice and a toolbar that is no longer there are left out.
    {
        QSettings settings(file, QSettings::IniFormat);
        // QSettings arrays count from 1, so entry 1 is the first toolbar saved, Standard; the list
        // holds an unknown id, a repeated id and a value that is no number.
        settings.setValue("Workspace/ToolBars/1/Buttons", QStringList {"99999", "32779", "32775", "32779", "x"});
        // A size of 3 with a third entry for a toolbar named "Gone" that no frame has.
        settings.setValue("Workspace/ToolBars/size", 3);
        settings.setValue("Workspace/ToolBars/3/Name", "Gone");
        settings.setValue("Workspace/ToolBars/3/Buttons", QStringList {"32775"});
    }
    CMainFrame third;
    {
        QSettings settings(file, QSettings::IniFormat);
        third.ToolBars()->Load(settings, "Workspace");
    }
    // Only the two known, distinct ids remain on Standard.
    EXPECT_EQ(Layout(third.ToolBar()), "-Help Open");
    // The "Gone" entry adds no toolbar; Standard and Mine are all that is loaded.
    EXPECT_EQ(third.ToolBars()->ToolBars().size(), 2u);
}

} // namespace
