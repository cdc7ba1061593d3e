// CChimkoView: the main form. It owns the program's clock (the 500 ms tick that
// drives the due check), the status line, the tab with the execution schedule
// list and the settings list, and the view's menu commands. Its destruction runs
// the exit-time writes.
#pragma once

#include <QRect>
#include <QWidget>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "chimko/scheduler/due_check.h"
#include "chimko/store/alarm_file_commands.h"
#include "chimko/store/chimko_doc.h"
#include "chimko/store/commands.h"
#include "chimko/ui/clock_tick.h"
#include "platform/launch.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace chimko {

class CSoundPlayer;
class CClockBand;
class CBellRinger;

// Work that later parts of the program plug into the view. A hook left empty
// does nothing (and a dialog hook counts as cancelled).
struct ViewHooks {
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
};

// Where the form's controls sit (client pixels). A rectangle's size may grow
// with the form: a place is left, top, width and height, where a negative left
// counts from the right edge and a width or height of 0 or less is that much
// less than the form's (so {4, 164, -8, -168} fills the form but a margin).
struct FormPlace {
    int left, top, width, height;
    QRect For(int formWidth, int formHeight) const {
        const int w = width > 0 ? width : formWidth + width;
        const int h = height > 0 ? height : formHeight + height;
        return QRect(left >= 0 ? left : formWidth + left, top, w, h);
    }
};

struct FormPlaces {
    static constexpr FormPlace kStatusLine{0, 90, 380, 25};
    static constexpr FormPlace kKitchenEdits[3] = {{0, 66, 145, 24}, {145, 66, 145, 24}, {290, 66, 144, 24}};
    static constexpr FormPlace kTab{0, 116, 0, -116};
    static constexpr FormPlace kScheduleList{4, 164, -8, -168};
    static constexpr FormPlace kSettingsList{4, 164, -8, -168};
    static constexpr FormPlace kExtendedButton{-200, 140, 95, 22};
    static constexpr FormPlace kBellKindButton{-100, 140, 95, 22};
    static constexpr FormPlace kCopyButton{-135, 140, 40, 20};
    static constexpr FormPlace kPasteEdit{-90, 140, 40, 20};
    static constexpr FormPlace kPasteButton{-45, 140, 40, 20};
    static constexpr FormPlace kListCaption{4, 144, -205, 20};
    // Controls of the lists' page while the frame is reduced (hidden).
    static constexpr FormPlace kParked{10, 10, 30, 30};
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
    bool OnCommand(FrameCommand id);

    // --- clock -----------------------------------------------------------
    void StartClockTimer() override;
    void StopClockTimer() override;
    bool ClockTimerActive() const { return clock_->IsRunning(); }
    CClockTick& Clock() { return *clock_; }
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

    // --- state -----------------------------------------------------------
    bool ExtendedDisplay() const { return extendedDisplay_; }
    bool MainBellsOnly() const { return mainBellsOnly_; }
    int PasteSource() const { return pasteSource_; }
    // Frame height of the normal size, and the frame's height without the form.
    int NormalFrameHeight() const { return normalFrameHeight_; }
    int FrameChromeHeight() const { return frameChromeHeight_; }
    // Background of the status line: 0 none, 1..3 the brushes.
    int StatusColour() const { return statusColour_; }
    // Ticks left before the window minimises itself (0: none pending).
    int MinimizeCountdown() const { return minimizeCountdown_; }
    void SetMinimizeCountdown(int ticks) { minimizeCountdown_ = ticks; }
    // The hand-over slot of the due check.
    FiringSlot& Slot() { return slot_; }
    time_t TickTime() const { return tickTime_; }
    // The next band paint renews only the areas of the tick (not the whole band).
    bool PartialPaintPending() const { return partialPaint_; }
    void SetPartialPaintPending(bool partial) { partialPaint_ = partial; }
    bool WasMinimized() const { return wasMinimized_; }
    // Months the calendar is paged away from the current one.
    int CalendarOffset() const { return calendarOffset_; }
    const std::string& CountdownText() const { return countdownText_; }  // UTF-8

    const CClockBand* clockBand() const { return band_.get(); }

    CSoundPlayer* soundPlayer() { return soundPlayer_.get(); }
    // The bells' side of the view (firing sequence steps, kitchen timers);
    // exists from the first update on.
    CBellRinger* Ringer() { return ringer_.get(); }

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
    void SetShellOpener(platform::IShellOpener* shell);

signals:
    // After every paint of the whole band (the screenshot hook waits for it).
    void bandPainted();
    // After every clock tick (the tray's tool tip follows it).
    void ticked();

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
    void CreateRinger();
    // Closes the program (without the question) after "No" to the rebuild question.
    void EndIfQuitRequested(AlarmLoadResult result);
    void AddListColumns();
    void OnClockTick(const ClockTickInfo& info);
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
    CClockTick* clock_;
    platform::IShellOpener* shell_;
    std::unique_ptr<CSoundPlayer> soundPlayer_;
    std::unique_ptr<CClockBand> band_;
    std::unique_ptr<CBellRinger> ringer_;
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

    bool extendedDisplay_ = false;
    bool mainBellsOnly_ = false;
    int pasteSource_ = 0;
    int normalFrameHeight_ = 0;
    int frameChromeHeight_ = 0;
    int statusColour_ = 0;
    int minimizeCountdown_ = 0;
    FiringSlot slot_;
    time_t tickTime_ = 0;
    bool partialPaint_ = false;
    bool dateLinePending_ = false;
    bool wasMinimized_ = false;
    int calendarOffset_ = 0;
    std::string countdownText_;  // UTF-8
};

}  // namespace chimko
