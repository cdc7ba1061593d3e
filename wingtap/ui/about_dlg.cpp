/*
 * Builds the version box and paints the icon it shows, with no image file involved. One function
 * draws the picture at a given size, the icon collects three such drawings, and the dialog takes
 * its 32-pixel picture from that icon.
 */
#include "wingtap/ui/about_dlg.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPushButton>

#include "common/build_info.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/dialog_units.h"

namespace wingtap {

QString VersionText() {
    return QStringLiteral("Wingtap Version ") + QString::fromUtf8(buildinfo::kWingtapVersion);
}

QPixmap WingtapIconPixmap(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below use a 32 by 32 grid. At size 64 the factor is 2, so the corner (3, 8) lands
    // on pixel (6, 16); at 16 it is 0.5, which integer division would turn into 0.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(QColor(40, 40, 90), 1.5));
    p.setBrush(QColor(250, 250, 235));
    p.drawRect(QRectF(3, 8, 26, 18));
    p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(16, 19), QPointF(29, 8)}));
    p.setBrush(QColor(220, 40, 40));
    p.drawPolygon(QPolygonF({QPointF(18, 4), QPointF(30, 1), QPointF(26, 9)}));
    // Painting must end before the pixmap is handed out, since the painter still refers to it.
    p.end();
    return pm;
}

QIcon WingtapIcon() {
    QIcon icon;
    for (int size : {16, 32, 64}) icon.addPixmap(WingtapIconPixmap(size));
    return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Wingtapのﾊﾞｰｼﾞｮﾝ情報"));
    platform::DialogTemplate t(this, platform::TemplateDialogFont(), 180, 55);
    auto* icon = t.Place(new QLabel(this), 11, 14, 21, 20);
    icon->setPixmap(WingtapIcon().pixmap(32, 32));
    version_ = t.Place(new QLabel(VersionText(), this), 40, 20, 84, 8);
    version_->setObjectName(QStringLiteral("version"));
    auto* ok = t.Place(new QPushButton(QStringLiteral("OK"), this), 130, 7, 42, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace wingtap
