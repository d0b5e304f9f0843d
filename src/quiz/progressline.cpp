/*
 * Draws a row of three steps and colours one of them. ProgressLine creates three ProgressItem
 * widgets, gives each its caption and number, and passes a step change on to them through
 * SetActive. An item gets its shape from the style sheet set in its constructor, and SetActive
 * later lays only the colour over it.
 */
#include "progressline.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const char *const Green = "#76b737";
const char *const Grey = "#bbbbbb";

} // namespace

ProgressItem::ProgressItem(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ProgressItem"));
    setWindowTitle(QCoreApplication::translate("ProgressItem", "Form"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    resize(327, 61);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(1);
    verticalLayout->setContentsMargins(0, 2, 0, 2);
    label = new QLabel(QCoreApplication::translate("ProgressItem", "老师出题"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label);
    widget_line = new QWidget(this);
    widget_line->setObjectName(QStringLiteral("widget_line"));
    // The style sheet below takes 19 px above and 20 px below as margins, so a coloured bar of 42
    // - 19 - 20 = 3 px is left. In a height of 70 px the caption gets 70 - 42 - 2 - 2 - 1 = 23 px.
    widget_line->setFixedHeight(42);
    auto *horizontalLayout = new QHBoxLayout(widget_line);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(2, 2, 2, 2);
    horizontalLayout->addItem(new QSpacerItem(137, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    label_no = new QLabel(QCoreApplication::translate("ProgressItem", "1"), widget_line);
    label_no->setObjectName(QStringLiteral("label_no"));
    // The radius of 14 px in the style sheet is half of this size, which makes the square a
    // circle. Change the two together.
    label_no->setFixedSize(28, 28);
    label_no->setAlignment(Qt::AlignCenter);
    // Centred on the line: the line's style sheet margins leave its layout a few pixels of height,
    // and a circle put at their top would be cut by the line's lower edge.
    horizontalLayout->addWidget(label_no, 0, Qt::AlignVCenter);
    // The same kind of expanding spacer stands on both sides, which keeps the circle in the middle
    // at any width.
    horizontalLayout->addItem(new QSpacerItem(136, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(widget_line);
    setStyleSheet(QStringLiteral("#ProgressItem { background: \"#ffffff\"; }\n"
                                 "#label { color: \"#76b737\"; font: 14px; }\n"
                                 "#widget_line { margin-top: 19px; margin-bottom: 20px; background: \"#76b737\"; }\n"
                                 "#label_no { background: \"#76b737\"; border-radius: 14px; color: \"#ffffff\";"
                                 " border: 2px solid white; font: 16px; }"));
}

// Each sheet sets one property on the widget itself. Qt merges it with the constructor's sheet, so
// margins, radius and border remain and only the colour is replaced.
void ProgressItem::SetActive(bool active)
{
    const QString colour = QLatin1String(active ? Green : Grey);
    widget_line->setStyleSheet(QStringLiteral("background: \"%1\";").arg(colour));
    // The line's sheet has no selector and so reaches its child too; the circle still gets a sheet
    // of its own, in the same colour.
    label_no->setStyleSheet(QStringLiteral("background: \"%1\";").arg(colour));
    label->setStyleSheet(QStringLiteral("color: \"%1\";").arg(colour));
}

void ProgressItem::SetInfo(const QString &text, int number)
{
    label->setText(text);
    label_no->setText(QString::number(number));
}

ProgressLine::ProgressLine(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ProgressLine"));
    setWindowTitle(QCoreApplication::translate("ProgressLine", "Form"));
    resize(517, 90);
    setMinimumHeight(90);
    auto *horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(1);
    // The pages give the line 70 px: the steps need all of it for their caption and circle.
    const QMargins sides = horizontalLayout->contentsMargins();
    horizontalLayout->setContentsMargins(sides.left(), 0, sides.right(), 0);
    widget_status1 = new ProgressItem(this);
    widget_status2 = new ProgressItem(this);
    widget_status3 = new ProgressItem(this);
    widget_status1->setObjectName(QStringLiteral("widget_status1"));
    widget_status2->setObjectName(QStringLiteral("widget_status2"));
    widget_status3->setObjectName(QStringLiteral("widget_status3"));
    horizontalLayout->addWidget(widget_status1);
    horizontalLayout->addWidget(widget_status2);
    horizontalLayout->addWidget(widget_status3);
    // Needs the three items to exist already, as SetStep uses their pointers without a check.
    SetStep(0);
    // Replaces the caption and number that each item's constructor set, which are the same for all
    // three.
    widget_status1->SetInfo(QString::fromUtf8("老师出题"), 1);
    widget_status2->SetInfo(QString::fromUtf8("学生答题"), 2);
    widget_status3->SetInfo(QString::fromUtf8("公布答案"), 3);
}

void ProgressLine::SetStep(int step)
{
    if (step < 0 || step > 2)
        return;
    // Exactly one step is active. Step 1 makes the second green and turns the first grey again, so
    // steps already passed are not marked.
    widget_status1->SetActive(step == 0);
    widget_status2->SetActive(step == 1);
    widget_status3->SetActive(step == 2);
}
