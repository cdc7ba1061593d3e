/*
 * Builds a small fixed-size box with the application's icon, the version text and an OK button in
 * one row.
 */
#include "chimko/ui/version_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "common/build_info.h"

namespace chimko {

CVersionDialog::CVersionDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Chimkoのﾊﾞｰｼﾞｮﾝ情報"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    auto* icon = new QLabel(this);
    // Taken from the application-wide window icon, so that has to be set before the dialog is
    // built.
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    auto* text =
        new QLabel(QStringLiteral("Chimko Version ") + QString::fromUtf8(buildinfo::kChimkoVersion), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0);
    grid->addWidget(text, 0, 1);
    grid->addWidget(ok, 0, 2);
    // Comes last, because the size hint depends on the font and on every widget in the layout.
    setFixedSize(sizeHint());
}

}  // namespace chimko
