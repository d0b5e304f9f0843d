/*
 * Switches a side panel between a full page and a narrow strip by changing the stacked page and
 * the fixed width together. Init fills in titles, content and edge-dependent buttons, and
 * SetCollapsed does the switching for callers and buttons alike. The button slots have no connect
 * calls: setupUi links them by name, so renaming a button or its slot breaks the link.
 */
#include "widgets/collpasedstackwidget.h"

#include "widgets/stylesheet.h"

#include "ui_collpasedstackwidget.h"

CollpasedStackWidget::CollpasedStackWidget(QWidget *parent) : QWidget(parent), ui(new Ui_CollpasedStackWidget)
{
    ui->setupUi(this);
    LoadStyleSheet(this);
}

// The form object is a plain pointer owned by this class; the widgets it points to are children of
// the panel and go with it.
CollpasedStackWidget::~CollpasedStackWidget() { delete ui; }

// The layout takes the content widget into the panel's ownership. Calling this again would add
// another content widget below the first.
void CollpasedStackWidget::Init(const QString &title, QWidget *content, bool atLeftEdge, QString functionText)
{
    ui->label_title->setText(title);
    // Splitting at the empty string also yields an empty part at each end, so "AB" becomes a line
    // break, A, a line break, B and a final line break.
    ui->label_titlte_2->setText(title.split(QString(), Qt::KeepEmptyParts).join(QLatin1Char('\n')));
    ui->verticalLayout_4->addWidget(content);

    const QString side = atLeftEdge ? QStringLiteral("left") : QStringLiteral("right");
    ui->pushButton_expand->setStyleSheet(
        QStringLiteral("#pushButton_expand{border:none;background-repeat:no-repeat;"
                       "background-image:url(':/basicframe/images/new_ui/basicframe/%1_expand_normal.png');}"
                       "#pushButton_expand:hover{border:none;background-repeat:no-repeat;"
                       "background-image:url(':/basicframe/images/new_ui/basicframe/%2_expand_hover.png');}")
            .arg(side, side));

    // Exactly one of the two collapse buttons shows, depending on the edge; both slots do the same
    // thing.
    ui->pushButton_left->setVisible(!atLeftEdge);
    ui->pushButton_right->setVisible(atLeftEdge);
    ui->pushButton_func->setText(functionText);
    ui->pushButton_func->setVisible(!functionText.isEmpty());
    LoadStyleSheet(this);
}

void CollpasedStackWidget::SetExpandWidth(quint16 width) { m_expandWidth = width; }

void CollpasedStackWidget::AddWidget(QWidget *widget) { ui->verticalLayout_4->addWidget(widget); }

QPushButton *CollpasedStackWidget::FunctionButton() { return ui->pushButton_func; }

// This is where a stored width takes effect: after SetExpandWidth(400) on an expanded panel, a
// further SetCollapsed(false) applies it.
void CollpasedStackWidget::SetCollapsed(bool collapsed)
{
    if (collapsed) {
        ui->stackedWidget->setCurrentWidget(ui->page_back);
        setFixedWidth(CollapsedWidth);
    } else {
        ui->stackedWidget->setCurrentWidget(ui->page_front);
        setFixedWidth(m_expandWidth);
    }
}

void CollpasedStackWidget::on_pushButton_left_clicked() { SetCollapsed(true); }

void CollpasedStackWidget::on_pushButton_right_clicked() { SetCollapsed(true); }

void CollpasedStackWidget::on_pushButton_expand_clicked() { SetCollapsed(false); }

void CollpasedStackWidget::on_pushButton_func_clicked() { emit functionBtnClicked(); }
