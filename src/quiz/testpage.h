#pragma once
// A page of a floating quiz panel: it hands the panel its selector button and says whether the
// question or survey it started is still open. GUI thread only.

#include <QWidget>

class QAbstractButton;

class TestPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The page's own selector button, made by the page without a parent; the same every time.
    virtual QAbstractButton *GetTypeButton() = 0;
    virtual bool IsBusy() = 0;
};
