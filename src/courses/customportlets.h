#pragma once
// The detail pager: previous, five numbered pages around the current one, next. It tells its owner
// when the teacher chose another page; the owner gives it the new total and renumbers it.
// GUI thread only.

#include "pagerbuttons.h"

#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;

namespace Ui {
// The pager's form, built in code.
struct CustomPortlets {
    QHBoxLayout *horizontalLayout_3;
    QHBoxLayout *horizontalLayout_2;
    QPushButton *pushButtonPre;
    QWidget *widget;
    QHBoxLayout *horizontalLayout_4;
    QHBoxLayout *horizontalLayout;
    QPushButton *pushButton_1;
    QPushButton *pushButton_2;
    QPushButton *pushButton_3;
    QPushButton *pushButton_4;
    QPushButton *pushButton_5;
    QPushButton *pushButtonNext;
    QButtonGroup *buttonGroupPageChanged;

    void setupUi(QWidget *pager);
    void retranslateUi(QWidget *pager);
};
} // namespace Ui

class CustomPortlets : public QWidget {
    Q_OBJECT
public:
    explicit CustomPortlets(QWidget *parent = nullptr);
    ~CustomPortlets() override;

    void SetCurrentPage(int page) { m_currentPage = page; }
    int GetCurrentPage() const { return m_currentPage; }
    void SetTotalPage(int total) { m_totalPage = total; }
    int GetTotalPage() const { return m_totalPage; }
    void ShowPageButtons(int mode) { m_pager.ShowPageButtons(mode); }
    void UpdatePreNextButtons() { m_pager.UpdatePreNextButtons(m_currentPage, m_totalPage); }
    void CheckCurrentPageButton() { m_pager.CheckCurrentPageButton(m_currentPage); }
    void NextPage();
    void PrevPage();
    Ui::CustomPortlets *GetUi() const { return ui; }

signals:
    void requestandshowdata();
    void clickpre();
    void clicknext();

public slots:
    void FreshGroupButton();
    void EmitPushButtonIndex(int id);
    void ClickPushButtonPre();
    void ClickPushButtonNext();
    void ResetPageSwitchButtonIsvisiable() {}

private:
    Ui::CustomPortlets *ui;
    PagerButtons m_pager;
    int m_currentPage = 1;
    int m_totalPage = 0;
};
