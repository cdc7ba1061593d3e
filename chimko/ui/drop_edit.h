// An edit that takes a file dragged onto it: the first local file's path is
// handed on (by default it replaces the edit's text); further files are ignored.
#pragma once

#include <QLineEdit>
#include <functional>

namespace chimko {

class CDropEdit : public QLineEdit {
public:
    // onDrop receives the path; empty: the path becomes the edit's text.
    explicit CDropEdit(QWidget* parent, std::function<void(const QString&)> onDrop = {});

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    std::function<void(const QString&)> onDrop_;
};

}  // namespace chimko
