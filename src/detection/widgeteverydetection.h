#pragma once
// The wizard's start page: the one-key run button and a line of explanation. GUI thread only.

#include <QWidget>

class QLabel;
class QPushButton;

class WidgetEveryDetection : public QWidget {
    Q_OBJECT
public:
    explicit WidgetEveryDetection(QWidget *parent = nullptr);
    QPushButton *pushButtonEveryDetection;
    QLabel *labelDetectionDescription;
};
