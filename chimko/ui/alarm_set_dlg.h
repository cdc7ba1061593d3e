// CAlarmSetDlg: the alarm settings dialog (template 131, "アラームの設定"). The
// upper half edits a setting's identity and schedule; a tab with five pages
// below it edits what its bells do (sound, message and neighbour notice,
// program, alarm mail, toolbox). What the dialog decides lives in
// chimko/actions/alarm_set_logic.h; this class is the window over it. One
// table in the source file binds each control to its place, the value it
// edits, that value's conversion and the rule that enables it; the dialog is
// built, filled, read back and enabled from that table.
//
// Use: set the members (settingNo, setting, options, player), exec(); on
// Accepted `setting` holds the record to store. Cancel, Esc and the ended
// shutdown test leave `setting` as it was given.
#pragma once

#include <QDialog>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chimko/actions/alarm_set_logic.h"
#include "chimko/store/alarm_options.h"
#include "chimko/store/alarm_setting.h"

class QDateEdit;
class QFrame;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace chimko {

class CSoundPlayer;

class CAlarmSetDlg : public QDialog {
    Q_OBJECT
public:
    // Client size of the dialog (pixels) in the template fonts; a font with a
    // taller line makes it higher (FitToText).
    static constexpr int kWidth = 757;
    static constexpr int kHeight = 376;

    explicit CAlarmSetDlg(const AlarmSetContext& ctx, QWidget* parent = nullptr);
    ~CAlarmSetDlg() override;

    // --- in (and `setting` out on OK) ---
    int settingNo = 1;
    AlarmSetting setting{};
    AlarmOptions options{};
    CSoundPlayer* player = nullptr;  // previews; none: the play buttons do nothing
    // The keyboard modifiers of the "今日/明日(+SHIFT)" buttons and the address
    // book (the real keyboard when empty).
    std::function<Qt::KeyboardModifiers()> modifierSource;
    // The address-book editor on a book (folder, file name) with a current
    // entry (Shift-JIS name and address); true on OK. While none is given the
    // two address-book buttons stay disabled.
    std::function<bool(const std::string& bookFolder, const std::string& bookFileName, std::string& name,
                       std::string& address)>
        addressBookEditor;

    // The start: fills the controls from the members. Runs once, when the
    // dialog is first shown.
    void OnInitDialog();

    // OK: the values with their checks, then the questions of OK.
    void accept() override;

    // --- for the tests ---
    QWidget* Control(AlarmSetCtl id) const;
    template <class W>
    W* Ctl(AlarmSetCtl id) const {
        return qobject_cast<W*>(Control(id));
    }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QTabBar* Tabs() const { return tabs_; }
    QFrame* PageFrame() const { return pageFrame_; }
    int Mode() const;
    // Shows page 0..4 as a tab click does.
    void ShowPage(int page);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct PagePlace {
        QWidget* widget;
        QRect rect;
    };
    void CreateControls();
    // Gives each text the room its font needs (platform/qt/text_fit.h); the
    // dialog grows by what the gaps cannot give.
    void FitToText();
    // Accessible names of the controls whose captions do not name them.
    void NameControls();
    void ConnectCommands();
    template <class W>
    W* Put(W* w, int x, int y, int width, int height, AlarmSetCtl id = AlarmSetCtl{});
    template <class W>
    W* PutPage(int page, W* w, int x, int y, int width, int height, AlarmSetCtl id = AlarmSetCtl{});
    void Register(QWidget* w, AlarmSetCtl id);
    // The edit of an edit control, or of an editable combo.
    QLineEdit* LineOf(AlarmSetCtl id) const;
    // A check box or mode button of row `row` of the table was clicked.
    void OnBoxClicked(size_t row);

    // The record the controls show now, with the range and length checks;
    // false (a message shown, the field focused) when a check fails.
    bool TakeValues(AlarmSetting& out);
    // The check boxes' states over the start values, for the rules and captions.
    AlarmSetting CheckStates() const;
    // s with every check field 1 or 0 as its box shows it now.
    AlarmSetting AsShown(const AlarmSetting& s) const;
    void ApplyRules();
    void UpdateCaptions();

    void OnSetFromNow();
    void OnToday(QDateEdit* picker);
    void OnPlay(BellKind kind);
    void OnStop();
    void OnBrowse(QLineEdit* edit, const char* filter);
    void OnProgramTest(BellKind kind);
    void OnMailTest(BellKind kind);
    void OnBodyEdit(BellKind kind);
    void OnAddressBook(BellKind kind);
    bool ShiftHeld() const;

    AlarmSetContext ctx_;
    bool initialised_ = false;
    AlarmSetMembers start_;
    std::map<AlarmSetCtl, QWidget*> controls_;
    std::vector<PagePlace> pages_[kPageCount];
    std::map<const QLineEdit*, QString> shown_;         // edit texts as the start set them
    std::vector<std::pair<QWidget*, QWidget*>> spins_;  // an integer edit and its arrows
    QWidget* lastInTabOrder_ = nullptr;
    QLineEdit* failedEdit_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QFrame* pageFrame_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Runs the dialog modally for setting settingNo on a copy of the record: true
// and the record replaced on OK, false and nothing changed otherwise.
bool RunAlarmSetDialog(QWidget* parent, int settingNo, AlarmSetting& setting, const AlarmOptions& options,
                       CSoundPlayer& player, const AlarmSetContext& ctx);

}  // namespace chimko
