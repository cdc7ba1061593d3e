// The windows of both programs keep their fixed layout whatever font the
// desktop has chosen: with a desktop default of DejaVu Sans at 9 and at 11
// points (set as a theme would, for the application and per widget class),
// every label, button, tab, list column and list header of the main windows
// and the dialogs (each page of the settings dialog) shows its whole text,
// and the menu bars stay on one line.
//
// The same holds where the only Japanese font is Noto Sans CJK JP (whose line
// box is far taller than its glyphs) or the IPA fonts: each such run is a
// child process of this test with a private fontconfig file that lists one
// font folder. There the checks also cover the height of each text (a line
// of the font's own height inside the control), group-box titles that other
// controls cover, text controls that overlap, the clock band's painted texts
// and the height of each of Chimko's dialogs (at most 700 pixels, for a
// 768-pixel screen).
// Run on a real X server (Xvfb), where the fonts are those of the desktop.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <type_traits>

#include "chimko/actions/sound_player.h"
#include "chimko/ui/address_edit_dlg.h"
#include "chimko/ui/alarm_msg_dlg.h"
#include "chimko/ui/alarm_set_dlg.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/clock_band.h"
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

// The room a line edit has for its text: its contents less the edit's own
// margin of one pixel above and below the line.
QRect EditTextRoom(const QLineEdit* edit) {
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->contentsRect();
    opt.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    return room.marginsRemoved(edit->textMargins()).adjusted(0, 1, 0, -1);
}

// Where a label or check box draws its text, in its parent's coordinates;
// empty for other widgets.
QRect TextRectInParent(const QWidget* w) {
    QRect r;
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        const QString text = label->buddy() ? Shown(label->text()) : label->text();
        if (text.isEmpty() || label->wordWrap() || Qt::mightBeRichText(text)) return {};
        const QFontMetrics fm(label->font());
        const QSize size(WidestLine(fm, text), fm.height() * int(text.count(QLatin1Char('\n')) + 1));
        r = QStyle::alignedRect(label->layoutDirection(), label->alignment(), size, label->contentsRect());
    } else if (auto* box = qobject_cast<const QAbstractButton*>(w);
               box && (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))) {
        const QString text = Shown(box->text());
        if (text.isEmpty()) return {};
        QStyleOptionButton opt;
        opt.initFrom(box);
        opt.text = box->text();
        const QStyle::SubElement e =
            qobject_cast<const QCheckBox*>(w) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
        const QRect room = box->style()->subElementRect(e, &opt, box);
        const QFontMetrics fm(box->font());
        r = QStyle::alignedRect(box->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                                QSize(fm.horizontalAdvance(text), fm.height()), room);
    }
    return r.isEmpty() ? r : r.translated(w->pos());
}

bool IsContainer(const QWidget* w) {
    return qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w) ||
           qstrcmp(w->metaObject()->className(), "QStackedWidget") == 0 ||
           qstrcmp(w->metaObject()->className(), "QFrame") == 0;
}

// Where a control's text does not fit, one line naming it. Looks at the width
// of each text; with heights, also at the height of each line of text, at
// group-box titles under other controls and at texts under other controls.
QStringList CutTexts(QWidget* window, bool heights = true) {
    QStringList cut;
    const QString where = window->metaObject()->className();
    auto note = [&](const QWidget* w, const QString& text, int need, int have) {
        cut << QStringLiteral("%1 %2 \"%3\": needs %4 px, has %5")
                   .arg(where, w->metaObject()->className(), text)
                   .arg(need)
                   .arg(have);
    };
    auto noteHigh = [&](const QWidget* w, const QString& text, int need, int have) {
        if (heights && need > have) note(w, text + QStringLiteral(" (height)"), need, have);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->width() <= 0) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label shows "&" as it is unless it is the mnemonic of a buddy.
            const QString text = label->buddy() ? Shown(label->text()) : label->text();
            if (text.isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) continue;
            const QFontMetrics fm(label->font());
            const QRect room = label->contentsRect();
            if (label->wordWrap()) {
                const QRect need = fm.boundingRect(room, Qt::TextWordWrap | int(label->alignment()), text);
                if (need.height() > room.height()) note(label, text, need.height(), room.height());
            } else {
                if (WidestLine(fm, text) > room.width())
                    note(label, text, WidestLine(fm, text), room.width());
                const int lines = int(text.count(QLatin1Char('\n'))) + 1;
                noteHigh(label, text, fm.height() + (lines - 1) * fm.lineSpacing(), room.height());
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const QString text = Shown(button->text());
            if (text.isEmpty()) continue;
            QStyleOptionButton opt;
            opt.initFrom(button);
            opt.text = button->text();
            QStyle::SubElement contents = QStyle::SE_PushButtonContents;
            if (qobject_cast<QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
            if (qobject_cast<QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
            if (!qobject_cast<QPushButton*>(button) && contents == QStyle::SE_PushButtonContents) continue;
            const QRect room = button->style()->subElementRect(contents, &opt, button);
            const QFontMetrics fm(button->font());
            const int need = WidestLine(fm, text);
            if (need > room.width()) note(button, text, need, room.width());
            noteHigh(button, text, fm.height(), room.height());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            noteHigh(edit, edit->displayText(), QFontMetrics(edit->font()).height(),
                     EditTextRoom(edit).height());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->isEditable()) continue;  // its line edit is checked
            QStyleOptionComboBox opt;
            opt.initFrom(combo);
            opt.editable = false;
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                               QStyle::SC_ComboBoxEditField, combo);
            noteHigh(combo, combo->currentText(), QFontMetrics(combo->font()).height(), field.height());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            if (!heights || group->title().isEmpty()) continue;
            QStyleOptionGroupBox opt;
            opt.initFrom(group);
            opt.text = group->title();
            opt.lineWidth = 1;
            opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            opt.textAlignment = group->alignment();
            const QRect title =
                group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
            // The controls laid over the group (its own or its siblings).
            QList<QWidget*> others = group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            if (group->parentWidget())
                others += group->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (QWidget* o : others) {
                if (o == group || !o->isVisibleTo(window) || IsContainer(o)) continue;
                const QRect at =
                    o->parentWidget() == group ? o->geometry() : o->geometry().translated(-group->pos());
                if (at.intersects(title))
                    cut << QStringLiteral("%1 group \"%2\" is under %3 \"%4\"")
                               .arg(where, Shown(group->title()), o->metaObject()->className(),
                                    o->objectName());
            }
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            const QFontMetrics fm(tabs->font());
            for (int i = 0; i < tabs->count(); ++i) {
                const int need = fm.horizontalAdvance(Shown(tabs->tabText(i))) +
                                 tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
                if (need > tabs->tabRect(i).width())
                    note(tabs, tabs->tabText(i), need, tabs->tabRect(i).width());
                noteHigh(tabs, tabs->tabText(i), fm.height(), tabs->tabRect(i).height());
            }
        } else if (auto* tree = qobject_cast<QTreeView*>(w)) {
            QHeaderView* header = tree->header();
            const QFontMetrics hfm(header->font());
            const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            if (!header->isHidden())
                noteHigh(header, QStringLiteral("header"), hfm.height(), header->height());
            for (int c = 0; c < header->count(); ++c) {
                if (header->isSectionHidden(c) || tree->columnWidth(c) == 0) continue;
                const QString title = tree->model()->headerData(c, Qt::Horizontal).toString();
                if (!header->isHidden() && hfm.horizontalAdvance(title) + margin > tree->columnWidth(c))
                    note(header, title, hfm.horizontalAdvance(title) + margin, tree->columnWidth(c));
                // The widest cell of the column, as its delegate lays it out.
                const int widest = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c);
                if (widest > tree->columnWidth(c))
                    note(tree, QStringLiteral("column %1 (%2)").arg(c).arg(title), widest,
                         tree->columnWidth(c));
            }
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            if (list->count() > 0 && list->sizeHintForColumn(0) > list->viewport()->width())
                note(list, list->item(0)->text(), list->sizeHintForColumn(0), list->viewport()->width());
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            // A menu bar that runs out of room wraps onto a second line.
            const QList<QAction*> actions = bar->actions();
            for (QAction* a : actions) {
                if (bar->actionGeometry(a).top() != bar->actionGeometry(actions.front()).top())
                    note(bar, Shown(a->text()), bar->actionGeometry(a).top(), 0);
            }
        }
        // A label's or check box's text under another control of the same parent.
        const QRect text = heights ? TextRectInParent(w) : QRect();
        if (!text.isEmpty() && w->parentWidget()) {
            for (QWidget* o : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (o == w || !o->isVisibleTo(window) || IsContainer(o) || !o->geometry().intersects(text))
                    continue;
                cut << QStringLiteral("%1 text \"%2\" is under %3 \"%4\"")
                           .arg(where,
                                Shown(qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                               : qobject_cast<QAbstractButton*>(w)->text()),
                                o->metaObject()->className(), o->objectName());
            }
        }
    }
    return cut;
}

// The clock band's painted texts: each area is painted alone over the
// picture, and every pixel its text changed must lie inside that area (a
// tick repaints only the area, so ink outside it is cut or left behind), the
// numbers inside the picture's rounded box below the date line, and no
// number reaching into the next one.
QStringList BandMisfits(const CClockBand& band, time_t t) {
    QStringList cut;
    // The inside of the rounded box that holds the numbers and their 時, 分, 秒.
    const QRect numberBox(247, 28, 187, 41);
    const QImage picture = band.Background().toImage().convertToFormat(QImage::Format_RGB32);
    const struct {
        CClockBand::Area area;
        const char* name;
        QRect room;
    } areas[] = {
        {CClockBand::kHours, "hours",
         numberBox & QRect(0, 0, band.AreaRect(CClockBand::kMinutes).left(), 115)},
        {CClockBand::kMinutes, "minutes",
         numberBox & QRect(0, 0, band.AreaRect(CClockBand::kSeconds).left(), 115)},
        {CClockBand::kSeconds, "seconds", numberBox},
        {CClockBand::kDateLine, "date line", band.AreaRect(CClockBand::kDateLine)},
        {CClockBand::kCalendar, "calendar", band.AreaRect(CClockBand::kCalendar)},
    };
    const QString stamp = QDateTime::fromSecsSinceEpoch(t).toString(Qt::ISODate);
    for (const auto& a : areas) {
        QImage image = picture.copy();
        {
            QPainter p(&image);
            band.Paint(p, band.AreaRegion(a.area), CClockBand::State{t, 5, 0});
        }
        const QRect area = band.AreaRect(a.area);
        // Numbers keep to their area's height and the box's width.
        const QRect room = a.room & QRect(a.room.left(), area.top(), a.room.width(), area.height());
        QRect ink;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != picture.pixel(x, y)) ink |= QRect(x, y, 1, 1);
            }
        }
        if (ink.isEmpty())
            cut << QStringLiteral("band %1 at %2: nothing painted").arg(QString::fromLatin1(a.name), stamp);
        else if (!room.contains(ink))
            cut << QStringLiteral("band %1 at %2: text at (%3,%4)-(%5,%6), room (%7,%8)-(%9,%10)")
                       .arg(QString::fromLatin1(a.name), stamp)
                       .arg(ink.left())
                       .arg(ink.top())
                       .arg(ink.right())
                       .arg(ink.bottom())
                       .arg(room.left())
                       .arg(room.top())
                       .arg(room.right())
                       .arg(room.bottom());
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

// A dialog taller than this does not fit a 768-pixel screen with a panel and
// the window's title bar.
constexpr int kTallestDialog = 700;

struct Findings {
    QStringList cut;      // Chimko's texts that do not fit and dialogs that are too tall
    QStringList wingtap;  // the same of Wingtap's windows
};

// CutTexts of a dialog, of each of its pages where its pages lie on top of
// each other (the settings dialog: only one page is seen at a time), each
// finding once; the first page is shown again at the end.
template <class D>
QStringList CutTextsOfEveryPage(D& dlg, bool heights) {
    if constexpr (std::is_same_v<D, CAlarmSetDlg>) {
        QStringList cut;
        for (int page = 0; page < kPageCount; ++page) {
            dlg.ShowPage(page);
            QCoreApplication::processEvents();
            for (const QString& line : CutTexts(&dlg, heights)) {
                if (!cut.contains(line)) cut << line;
            }
        }
        dlg.ShowPage(kPageSound);
        QCoreApplication::processEvents();
        return cut;
    } else {
        return CutTexts(&dlg, heights);
    }
}

template <class D>
QStringList CheckModal(const std::function<bool()>& run, bool heights, const QString& pictureName = {}) {
    QStringList cut;
    const auto shown = testsupport::RunModal<D>(run, [&](D& dlg) {
        cut = CutTextsOfEveryPage(dlg, heights);
        if (heights && dlg.height() > kTallestDialog)
            cut << QStringLiteral("%1 is %2 px high").arg(D::staticMetaObject.className()).arg(dlg.height());
        if (!pictureName.isEmpty()) KeepPicture(dlg, pictureName);
        dlg.done(QDialog::Rejected);
    });
    if (!shown) cut << QStringLiteral("%1 did not show").arg(D::staticMetaObject.className());
    return cut;
}

template <class D>
QStringList CheckShown(D& dlg, bool heights) {
    dlg.show();
    QCoreApplication::processEvents();
    QStringList cut = CutTexts(&dlg, heights);
    if (heights && dlg.height() > kTallestDialog)
        cut << QStringLiteral("%1 is %2 px high").arg(dlg.metaObject()->className()).arg(dlg.height());
    dlg.hide();
    return cut;
}

// Opens every window of both programs with the desktop font given and the
// template font over it, as the programs do, and checks each. heights: also
// the heights of texts and dialogs and the overlaps (see CutTexts).
Findings CheckEveryWindow(const QFont& desktopFont, bool heights, const QString& pictureTag) {
    SetDesktopFont(desktopFont);
    // What both programs do when they start.
    platform::UseTemplateFontEverywhere();

    TempDir dir;
    FakePrompt prompt;
    NoShell shell;
    common::FixedClock clock{common::MakeLocalTime(2026, 12, 14, 8, 0, 0)};
    SilentSoundBackend backend;
    CSoundPlayer player{backend};
    Findings found;
    QStringList& cut = found.cut;

    // Chimko's main window with both lists filled.
    {
        CChimkoDoc doc(dir / "Chimko", clock);
        SetUpSetting(doc.settings[7], 12, 0, "昼休み");
        SetUpSetting(doc.settings[11], 18, 45, "帰宅");
        SetUpSetting(doc.settings[19], 22, 15, "就寝準備");
        // A title of the whole 30 bytes the field holds.
        SetUpSetting(doc.settings[23], 23, 59, "週報の提出期限前の最終確認");
        CMainFrame frame(doc, prompt);
        frame.View()->OnInitialUpdate();
        frame.show();
        if (!QTest::qWaitForWindowExposed(&frame)) cut << QStringLiteral("Chimko's window did not show");
        auto* tabs = frame.View()->findChild<QTabWidget*>();
        if (!tabs) cut << QStringLiteral("Chimko's window has no tabs");
        for (int page = 0; tabs && page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            QCoreApplication::processEvents();
            cut << CutTexts(&frame, heights);
        }
        if (heights && frame.View()->Band()) {
            // Wide and narrow numbers, a long date line and a calendar of six weeks.
            for (time_t t : {common::MakeLocalTime(2026, 12, 14, 8, 0, 0),
                             common::MakeLocalTime(2026, 11, 28, 23, 58, 59),
                             common::MakeLocalTime(2026, 8, 31, 14, 44, 44)})
                cut << BandMisfits(*frame.View()->Band(), t);
        }
        if (!pictureTag.isEmpty()) KeepPicture(frame, QStringLiteral("main_window_%1.png").arg(pictureTag));
        AlarmOptions options = doc.options;
        AlarmSetting setting = doc.settings[7];
        AlarmSetContext ctx;
        ctx.programFolder = ctx.dataFolder = dir.path();
        ctx.prompt = &prompt;
        ctx.shell = &shell;
        ctx.clock = &clock;
        cut << CheckModal<CAlarmSetDlg>(
            [&] { return RunAlarmSetDialog(&frame, 8, setting, options, player, ctx); }, heights,
            pictureTag.isEmpty() ? QString() : QStringLiteral("settings_dialog_%1.png").arg(pictureTag));
        cut << CheckModal<COptionDlg>(
            [&] { return COptionDlg::Edit(&frame, options, prompt, dir.path(), dir.path(), player); },
            heights,
            pictureTag.isEmpty() ? QString() : QStringLiteral("options_dialog_%1.png").arg(pictureTag));
        cut << CheckModal<CNotifyDestDlg>([&] { return CNotifyDestDlg::Edit(&frame, options, prompt); },
                                          heights);
        std::string tool, params;
        cut << CheckModal<CToolSetDlg>([&] { return CToolSetDlg::Edit(&frame, tool, params, prompt); },
                                       heights);
    }
    {
        CKitchenTimerDlg kitchen(prompt);
        cut << CheckShown(kitchen, heights);
        CAddressEditDlg address(prompt);
        cut << CheckShown(address, heights);
        CAlarmMsgDlg message(prompt);
        message.messageText = QStringLiteral("*08 12:00 昼休み\r\n昼休みの時間です。");
        cut << CheckShown(message, heights);
        CVersionDialog version;
        cut << CheckShown(version, heights);
    }

    // Wingtap's main window and dialogs.
    {
        QStringList& w = found.wingtap;
        wingtap::CWingtapDoc doc(dir / "Wingtap");
        wingtap::CMainFrame frame(doc, prompt);
        frame.View()->OnInitialUpdate();
        frame.show();
        if (!QTest::qWaitForWindowExposed(&frame)) w << QStringLiteral("Wingtap's window did not show");
        w << CutTexts(&frame, heights);
        wingtap::CSenderDlg sender(prompt);
        w << CheckShown(sender, heights);
        wingtap::CMailTransportDlg transport(prompt);
        w << CheckShown(transport, heights);
        wingtap::CMailOptionDlg mailOptions(prompt, dir.path());
        w << CheckShown(mailOptions, heights);
        wingtap::CAddressBookDlg book(prompt, wingtap::BookMode::EditMain, dir.path(), "");
        w << CheckShown(book, heights);
        wingtap::CAboutDlg about;
        w << CheckShown(about, heights);
    }
    return found;
}

// A fontconfig file that offers the fonts of the given folders and no others,
// with its own cache folder.
bool WriteFontConfig(const QString& path, const QStringList& folders, const QString& cache) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QString xml =
        QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n");
    for (const QString& folder : folders)
        xml += QStringLiteral("  <dir>%1</dir>\n").arg(folder.toHtmlEscaped());
    xml += QStringLiteral("  <cachedir>%1</cachedir>\n</fontconfig>\n").arg(cache.toHtmlEscaped());
    return f.write(xml.toUtf8()) > 0;
}

// The folders of the installed font files of a family, asked of the
// desktop's fontconfig.
QStringList FontFolders(const QString& family) {
    QProcess fc;
    fc.start(QStringLiteral("fc-list"),
             {QStringLiteral("-f"), QStringLiteral("%{file}\\n"), QStringLiteral(":family=") + family});
    if (!fc.waitForFinished(20000)) return {};
    QStringList folders;
    for (const QString& file :
         QString::fromUtf8(fc.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder)) folders << folder;
    }
    return folders;
}

// The child's side of a run with one Japanese font: what the template font
// became, then each finding on a line of its own.
constexpr char kChildVariable[] = "FONT_FIT_CHILD_POINTS";

int RunChild(int argc, char** argv) {
    QApplication app(argc, argv);
    const int points = qEnvironmentVariableIntValue(kChildVariable);
    const QString tag = qEnvironmentVariable("FONT_FIT_CHILD_TAG");
    // The desktop's default: the only font there is, at the size a settings
    // tool of the desktop gives it.
    const Findings found = CheckEveryWindow(QFont(QStringLiteral("Sans Serif"), points), true, tag);
    QTextStream out(stdout);
    out << "FONT " << QFontInfo(platform::TemplateDialogFont()).family() << '\n';
    out << "FIXED " << QFontInfo(platform::TemplateFixedPitchFont()).family() << '\n';
    for (const QString& line : found.cut) out << "CUT " << line << '\n';
    for (const QString& line : found.wingtap) out << "WINGTAP " << line << '\n';
    return 0;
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
        const Findings found =
            CheckEveryWindow(QFont(family, points), true, QStringLiteral("%1pt").arg(points));
        const QStringList all = found.cut + found.wingtap;
        for (const QString& line : all) qWarning("%s", qPrintable(line));
        QVERIFY2(all.isEmpty(), qPrintable(QStringLiteral("%1 texts or windows do not fit").arg(all.size())));
    }

    // Only one Japanese font installed, as on many desktops: the programs
    // run with a private fontconfig that lists that font's folders alone.
    void everyTextFitsWithOneJapaneseFont_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("fixedFamily");
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("tag");
        QTest::newRow("Noto Sans CJK JP only")
            << QStringLiteral("Noto Sans CJK JP") << QStringLiteral("Noto Sans Mono CJK JP")
            << QStringList{QStringLiteral("Noto Sans CJK JP")} << 9 << QStringLiteral("noto");
        // A settings tool's larger default font under the template font.
        QTest::newRow("Noto Sans CJK JP only, desktop font 12 pt")
            << QStringLiteral("Noto Sans CJK JP") << QStringLiteral("Noto Sans Mono CJK JP")
            << QStringList{QStringLiteral("Noto Sans CJK JP")} << 12 << QString();
        QTest::newRow("IPA fonts only")
            << QStringLiteral("IPAPGothic") << QStringLiteral("IPAGothic")
            << QStringList{QStringLiteral("IPAPGothic"), QStringLiteral("IPAMincho")} << 9
            << QStringLiteral("ipa");
    }

    void everyTextFitsWithOneJapaneseFont() {
        QFETCH(QString, family);
        QFETCH(QString, fixedFamily);
        QFETCH(QStringList, families);
        QFETCH(int, points);
        QFETCH(QString, tag);
        QStringList folders;
        for (const QString& f : families) folders += FontFolders(f);
        QVERIFY2(
            !folders.isEmpty(),
            qPrintable(QStringLiteral("%1 is not installed (tools/setup-deps.sh installs it)").arg(family)));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("fonts.conf"));
        QVERIFY(WriteFontConfig(config, folders, dir.filePath(QStringLiteral("cache"))));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), config);
        env.insert(QString::fromLatin1(kChildVariable), QString::number(points));
        env.insert(QStringLiteral("FONT_FIT_CHILD_TAG"), tag);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("-platform"), QGuiApplication::platformName()});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QStringList cut, wingtap;
        QString font, fixedFont;
        for (const QString& line :
             QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("FONT "))) font = line.mid(5);
            if (line.startsWith(QLatin1String("FIXED "))) fixedFont = line.mid(6);
            if (line.startsWith(QLatin1String("CUT "))) cut << line.mid(4);
            if (line.startsWith(QLatin1String("WINGTAP "))) wingtap << line.mid(8);
        }
        // The run had the one font it was meant to have.
        QCOMPARE(font, family);
        QCOMPARE(fixedFont, fixedFamily);
        // Wingtap's windows are told, not judged, here.
        for (const QString& line : wingtap) qWarning("Wingtap: %s", qPrintable(line));
        for (const QString& line : cut) qWarning("%s", qPrintable(line));
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1 texts or windows do not fit").arg(cut.size())));
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kChildVariable)) return RunChild(argc, argv);
    QApplication app(argc, argv);
    DesktopFontFitTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "desktop_font_fit_test.moc"
