#pragma once
// The real main frame with a hook at every yield of the engine, private program and temp
// folders, and helpers that open files and click tree items as a user would.
#include "UiTestSupport.h"

#include "fixtures/DbBuilder.h"
#include "reader/CorvanaSQLiteParser.h"
#include "ui/MainFrame.h"
#include "ui/Panes.h"
#include "ui/PrivateEvents.h"
#include "ui/ProgressDialogs.h"
#include "ui/RecordListModel.h"
#include "ui/RecordPane.h"
#include "ui/SQLiteOpenFile.h"
#include "ui/StatusControls.h"

#include <QTest>

#include <functional>
#include <utility>
#include <vector>

class HookedFrame : public CMainFrame {
public:
    using CMainFrame::m_bFilling;
    using CMainFrame::m_bSaving;
    using CMainFrame::m_bStop;
    using CMainFrame::m_hLatestItem;

    // Runs before yield k (counted from 0 for each Open and each fill).
    std::function<void(long long)> onYield;
    long long yields = 0;
    // Each fill: the item's text, and the rows of list 0 when it ended.
    struct Fill {
        QString item;
        int rows = 0;
        bool stopped = false;
    };
    std::vector<Fill> fills;
    // When set, a save is only its flag transitions around this many yields, as the Save command
    // makes them; when 0, the real save runs with the hook installed.
    int saveYields = 0;

    // The pump skips events when it ran less than a few milliseconds ago. A hook that calls this
    // makes the pump of its own yield run them, so a test waits for a state by a count of yields,
    // however fast the walk runs.
    static void RunEventsAtThisYield() { s_runEventsAtThisYield = true; }

    // The yield callback: the hook, then the frame's own pump.
    static bool Yield(int code, void* context)
    {
        auto* frame = static_cast<HookedFrame*>(context);
        if (frame->onYield)
            frame->onYield(frame->yields);
        ++frame->yields;
        if (std::exchange(s_runEventsAtThisYield, false)) {
            const PumpIntervalForTest now(std::chrono::nanoseconds::zero());
            return CMainFrame::PumpMessages(code, context);
        }
        return CMainFrame::PumpMessages(code, context);
    }

protected:
    void OpenDatabase(const QString& path) override
    {
        Install();
        CMainFrame::OpenDatabase(path);
    }

    void FillItem(const QPersistentModelIndex& item) override
    {
        Install();
        fills.push_back({item.data().toString()});
        CMainFrame::FillItem(item);
        if (CDialogForData* data = DataDialog())
            fills.back().rows = data->GetRecordCount();
        fills.back().stopped = m_bStop;
    }

    void SaveCheckedObjects() override
    {
        Install();
        if (saveYields == 0) {
            CMainFrame::SaveCheckedObjects();
            return;
        }
        m_bSaving = true;
        m_bStop = false;
        const PumpIntervalForTest everyYieldRunsEvents(std::chrono::nanoseconds::zero());
        for (int k = 0; k < saveYields; ++k)
            if (m_pParser->Yield())
                break;
        m_bStop = true;
        m_bSaving = false;
    }

private:
    static inline bool s_runEventsAtThisYield = false;

    void Install()
    {
        yields = 0;
        m_pParser->m_pfnYield = &HookedFrame::Yield;
        m_pParser->m_pYieldContext = this;
    }
};

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.resize(1200, 800);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }

    QString DbPath(const QString& name) const { return folders.Path(name); }

    // Runs the Open command with the Database Selection dialog confirmed for path.
    void Open(const QString& path)
    {
        WhenModal<CSQLiteOpenFile>([path](CSQLiteOpenFile* dialog) {
            dialog->m_strPath = path;
            dialog->OnRecover();
        });
        frame.OnOpen();
    }

    CTreeCtrlCustom* Tree() const { return frame.LeftView()->GetTreeCtrl(); }

    // The item under the root with this path: a category, or an object under one.
    QTreeWidgetItem* Item(const QString& path, const QString& category, const QString& object = QString()) const
    {
        for (int r = 0; r < Tree()->topLevelItemCount(); ++r) {
            QTreeWidgetItem* root = Tree()->topLevelItem(r);
            if (root->text(0) != path)
                continue;
            for (int c = 0; c < root->childCount(); ++c) {
                QTreeWidgetItem* cat = root->child(c);
                if (cat->text(0) != category)
                    continue;
                if (object.isNull())
                    return cat;
                for (int o = 0; o < cat->childCount(); ++o)
                    if (cat->child(o)->text(0) == object)
                        return cat->child(o);
            }
        }
        return nullptr;
    }

    // A point of the item's row in the given area, found as the tree's own hit test sees it.
    QPoint PointOn(QTreeWidgetItem* item, CTreeCtrlCustom::HitArea area) const
    {
        Tree()->scrollToItem(item);
        const QRect row = Tree()->visualItemRect(item);
        for (int x = 0; x < Tree()->viewport()->width(); ++x) {
            const QPoint p(x, row.center().y());
            QTreeWidgetItem* hit = nullptr;
            if (Tree()->HitTest(p, &hit) == area && hit == item)
                return p;
        }
        ADD_FAILURE() << "no such area on " << item->text(0).toStdString();
        return {};
    }

    void ClickLabel(QTreeWidgetItem* item)
    {
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, PointOn(item, CTreeCtrlCustom::HitArea::Label));
    }

    // Clicks an item's label and waits until the frame is idle again.
    void Show(QTreeWidgetItem* item)
    {
        ASSERT_TRUE(item);
        const size_t before = frame.fills.size();
        ClickLabel(item);
        ASSERT_TRUE(WaitFor([&] { return frame.fills.size() > before && !frame.IsBusy(); }, 60000));
    }

    // The rows a list holds, cell by cell.
    static std::vector<QStringList> Rows(CDialogForData* data, int list)
    {
        std::vector<QStringList> rows;
        CRecordListModel* model = data->List(list)->Model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < model->columnCount(); ++c)
                row.append(model->data(model->index(r, c)).toString());
            rows.push_back(row);
        }
        return rows;
    }

    static QStringList Headers(CDialogForData* data, int list)
    {
        return data->List(list)->Model()->Headers();
    }

    TestFolders folders;
    ScriptedMessageBoxes boxes;
    HookedFrame frame;
};
