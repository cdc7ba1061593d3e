/*
 * Asks the user through Qt dialogs and turns the outcome into the answers of the prompt interface.
 * Show and ChooseFile look at Unattended() first: with nobody there no window opens, and the
 * caller gets the answer of a closed box or no file. Both dialogs run a nested event loop, so the
 * unattended state can change while they are open. Text is UTF-8 in the std::string arguments and
 * results.
 */
#include "platform/qt/qt_prompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QStringList>
#include <QTranslator>

#include "platform/unattended.h"

namespace platform {

namespace {

// The answer of a box closed without a choice (Escape, the title bar, or the
// end of its event loop): the "negative" one.
PromptAnswer UnansweredAnswer(PromptButtons buttons) {
    // A box with only OK has no negative button, so closing it counts as Ok; both sets that
    // contain Cancel give Cancel.
    return buttons == PromptButtons::YesNo ? PromptAnswer::No
           : buttons == PromptButtons::Ok  ? PromptAnswer::Ok
                                           : PromptAnswer::Cancel;
}

}  // namespace

PromptAnswer QtPrompt::Show(const std::string& text, PromptButtons buttons, PromptIcon icon) {
    if (Unattended()) {
        // Nobody is there to answer: the message is reported, and a question
        // gets the answer of a box closed without a choice.
        ReportUnattended(caption_.toStdString(), text);
        return UnansweredAnswer(buttons);
    }
    // The box belongs to the active window; with none the parent is null and the box stands alone.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption_);
    box.setText(QString::fromStdString(text));
    switch (icon) {
        case PromptIcon::Information: box.setIcon(QMessageBox::Information); break;
        case PromptIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case PromptIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case PromptIcon::Question: box.setIcon(QMessageBox::Question); break;
        case PromptIcon::None: break;
    }
    switch (buttons) {
        case PromptButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case PromptButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case PromptButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case PromptButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    const int clicked = box.exec();
    // A signal ended the box's event loop: nobody has read it.
    if (Unattended()) ReportUnattended(caption_.toStdString(), text);
    switch (clicked) {
        case QMessageBox::Yes: return PromptAnswer::Yes;
        case QMessageBox::No: return PromptAnswer::No;
        case QMessageBox::Cancel: return PromptAnswer::Cancel;
        case QMessageBox::Ok: return PromptAnswer::Ok;
        default: return UnansweredAnswer(buttons);
    }
}

QString QtFilterFromPipes(const std::string& pipes) {
    QStringList parts = QString::fromStdString(pipes).split('|');
    QStringList filters;
    // Parts are read in pairs. "Text|*.txt;*.log|All|*.*|" splits into five, the last one empty,
    // and i = 4 fails the test, so the closing pipe adds no filter. The result is "Text (*.txt
    // *.log);;All (*.*)"; an empty string gives no filter.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) continue;
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> QtPrompt::ChooseFile(const FileDialogRequest& req) {
    if (Unattended()) return std::nullopt;
    QFileDialog dlg(QApplication::activeWindow(), QString::fromStdString(req.title),
                    QString::fromStdString(req.initialFolder), QtFilterFromPipes(req.filter));
    dlg.setAcceptMode(req.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // mustExist counts for opening only; a save may name a new file.
    dlg.setFileMode(req.save ? QFileDialog::AnyFile
                             : (req.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    if (!req.defaultExtension.empty()) dlg.setDefaultSuffix(QString::fromStdString(req.defaultExtension));
    if (!req.defaultName.empty()) dlg.selectFile(QString::fromStdString(req.defaultName));
    // Qt asks before overwriting unless this option is set.
    if (req.save && !req.overwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    // Neither file mode set above allows several files, so the first is the only one.
    return dlg.selectedFiles().first().toStdString();
}

void InstallJapaneseQtTranslations() {
    // The application owns the translator, so it must exist by now; installing does not pass
    // ownership, and the object has to live as long as it is in use.
    auto* tr = new QTranslator(qApp);
    if (tr->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(tr);
    } else {
        delete tr;
    }
}

}  // namespace platform
