#pragma once
// Helpers for the headless user-interface tests.
#include "fixtures/TestEnvironment.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

// Records every message box; answers from a queue of answers, then with a default.
class ScriptedMessageBoxes {
public:
    explicit ScriptedMessageBoxes(platform::MbResult fallback = platform::MbResult::No)
        : m_fallback(fallback)
    {
        m_previous = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& request) {
            requests.push_back(request);
            if (answers.empty())
                return m_fallback;
            const platform::MbResult a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    ~ScriptedMessageBoxes() { platform::SetMessageBoxHandler(std::move(m_previous)); }
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    QStringList Texts() const
    {
        QStringList out;
        for (const auto& r : requests)
            out.append(r.text);
        return out;
    }

    std::vector<platform::MessageBoxRequest> requests;
    std::deque<platform::MbResult> answers;

private:
    platform::MbResult m_fallback;
    platform::MessageBoxHandler m_previous;
};

// Runs fn on the first modal widget of type T that comes up (checked every few milliseconds for
// up to ms milliseconds); a test that expects one and gets none fails.
template <class T>
void WhenModal(std::function<void(T*)> fn, int ms = 5000)
{
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(ms);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, fn] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(w);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " came up";
        }
    });
    timer->start(2);
}

// While it lives, the pump's quiet interval is the one given. Zero makes every yield run the
// event queue, so a test reaches a state by a count of yields and never by waiting.
class PumpIntervalForTest {
public:
    explicit PumpIntervalForTest(std::chrono::nanoseconds interval)
        : m_previous(platform::SetPumpIntervalForTests(interval))
    {
    }
    ~PumpIntervalForTest() { platform::SetPumpIntervalForTests(m_previous); }
    PumpIntervalForTest(const PumpIntervalForTest&) = delete;
    PumpIntervalForTest& operator=(const PumpIntervalForTest&) = delete;

private:
    std::optional<std::chrono::nanoseconds> m_previous;
};

// Runs fn from the event loop, that is from inside the next pump that runs events.
inline void Soon(std::function<void()> fn)
{
    QTimer::singleShot(0, qApp, std::move(fn));
}

// Waits (running events) until pred holds or the time is up.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// How close the nearest pixel of rect comes to colour (the largest channel difference, 0 to
// 255). Text is anti-aliased, so its colour shows fully only where a stroke covers a pixel.
inline int NearestColourDistance(const QImage& image, const QRect& rect, const QColor& colour)
{
    int best = 255;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            best = std::min(best, std::max({std::abs(c.red() - colour.red()), std::abs(c.green() - colour.green()),
                                            std::abs(c.blue() - colour.blue())}));
        }
    return best;
}

// The colour at (x, y) of the widget as it paints itself.
inline QColor PixelOf(QWidget* w, int x, int y)
{
    return w->grab().toImage().pixelColor(x, y);
}
