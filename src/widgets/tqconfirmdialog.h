#pragma once
// A yes/no question in the dialog look: title, centred text, OK and Cancel. The caller runs
// exec(), which gives 1 for OK and 0 for Cancel or the close button. GUI thread only.

#include "widgets/tqdialog.h"

class TQConfirmDialog : public TQDialog {
public:
    TQConfirmDialog(const QString &title, const QString &text, QWidget *parent = nullptr);
};
