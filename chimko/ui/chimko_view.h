// CChimkoView: the main form. It owns the program's clock (the 500 ms tick that
// drives the due check), the status line, the tab with the execution schedule
// list and the settings list, and the view's menu commands. Its destruction runs
// the exit-time writes.
#pragma once

#include <QRect>
#include <QTimer>
#include <QWidget>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "chimko/scheduler/due_check.h"
#include "chimko/store/alarm_file_commands.h"
#include "chimko/store/chimko_doc.h"
#include "platform/launch.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace chimko {

class CSoundPlayer;
class CClockBand;

// Work that later parts of the program plug into the view. A hook left empty
// does nothing (and a dialog hook counts as cancelled).
struct ViewHooks {
    // The firing sequence of a bell, after the view has taken it from the slot.
    std::function<void(int settingNo, int isPreBell)> runFiringSequence;
    // The alarm settings dialog for setting settingNo (1..50) on a copy of its
    // record; true on OK (the view then stores the copy). player is the dialog's
    // own sound player for previews.
    std::function<bool(int settingNo, AlarmSetting& setting, const AlarmOptions& options,
                       CSoundPlayer& player)>
        editSettingDialog;
    // The options dialog on a copy of the options; true on OK.
    std::function<bool(AlarmOptions& options)> optionsDialog;
    // The tool settings dialog on copies of the shutdown tool's path and
    // parameters (Shift-JIS field texts); true on OK.
    std::function<bool(std::string& toolPath, std::string& toolParams)> toolSettingsDialog;
    // Menu commands of the kitchen timer and of the notification destinations.
    std::function<void()> kitchenTimerCommand;
    std::function<void()> notifyDestinationsCommand;
};

class CChimkoView : public QWidget, public IScheduleHost, public IAlarmFileHost {
    Q_OBJECT
public:
    // Brushes of the status line (1..3) and the kitchen countdown edits (3).
    static constexpr QRgb kStatusBrushes[4] = {0, qRgb(192, 192, 255), qRgb(255, 255, 0),
                                               qRgb(255, 192, 255)};
    static constexpr int kTickMs = 500;
    static constexpr int kBandHeight = 116;

    CChimkoView(CChimkoDoc& doc, QWidget* parent);
    ~CChimkoView() override;

    CChimkoDoc& GetDocument() { return doc_; }
    ViewHooks hooks;

    // First update: places and measures the frame, builds the schedule, fills
    // the lists and starts the clock. Runs once per program run.
    void OnInitialUpdate();

    // Exit-time steps: timers stopped, window position stored, alarm file
    // (when saveAlarmFile is 1) and options file written, beep. Runs once.
    void RunShutdownSteps();

    // Menu commands of the view; false when the number is not the view's.
    bool OnCommand(int id);

    // --- clock -----------------------------------------------------------
    bool StartClockTimer() override;
    void StopClockTimer() override;
    bool ClockTimerActive() const { return clockRunning_; }
    // Milliseconds from a wall-clock time (microseconds within the second) to
    // the next .000 or .500; a timer that woke a little early waits for its
    // own boundary instead of skipping it.
    static int MsToNextTick(long microsInSecond);
    // One tick: minimise countdown, time, countdown and due check, clock
    // repaint, pending size change.
    void Tick();
    // The countdown texts and the due check of one tick.
    void OnCountDown();

    // --- scheduler host --------------------------------------------------
    void FireBell() override;
    void FillLists() override;
    void AfterSettingsLoaded() override;
    // BuildSchedule, SortSchedule, FillLists, PickNextDue for the current time.
    void RefreshSchedule();

    // --- form ------------------------------------------------------------
    void NormalLayout();
    void ReducedLayout();
    void ApplySizeMode();
    // The page update: the controls of the selected page and the list caption.
    void ShowListTitle();
    // Transfers the member values to the controls (paste number, status line).
    void UpdateControls();

    // --- commands --------------------------------------------------------
    void OnNewSetting();
    // Edits setting index 0..49; true when the dialog ended with OK.
    bool EditSetting(int index);
    void OnKitchenSetting();
    void OnOptions();
    void OnToolSettings();
    void OnOpenProgramFolder(bool thenQuit);
    void OnReload();
    void OnImport();
    void OnCopy();
    void OnPaste();
    void OnToggleExtendedDisplay();
    void OnToggleMainBellsOnly();
    void OnSettingsListDoubleClick();
    void OnScheduleListDoubleClick();
    void OnTabChanged();

    // The band actions of a double click and of a released button at a client
    // position (the mouse handlers call these).
    void FormDoubleClick(QPoint pos);
    void BandMouseRelease(QPoint pos);

    // --- state (names as the rest of the program knows them) -------------
    int extendedDisplay = 0;
    int mainBellsOnly = 0;
    int pasteSource = 0;
    int normalFrameHeight = 0;
    int frameChromeHeight = 0;
    int statusColour = 0;
    int minimizeCountdown = 0;
    int messageCascade = 0;
    FiringSlot slot;
    int kitchenRemaining[3] = {-1, -1, -1};
    int kitchenRunning[3] = {0, 0, 0};
    time_t tickTime = 0;
    int partialPaint = 0;
    int dateLinePending = 0;
    int wasMinimized = 0;
    int calendarOffset = 0;
    std::string countdownText;  // UTF-8

    // Display areas of the top band (client pixels), from the 18 pt text height.
    QRect calendarArea, dateLineArea, hoursArea, minutesArea, secondsArea, bandArea;

    const CClockBand* clockBand() const { return band_.get(); }

    CSoundPlayer* soundPlayer() { return soundPlayer_.get(); }

    // Controls (for the frame and tests).
    QLineEdit* statusLine() const { return statusLine_; }
    QTabWidget* tab() const { return tab_; }
    QTreeWidget* scheduleList() const { return scheduleList_; }
    QTreeWidget* settingsList() const { return settingsList_; }
    QLabel* listCaption() const { return listCaption_; }
    QPushButton* extendedButton() const { return extendedButton_; }
    QPushButton* bellKindButton() const { return bellKindButton_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* pasteButton() const { return pasteButton_; }
    QLineEdit* pasteEdit() const { return pasteEdit_; }
    QLineEdit* kitchenEdit(int index) const { return kitchenEdits_[index]; }

    // The shell (folder opening); tests give a fake.
    void SetShellOpener(platform::IShellOpener* shell) { shell_ = shell; }

signals:
    // After every paint of the whole band (the screenshot hook waits for it).
    void bandPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct ListPlace {
        int top = -1;
        int mark = -1;
    };
    void CreateControls();
    void CreateFontsAndAreas();
    void AddListColumns();
    void ArmClockTimer(int ms);
    void OnClockTimer();
    void InvalidateClock();
    void UpdateStatusColour();
    void SetCaption(const std::string& utf8);
    void ShowNotice(const char* text);
    static ListPlace SavePlace(QTreeWidget* list);
    static void RestorePlace(QTreeWidget* list, const ListPlace& place);
    int SelectedSettingsRow() const;

    CChimkoDoc& doc_;
    bool shutdownDone_ = false;
    bool initialised_ = false;
    bool clockRunning_ = false;
    QTimer clockTimer_;
    platform::IShellOpener* shell_;
    std::unique_ptr<CSoundPlayer> soundPlayer_;
    std::unique_ptr<CClockBand> band_;
    time_t previousTickTime_ = 0;
    int shownStatusColour_ = -1;
    QString shownCaption_;

    QLineEdit* statusLine_ = nullptr;
    QTabWidget* tab_ = nullptr;
    QTreeWidget* scheduleList_ = nullptr;
    QTreeWidget* settingsList_ = nullptr;
    QLabel* listCaption_ = nullptr;
    QPushButton* extendedButton_ = nullptr;
    QPushButton* bellKindButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* pasteButton_ = nullptr;
    QLineEdit* pasteEdit_ = nullptr;
    QLineEdit* kitchenEdits_[3] = {};
};

}  // namespace chimko
