// The version information box.
#pragma once

#include <QDialog>

namespace chimko {

class CVersionDialog : public QDialog {
    Q_OBJECT
public:
    explicit CVersionDialog(QWidget* parent = nullptr);
};

}  // namespace chimko
