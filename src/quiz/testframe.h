#pragma once
// A floating quiz panel over the bottom of the lecture window's preview: a frameless tool window
// with a dark title bar that carries one selector button per page and a collapse button, over a
// stack that shows one page at a time. It spans the preview's width, is 55 % of its height (at
// least 270 px) and follows the preview's place on the screen, whatever moves it.
// GUI thread only.

#include "quizseam.h"

#include <QMap>
#include <QRect>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class TestPage;

class TestFrame : public QuizPanel {
    Q_OBJECT
public:
    static constexpr int MinimumHeight = 270;

    explicit TestFrame(QWidget *parent);

    // The rectangle, in screen coordinates, of a frame over a preview of that rectangle.
    static QRect FrameGeometry(const QRect &previewOnScreen);

    // Installs the pages once; the page of the last entry is shown and its button checked.
    void SetPages(QMap<QAbstractButton *, TestPage *> pages);
    bool IsTesting() const override;
    TestPage *CurrentPage() const;

    QWidget *widget_title;
    QWidget *widget_type_select;
    QPushButton *pushButton_collpase;
    QStackedWidget *stackedWidget;

public Q_SLOTS:
    void on_pushButton_collpase_clicked();
    void PageSelect();
    void AdjustGeometry();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMap<QAbstractButton *, TestPage *> m_pages;
    QButtonGroup *m_group;
};
