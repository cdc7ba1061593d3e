// CAboutDlg: the version box (dialog 100, "Wingtapのﾊﾞｰｼﾞｮﾝ情報"): the program
// icon, "Wingtap Version " with the build's version, and OK.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPixmap>

class QLabel;

namespace wingtap {

// "Wingtap Version " followed by the build's version.
QString VersionText();

// The program icon, drawn in code: a letter with a red wing-like flap. The
// pixmap is drawn for one size (also the desktop's icon files, see desktop/).
QPixmap WingtapIconPixmap(int size);
QIcon WingtapIcon();

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    QLabel* VersionLabel() const { return version_; }

private:
    QLabel* version_ = nullptr;
};

}  // namespace wingtap
