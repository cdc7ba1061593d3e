/*
 * Accepts drags that carry URLs while they enter and move over the edit, then passes on one local
 * path when they are dropped. Drags without URLs keep QLineEdit's own text handling.
 */
#include "chimko/ui/drop_edit.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace chimko {

CDropEdit::CDropEdit(QWidget* parent, std::function<void(const QString&)> onDrop)
    : QLineEdit(parent), onDrop_(std::move(onDrop)) {
    setAcceptDrops(true);
}

void CDropEdit::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
        return;
    }
    QLineEdit::dragEnterEvent(e);
}

void CDropEdit::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
        return;
    }
    QLineEdit::dragMoveEvent(e);
}

void CDropEdit::dropEvent(QDropEvent* e) {
    // URLs that are not local files are skipped; when none is local, the drop falls through to
    // QLineEdit.
    for (const QUrl& url : e->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        if (onDrop_) {
            onDrop_(url.toLocalFile());
        } else {
            setText(url.toLocalFile());
        }
        e->acceptProposedAction();
        return;
    }
    QLineEdit::dropEvent(e);
}

}  // namespace chimko
