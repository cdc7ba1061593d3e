// The main window for window tests, on a temporary program folder: the clock
// fixed at 10:00:00 of the test day (2026-03-02, a Monday), a prompt fake, the
// shell fake on the frame and the view, the first update done, the window
// shown and its clock timer stopped, so that a test drives the ticks itself.
//
// prepare(doc) runs on the new document before the frame is made (what the
// start-up should see); the prompt type is a parameter, so a test can watch
// more than FakePrompt does. A test's own extras go in a class of its own
// derived from this one. Needs a QApplication; uses no GoogleTest.
#pragma once

#include <QLatin1String>
#include <QLineEdit>
#include <QString>
#include <QtGlobal>
#include <ctime>
#include <functional>
#include <memory>

#include "chimko/store/chimko_doc.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/main_frame.h"
#include "common/local_time.h"
#include "support/fake_prompt.h"
#include "support/fake_shell.h"
#include "support/temp_dir.h"

namespace testsupport {

// What the settings hold when prepare sees them.
enum class StartSettings {
    Blank,   // every setting disabled and untitled, the kitchen timer's reserved one too
    AsMade,  // as a new document makes them (the kitchen timer's setting carries its title)
};

template <class Prompt = FakePrompt>
class MainWindowFixture {
public:
    using Prepare = std::function<void(chimko::CChimkoDoc&)>;

    // hh:mm:ss of the test day.
    static time_t TestDay(int hour, int minute, int second) {
        return common::MakeLocalTime(2026, 3, 2, hour, minute, second);
    }

    TempDir dir;
    Prompt prompt;
    common::FixedClock clock{TestDay(10, 0, 0)};
    FakeShell shell;
    std::unique_ptr<chimko::CChimkoDoc> doc;
    std::unique_ptr<chimko::CMainFrame> frame;

    explicit MainWindowFixture(const Prepare& prepare = {}, StartSettings start = StartSettings::Blank) {
        doc = std::make_unique<chimko::CChimkoDoc>(dir / "Chimko", clock);
        if (start == StartSettings::Blank) {
            for (auto& s : doc->settings) {
                s.enabled = 0;
                s.title[0] = '\0';
            }
        }
        if (prepare) prepare(*doc);
        frame = std::make_unique<chimko::CMainFrame>(*doc, prompt);
        frame->SetShellOpener(&shell);
        view()->SetShellOpener(&shell);
        view()->OnInitialUpdate();
        frame->show();
        view()->StopClockTimer();  // the tests drive the ticks
    }
    // The frame goes first: its exit steps write the files with the document,
    // the prompt and the shell still there.
    ~MainWindowFixture() { frame.reset(); }
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    chimko::CChimkoView* view() { return frame->View(); }

    // A control of the form by its object name; a name the form lacks ends
    // the test program.
    template <class W>
    W* Child(const QString& name) {
        W* w = view()->template findChild<W*>(name);
        if (!w) qFatal("no control %s", qPrintable(name));
        return w;
    }
    template <class W>
    W* Child(const char* name) {
        return Child<W>(QString(QLatin1String(name)));
    }
    // The countdown edit of kitchen timer k.
    QLineEdit* KitchenEdit(int k) {
        return Child<QLineEdit>(QLatin1String(chimko::CChimkoView::kKitchenEditName) + QString::number(k));
    }

    // Sets the clock to hh:mm:ss of the test day and runs one clock tick.
    void TickAt(int hour, int minute, int second) {
        clock.Set(TestDay(hour, minute, second));
        view()->Tick();
    }
};

}  // namespace testsupport
