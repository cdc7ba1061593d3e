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
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "chimko/actions/ring_devices.h"
#include "chimko/scheduler/due_check.h"
#include "chimko/store/alarm_file_commands.h"
#include "chimko/store/chimko_doc.h"
#include "chimko/store/commands.h"
#include "chimko/ui/clock_tick.h"
#include "platform/launch.h"
#include "platform/prompt.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace chimko {

class CStatusLine;

class CSoundPlayer;
class CClockBand;
class CBellRinger;
class CStopSoundButton;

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

// What the frame's size commands and its close keep, for the view to apply:
// the size mode (0 normal, 1 mini, 2 compact), whether the view applies it on
// its next tick, and whether closing asks first.
struct FrameState {
    int32_t sizeMode = 0;
    int32_t sizeChangePending = 0;
    int32_t confirmOnClose = 1;
};

class CChimkoView : public QWidget, public IAlarmFileHost, public IRingView {
    Q_OBJECT
public:
    // Where a text goes as a desktop notification; it returns false when it
    // did not (the option is off, no service), and a window shows it instead.
    void SetTextNotice(std::function<bool(const QString&, const QString&)> notice) {
        textNotice_ = std::move(notice);
    }
    // Brushes of the status line (1..3) and the kitchen countdown edits (3).
    static constexpr QRgb kStatusBrushes[4] = {0, qRgb(192, 192, 255), qRgb(255, 255, 0),
                                               qRgb(255, 192, 255)};
    static constexpr int kTickMs = 500;
    static constexpr int kBandHeight = 116;

    // Object names of the form's controls.
    static constexpr char kStatusLineName[] = "statusLine";
    static constexpr char kListTabName[] = "listTab";
    static constexpr char kScheduleListName[] = "scheduleList";
    static constexpr char kSettingsListName[] = "settingsList";
    static constexpr char kListCaptionName[] = "listCaption";
    static constexpr char kExtendedButtonName[] = "extendedButton";
    static constexpr char kBellKindButtonName[] = "bellKindButton";
    static constexpr char kCopyButtonName[] = "copyButton";
    static constexpr char kPasteEditName[] = "pasteEdit";
    static constexpr char kPasteButtonName[] = "pasteButton";
    // Kitchen timer k's countdown edit: this name followed by the digit k.
    static constexpr char kKitchenEditName[] = "kitchenCountdown";

    // prompt shows the view's questions and messages, and those of the
    // windows and commands it opens.
    CChimkoView(CChimkoDoc& doc, platform::IPrompt& prompt, QWidget* parent);

    // The frame's state (size mode, the question before closing).
    FrameState& Frame() { return frame_; }
    ~CChimkoView() override;

    // First update: places and measures the frame, builds the schedule, fills
    // the lists and starts the clock. Runs once per program run.
    void OnInitialUpdate();

    // Menu commands of the view; false when the number is not the view's.
    bool OnCommand(FrameCommand id);

    // --- clock -----------------------------------------------------------
    void StartClockTimer() override;
    void StopClockTimer() override;
    bool ClockTimerActive() const { return clock_->IsRunning(); }
    // One tick: minimise countdown, time, countdown and due check, clock
    // repaint, pending size change.
    void Tick();

    // The execution schedule and the next due bell for the current time, and
    // the lists refilled: after the document's settings changed.
    void RefreshSchedule() override;

    // The bells next in line and the hand-over slot of the due check.
    const CDueQueue& Queue() const { return queue_; }
    FiringSlot& Slot() { return queue_.Slot(); }
    // Months the calendar is paged away from the current one.
    int CalendarOffset() const { return calendarOffset_; }
    // What the band shows, for its accessible texts; the band exists from the
    // first update on.
    const CChimkoDoc& Document() const { return doc_; }
    const CClockBand* Band() const { return band_.get(); }
    // The text of kitchen timer k's countdown edit (empty while it is idle).
    QString KitchenCountdown(int k) const;

    // The view's sound player (bells, message windows, the sound-stop area).
    CSoundPlayer* soundPlayer() { return soundPlayer_.get(); }
    // The bells' side of the view (firing sequence steps, kitchen timers);
    // exists from the first update on.
    CBellRinger* Ringer() { return ringer_.get(); }

    // The shell that opens folders and starts the programs of the bells and the
    // settings dialog; tests give a fake.
    void SetShellOpener(platform::IShellOpener* shell);

    // Runs work that the window's first picture does not need (joining the
    // system bus, the tray icon, the first prepared message window) once the
    // whole band has been painted and shown the first time, or kUpWaitMs after
    // the view was made when it is not painted (started minimised); at once
    // when that moment has passed. Each piece runs once, in the order given.
    void WhenUp(std::function<void()> work);
    static constexpr int kUpWaitMs = 1000;

signals:
    // After every paint of the whole band (the screenshot hook waits for it).
    void bandPainted();
    // After every clock tick (the tray's tool tip follows it).
    void ticked();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The band (and below it the window's colour) for a region of the view;
    // the band's painted areas, or nothing when the region misses the band.
    std::optional<unsigned> PaintRegion(QPainter& painter, const QRegion& region) const;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct ListPlace {
        int top = -1;
        int mark = -1;
    };

    // --- due bells, lists and the alarm file host ---------------------------
    // Rings the bell in the hand-over slot (its firing sequence frees the slot).
    void FireBell();
    // The due check of the tick: the bell due rings, then the tick settles.
    void CheckDueBell();
    // Refills both lists from the table (does nothing while the size mode is not 0).
    void FillLists();
    // Lists once the bells a jump of the wall clock passed over.
    void PassedOver(const std::vector<ScheduleRow>& rows);
    void AfterSettingsLoaded() override;

    // --- the ring's view side (IRingView) ------------------------------------
    void RepaintBand() override;
    void ShowStatus(const common::Status& status) override;
    void Report(const std::string& line) override;
    void SaveFilesBeforeShutdown() override;

    // Exit-time steps: timers stopped, window position stored, alarm file
    // (when saveAlarmFile is 1) and options file written, beep. Runs once.
    void RunShutdownSteps();
    // The countdown texts and the due check of one tick.
    void OnCountDown();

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
    // Edits setting index 0..49 in the settings dialog; true when it ended with OK.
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
    // position.
    void FormDoubleClick(QPoint pos);
    void BandMouseRelease(QPoint pos);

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
    platform::IPrompt& prompt_;
    FrameState frame_;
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
    std::function<bool(const QString&, const QString&)> textNotice_;
    // What the texts of the last countdown renewal were made from.
    std::optional<std::tuple<time_t, std::optional<NextBell>>> countdownKey_;

    CStatusLine* statusLine_ = nullptr;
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
    CStopSoundButton* stopButton_ = nullptr;

    bool extendedDisplay_ = false;
    bool mainBellsOnly_ = false;
    int pasteSource_ = 0;
    int normalFrameHeight_ = 0;
    int frameChromeHeight_ = 0;
    int statusColour_ = 0;
    int minimizeCountdown_ = 0;
    CDueQueue queue_;
    time_t tickTime_ = 0;
    bool partialPaint_ = false;
    // WhenUp's work, until the window is up.
    std::vector<std::function<void()>> upWork_;
    bool up_ = false;
    void RunUpWork();
    bool dateLinePending_ = false;
    bool wasMinimized_ = false;
    int calendarOffset_ = 0;
    std::string countdownText_;  // UTF-8
};

}  // namespace chimko
