// The windows of both programs keep their fixed layout whatever font the
// desktop has chosen: with a desktop default of DejaVu Sans at 9 and at 11
// points (set as a theme would, for the application and per widget class),
// every label, button, tab, list column and list header of the main windows
// and the dialogs shows its whole text, and the menu bars stay on one line.
// Run on a real X server (Xvfb), where the fonts are those of the desktop.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "chimko/actions/sound_player.h"
#include "chimko/ui/address_edit_dlg.h"
#include "chimko/ui/alarm_msg_dlg.h"
#include "chimko/ui/alarm_set_dlg.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/kitchen_timer_dlg.h"
#include "chimko/ui/main_frame.h"
#include "chimko/ui/notify_dest_dlg.h"
#include "chimko/ui/option_dlg.h"
#include "chimko/ui/tool_settings_dlg.h"
#include "chimko/ui/version_dialog.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"
#include "platform/qt/dialog_font.h"
#include "support/fake_prompt.h"
#include "support/modal_dialog.h"
#include "support/silent_sound.h"
#include "support/temp_dir.h"
#include "wingtap/ui/about_dlg.h"
#include "wingtap/ui/address_book_dlg.h"
#include "wingtap/ui/mail_option_dlg.h"
#include "wingtap/ui/main_frame.h"
#include "wingtap/ui/sender_dlg.h"
#include "wingtap/ui/transport_dlg.h"
#include "wingtap/ui/wingtap_view.h"

using namespace chimko;

namespace {

// Starts nothing and reports success, so that a dialog under test can't launch a program.
class NoShell : public platform::IShellOpener {
public:
    int Open(const std::string&, const std::string&, platform::ShowMode) override {
        return platform::kShellOk;
    }
};

// The text a control shows, without the mnemonic marks.
QString Shown(QString text) {
    // The doubled mark is parked as \x01 before the single ones are removed, or a literal
    // ampersand would be lost. "A && &B" becomes "A \x01 &B", then "A \x01 B", then "A & B".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Each line is measured by itself, because horizontalAdvance on the whole string would add the
// lines up. An empty text gives 0.
int WidestLine(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// Where a control's text does not fit, one line naming it.
QStringList CutTexts(QWidget* window) {
    QStringList cut;
    const QString where = window->metaObject()->className();
    // need and have are widths in pixels, except for wrapped labels, where they are heights, and
    // menu bars, where need is a vertical position.
    auto note = [&](const QWidget* w, const QString& text, int need, int have) {
        cut << QStringLiteral("%1 %2 \"%3\": needs %4 px, has %5")
                   .arg(where, w->metaObject()->className(), text)
                   .arg(need)
                   .arg(have);
    };
    // Each widget goes to the first branch whose cast succeeds; kinds that match no branch are
    // passed over.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo ignores whether the window itself is shown but skips what is hidden inside
        // it. The pages of unselected tabs are therefore not checked, and a caller must select
        // each page in turn.
        if (!w->isVisibleTo(window) || w->width() <= 0) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label shows "&" as it is unless it is the mnemonic of a buddy.
            const QString text = label->buddy() ? Shown(label->text()) : label->text();
            // Rich text is left out because plain font metrics would measure its tags as if they
            // were shown.
            if (text.isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) continue;
            const QFontMetrics fm(label->font());
            const QRect room = label->contentsRect();
            if (label->wordWrap()) {
                // Wrapped text gives way downwards, so the label's width is fixed here and the
                // height decides.
                const QRect need = fm.boundingRect(room, Qt::TextWordWrap | int(label->alignment()), text);
                if (need.height() > room.height()) note(label, text, need.height(), room.height());
            } else if (WidestLine(fm, text) > room.width()) {
                note(label, text, WidestLine(fm, text), room.width());
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Measured without the mnemonic marks, which take no room on screen, while the style
            // option gets the raw text as the button holds it.
            const QString text = Shown(button->text());
            if (text.isEmpty()) continue;
            QStyleOptionButton opt;
            opt.initFrom(button);
            opt.text = button->text();
            // The style says how much of the button is left for its contents. For check boxes and
            // radio buttons that is the part beside the indicator, so the full width would let cut
            // texts through.
            QStyle::SubElement contents = QStyle::SE_PushButtonContents;
            if (qobject_cast<QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
            if (qobject_cast<QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
            // Drops buttons that are none of the three kinds, such as tool buttons: they still
            // have the push button default without being push buttons.
            if (!qobject_cast<QPushButton*>(button) && contents == QStyle::SE_PushButtonContents) continue;
            const int room = button->style()->subElementRect(contents, &opt, button).width();
            const int need = WidestLine(QFontMetrics(button->font()), text);
            if (need > room) note(button, text, need, room);
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                // A tab needs its text plus the horizontal padding the style puts around it; the
                // text alone could seem to fit while the tab elides it.
                const int need = QFontMetrics(tabs->font()).horizontalAdvance(Shown(tabs->tabText(i))) +
                                 tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
                if (need > tabs->tabRect(i).width())
                    note(tabs, tabs->tabText(i), need, tabs->tabRect(i).width());
            }
        } else if (auto* tree = qobject_cast<QTreeView*>(w)) {
            QHeaderView* header = tree->header();
            const QFontMetrics hfm(header->font());
            // The style's margin lies on both sides of a title, hence twice.
            const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int c = 0; c < header->count(); ++c) {
                // A hidden or zero-width column shows no text, so there is nothing to cut.
                if (header->isSectionHidden(c) || tree->columnWidth(c) == 0) continue;
                const QString title = tree->model()->headerData(c, Qt::Horizontal).toString();
                // With the header hidden its titles don't count, but the cells below are still
                // checked.
                if (!header->isHidden() && hfm.horizontalAdvance(title) + margin > tree->columnWidth(c))
                    note(header, title, hfm.horizontalAdvance(title) + margin, tree->columnWidth(c));
                // The widest cell of the column, as its delegate lays it out.
                const int widest = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c);
                // The hint is asked for through QAbstractItemView because QTreeView declares its
                // own override protected.
                if (widest > tree->columnWidth(c))
                    note(tree, QStringLiteral("column %1 (%2)").arg(c).arg(title), widest,
                         tree->columnWidth(c));
            }
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            // The viewport is compared, not the widget, since the frame and a scroll bar take room
            // from the items. The count check guards item(0), whose text serves only to tell which
            // list is meant; the widest item may be another.
            if (list->count() > 0 && list->sizeHintForColumn(0) > list->viewport()->width())
                note(list, list->item(0)->text(), list->sizeHintForColumn(0), list->viewport()->width());
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            // A menu bar that runs out of room wraps onto a second line.
            const QList<QAction*> actions = bar->actions();
            // The first action's top marks the first line, and an action with another top has
            // wrapped. The line noted then carries that top and 0 in place of widths. An empty bar
            // never gets to front().
            for (QAction* a : actions) {
                if (bar->actionGeometry(a).top() != bar->actionGeometry(actions.front()).top())
                    note(bar, Shown(a->text()), bar->actionGeometry(a).top(), 0);
            }
        }
    }
    return cut;
}

// What a desktop theme does: one font for the application and the same for
// each widget class it names.
void SetDesktopFont(const QFont& font) {
    QApplication::setFont(font);
    // A font set for a class wins over the application's font for widgets of that class, so both
    // kinds have to be set to act like a theme. The list of class names ends with a null pointer.
    for (const char* const* c = platform::ThemeFontClasses(); *c; ++c) QApplication::setFont(font, *c);
}

// Fills one alarm with its advance notice and sound switched on, so that the lists and the
// settings dialog have texts to measure. The title is given in UTF-8 and converted before it is
// stored.
void SetUpSetting(AlarmSetting& s, int hour, int minute, const char* titleUtf8) {
    s.enabled = 1;
    s.mode = 1;
    s.hour = hour;
    s.minute = minute;
    s.preEnabled = 1;
    s.preMinutes = 5;
    s.mainSoundEnabled = 1;
    common::SetFieldText(s.title, common::Utf8ToSjisLossy(titleUtf8));
}

// Shows a dialog that exists only while its modal function runs, checks it,
// and closes it.
// Keeps a picture of a window in the test artifacts (for the README).
void KeepPicture(QWidget& window, const QString& fileName) {
    const QString folder = qEnvironmentVariable("TEST_ARTIFACT_DIR");
    // Without TEST_ARTIFACT_DIR, or when the folder can't be made, no picture is kept and the test
    // goes on. mkpath also succeeds for a folder that already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder)) return;
    window.grab().save(folder + QLatin1Char('/') + fileName, "PNG");
}

// run blocks until its dialog closes, so the check happens in the callback, which then ends the
// dialog with done(). A dialog that never appeared adds a line of its own; otherwise an empty
// result would pass for a good one.
template <class D>
QStringList CheckModal(const std::function<bool()>& run, const QString& pictureName = {}) {
    QStringList cut;
    const auto shown = testsupport::RunModal<D>(run, [&](D& dlg) {
        cut = CutTexts(&dlg);
        if (!pictureName.isEmpty()) KeepPicture(dlg, pictureName);
        dlg.done(QDialog::Rejected);
    });
    if (!shown) cut << QStringLiteral("%1 did not show").arg(D::staticMetaObject.className());
    return cut;
}

// For dialogs that can be shown without their modal loop. The dialog stays the caller's and is
// only hidden afterwards. Events are processed between showing and measuring so that pending
// layout work is done first.
template <class D>
QStringList CheckShown(D& dlg) {
    dlg.show();
    QCoreApplication::processEvents();
    QStringList cut = CutTexts(&dlg);
    dlg.hide();
    return cut;
}

}  // namespace

class DesktopFontFitTest : public QObject {
    Q_OBJECT

private slots:
    void everyTextFits_data() {
        // Each row runs the whole test again with its own desktop font.
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        QTest::newRow("DejaVu Sans 9") << QStringLiteral("DejaVu Sans") << 9;
        QTest::newRow("DejaVu Sans 11") << QStringLiteral("DejaVu Sans") << 11;
    }

    void everyTextFits() {
        QFETCH(QString, family);
        QFETCH(int, points);
        // The desktop font is set first, so that the call after it has a competing default to
        // overcome, both for the application and for the widget classes.
        SetDesktopFont(QFont(family, points));
        // What both programs do when they start.
        platform::UseTemplateFontEverywhere();

        // These objects are declared ahead of the blocks below, so they outlive the windows that
        // are handed them.
        TempDir dir;
        FakePrompt prompt;
        NoShell shell;
        // Eight in the morning: the alarms set below, at 12:00, 18:45 and 22:15, are all still
        // ahead on that day.
        common::FixedClock clock{common::MakeLocalTime(2026, 12, 14, 8, 0, 0)};
        SilentSoundBackend backend;
        CSoundPlayer player{backend};
        QStringList cut;

        // Chimko's main window with both lists filled.
        {
            CChimkoDoc doc(dir / "Chimko", prompt, clock);
            SetUpSetting(doc.settings[7], 12, 0, "昼休み");
            SetUpSetting(doc.settings[11], 18, 45, "帰宅");
            SetUpSetting(doc.settings[19], 22, 15, "就寝準備");
            CMainFrame frame(doc);
            frame.View()->OnInitialUpdate();
            frame.show();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            auto* tabs = frame.View()->findChild<QTabWidget*>();
            QVERIFY(tabs);
            // CutTexts sees only the selected page, so each is selected and laid out before it is
            // checked. The texts outside the tabs are measured again on every pass, and a misfit
            // there is listed once per page.
            for (int page = 0; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                QCoreApplication::processEvents();
                cut << CutTexts(&frame);
            }
            // The dialogs work on these copies, so the document behind the open frame keeps its
            // own values.
            AlarmOptions options = doc.options;
            AlarmSetting setting = doc.settings[7];
            AlarmSetContext ctx;
            ctx.programFolder = ctx.dataFolder = dir.path();
            ctx.prompt = &prompt;
            ctx.shell = &shell;
            ctx.clock = &clock;
            // The number passed is one more than the index: 8 goes with settings[7]. The point
            // size in the picture's name keeps the rows apart, as settings_dialog_9pt.png and
            // settings_dialog_11pt.png.
            cut << CheckModal<CAlarmSetDlg>(
                [&] { return RunAlarmSetDialog(&frame, 8, setting, options, player, ctx); },
                QStringLiteral("settings_dialog_%1pt.png").arg(points));
            cut << CheckModal<COptionDlg>(
                [&] { return COptionDlg::Edit(&frame, options, prompt, dir.path(), dir.path(), player); });
            cut << CheckModal<CNotifyDestDlg>([&] { return CNotifyDestDlg::Edit(&frame, options, prompt); });
            // Both start empty, so the dialog is measured with no tool entered.
            std::string tool, params;
            cut << CheckModal<CToolSetDlg>([&] { return CToolSetDlg::Edit(&frame, tool, params, prompt); });
        }
        {
            CKitchenTimerDlg kitchen(prompt);
            cut << CheckShown(kitchen);
            CAddressEditDlg address(prompt);
            cut << CheckShown(address);
            CAlarmMsgDlg message(prompt);
            // Has to be set before CheckShown, which shows, measures and hides the dialog in one
            // go.
            message.messageText = QStringLiteral("*08 12:00 昼休み\r\n昼休みの時間です。");
            cut << CheckShown(message);
            CVersionDialog version;
            cut << CheckShown(version);
        }

        // Wingtap's main window and dialogs.
        {
            // Chimko's frame and document were destroyed at the end of their block, so the two
            // main windows never exist together.
            wingtap::CWingtapDoc doc(dir / "Wingtap");
            wingtap::CMainFrame frame(doc, prompt);
            frame.View()->OnInitialUpdate();
            frame.show();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            cut << CutTexts(&frame);
            wingtap::CSenderDlg sender(prompt);
            cut << CheckShown(sender);
            wingtap::CMailTransportDlg transport(prompt);
            cut << CheckShown(transport);
            wingtap::CMailOptionDlg mailOptions(prompt, dir.path());
            cut << CheckShown(mailOptions);
            wingtap::CAddressBookDlg book(prompt, wingtap::BookMode::EditMain, dir.path(), "");
            cut << CheckShown(book);
            wingtap::CAboutDlg about;
            cut << CheckShown(about);
        }

        // The misfits are gathered over all windows and reported together, so one run lists every
        // text to be corrected and not just the first.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(DesktopFontFitTest)
#include "desktop_font_fit_test.moc"
