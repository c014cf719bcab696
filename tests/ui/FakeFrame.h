#pragma once
// A main frame whose Open, Save and fill are a fake engine walk: it yields a given number of
// times through the engine's yield callback (the real PumpMessages, running events at every
// yield of a walk), running a hook before each yield, and after a stop it can go on pumping
// for a while as a command does while it unwinds.
#include "reader/CorvanaSQLiteParser.h"
#include "ui/MainFrame.h"
#include "ui/ProgressDialogs.h"
#include "UiTestSupport.h"

#include <functional>
#include <vector>

class FakeFrame : public CMainFrame {
public:
    using CMainFrame::m_bFilling;
    using CMainFrame::m_bSaving;
    using CMainFrame::m_bStop;
    using CMainFrame::m_hLatestItem;
    using CMainFrame::OnSize;

    int yields = 8;           // yields per walk
    int unwindYields = 0;     // pumps after a stop, before the command returns
    std::function<void(int)> onYield;   // before yield k of a walk
    std::function<void(int)> onUnwind;  // before unwinding pump u

    int walks = 0;
    int yieldsDone = 0;
    bool stopped = false;
    int saves = 0;
    int removes = 0;
    std::vector<QPersistentModelIndex> filled;

    // A fake engine walk through the installed yield callback.
    void Walk()
    {
        ++walks;
        m_pParser->m_pfnYield = &CMainFrame::PumpMessages;
        m_pParser->m_pYieldContext = this;
        const PumpIntervalForTest everyYieldRunsEvents(std::chrono::nanoseconds::zero());
        for (int k = 0; k < yields; ++k) {
            if (onYield)
                onYield(k);
            ++yieldsDone;
            if (m_pParser->Yield()) {
                stopped = true;
                for (int u = 0; u < unwindYields; ++u) {
                    if (onUnwind)
                        onUnwind(u);
                    m_pParser->Yield();
                }
                return;
            }
        }
    }

protected:
    void OpenDatabase(const QString&) override { Walk(); }

    // The save's flag transitions, around a walk.
    void SaveCheckedObjects() override
    {
        ++saves;
        m_bSaving = true;
        m_bStop = false;
        m_pSavingDlg->SetText(QStringLiteral("  Saving database objects"));
        m_pSavingDlg->show();
        Walk();
        m_bStop = true;
        m_pSavingDlg->hide();
        m_bSaving = false;
    }

    void RemoveCheckedFiles() override { ++removes; }

    void FillItem(const QPersistentModelIndex& item) override
    {
        filled.push_back(item);
        Walk();
    }
};
