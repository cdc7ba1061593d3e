// CAboutDlg: the version box (dialog 100, "Wingtapのﾊﾞｰｼﾞｮﾝ情報"): the program
// icon, "Wingtap Version " with the build's version, and OK.
#pragma once

#include <QDialog>
#include <QIcon>

class QLabel;

namespace wingtap {

// "Wingtap Version " followed by the build's version.
QString VersionText();

// The program icon, drawn in code: a letter with a red wing-like flap.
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
