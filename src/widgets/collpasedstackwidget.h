#pragma once
// A side panel with two pages: in front a 40-pixel title bar (collapse arrow, title, optional
// function button) above the content; behind, a 29-pixel strip with an expand button and the
// title written vertically. Collapsed it is 29 pixels wide, expanded it has the width set with
// SetExpandWidth (320 by default). GUI thread only.

#include <QWidget>

class QPushButton;
class Ui_CollpasedStackWidget;

class CollpasedStackWidget : public QWidget {
    Q_OBJECT
public:
    explicit CollpasedStackWidget(QWidget *parent = nullptr);
    ~CollpasedStackWidget() override;

    static constexpr int CollapsedWidth = 29;

    // atLeftEdge: the panel sits at the left edge of its window (its arrows point that way).
    // An empty functionText hides the function button. Neither collapses nor expands.
    void Init(const QString &title, QWidget *content, bool atLeftEdge, QString functionText);
    void SetExpandWidth(quint16 width);   // used as given at the next expand
    void AddWidget(QWidget *widget);
    QPushButton *FunctionButton();
    void SetCollapsed(bool collapsed);

Q_SIGNALS:
    void functionBtnClicked();

public Q_SLOTS:
    void on_pushButton_left_clicked();
    void on_pushButton_right_clicked();
    void on_pushButton_expand_clicked();
    void on_pushButton_func_clicked();

private:
    Ui_CollpasedStackWidget *ui;
    quint16 m_expandWidth = 320;
};
