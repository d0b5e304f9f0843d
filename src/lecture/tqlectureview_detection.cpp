#include "lecture/tqlectureview.h"

#include <detection/dialogdetectionassistant.h>

#include <QDialog>

void TQLectureView::Detection()
{
    // One dialog: a second press brings the open one forward instead of capturing the
    // microphone twice.
    if (detectionDialog) {
        detectionDialog->raise();
        detectionDialog->activateWindow();
        return;
    }
    detectionDialog = new DialogDetectionAssistantFromTQDialog(this);
    detectionDialog->raise();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    detectionDialog->setGeometry(origin.x() + width() / 5, origin.y() + height() / 6, 560, 380);
    detectionDialog->show();
}
