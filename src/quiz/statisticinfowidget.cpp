/*
 * Lays out the result rows, lets each fold its names and passes on praise. SetOptions replaces the
 * whole list and keys the rows by option text; UpdateAnswerInfo later finds a row by that same
 * text, so the rows have to exist before figures arrive. A thumbs-up click travels from the row's
 * button through the row's signal to the list's signal of the same name, carrying the option text.
 */
#include "statisticinfowidget.h"

#include "statisticnameslabel.h"

#include <QCoreApplication>
#include <QGraphicsColorizeEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

// StatisticInfoPair

StatisticInfoPair::StatisticInfoPair(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatisticInfoPair"));
    setWindowTitle(QCoreApplication::translate("StatisticInfoPair", "Form"));
    // A QWidget subclass does not paint its style sheet background without this attribute, so the
    // white set below would not show.
    setAttribute(Qt::WA_StyledBackground);
    resize(402, 116);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(1, 1, 1, 1);
    auto *widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setMinimumSize(0, 20);
    widget->setMaximumSize(16777215, 20);
    auto *horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(1, 0, 1, 0);
    pushButton_collapse = new QPushButton(widget);
    pushButton_collapse->setObjectName(QStringLiteral("pushButton_collapse"));
    pushButton_collapse->setCheckable(true);
    pushButton_collapse->setMaximumSize(20, 20);
    horizontalLayout->addWidget(pushButton_collapse);
    label_option = new QLabel(QStringLiteral("-"), widget);
    label_option->setObjectName(QStringLiteral("label_option"));
    label_option->setTextFormat(Qt::PlainText);   // the teacher's own answer text
    horizontalLayout->addWidget(label_option);
    label_count = new QLabel(QString::fromUtf8("（-人)"), widget);
    label_count->setObjectName(QStringLiteral("label_count"));
    horizontalLayout->addWidget(label_count);
    pushButton_zan = new QPushButton(widget);
    pushButton_zan->setObjectName(QStringLiteral("pushButton_zan"));
    pushButton_zan->setMaximumHeight(20);
    horizontalLayout->addWidget(pushButton_zan);
    horizontalLayout->addItem(new QSpacerItem(239, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(widget);
    label_line = new QLabel(this);
    label_line->setObjectName(QStringLiteral("label_line"));
    label_line->setMaximumHeight(1);
    verticalLayout->addWidget(label_line);
    label_names = new StatisticNamesLabel(this);
    label_names->setObjectName(QStringLiteral("label_names"));
    verticalLayout->addWidget(label_names);
    setStyleSheet(QStringLiteral(
        "* { background: #ffffff; }\n"
        "#StatisticInfoPair, #widget, #label_names { background: #ffffff; }\n"
        "#label_option, #label_count, #label_names { color: #444444; font: 14px; }\n"
        "#label_names { margin: 1px; margin-left: 15px; }\n"
        "#label_line { background-image: url(:/lecture/tq_lecture/class/dash_line.png); }\n"
        "#pushButton_collapse { border: none; background-image: url(:/lecture/tq_lecture/class/answersheet_expand.png);"
        " background-repeat: no-repeat; background-position: center; }\n"
        "#pushButton_collapse:checked { background-image: url(:/lecture/tq_lecture/class/answersheet_collapse.png); }\n"
        "#pushButton_zan { border: none; background-image: url(:/lecture/tq_lecture/class/zan_hover.png);"
        " background-repeat: no-repeat; background-position: center; }"));
    connect(pushButton_collapse, &QPushButton::clicked, this, &StatisticInfoPair::on_pushButton_collapse_clicked);
    connect(pushButton_zan, &QPushButton::clicked, this, &StatisticInfoPair::on_pushButton_zan_clicked);
    // Hidden until ShowThumbUp(true), so a new row starts without its praise button.
    pushButton_zan->hide();
}

void StatisticInfoPair::SetOption(const QString &option)
{
    m_option = option;
    label_option->setText(option);
}

void StatisticInfoPair::SetThumbUpEnabled(bool enabled)
{
    pushButton_zan->setEnabled(enabled);
    // A sheet set on the label itself outranks the inherited #label_option colour. Passing false
    // leaves the colour as it is; it does not undo an earlier true.
    if (enabled)
        label_option->setStyleSheet(QStringLiteral("color: #73b935;"));
}

// The button's enabled state doubles as the permission: a row given SetThumbUpEnabled(false) stays
// without the button even when show is true.
void StatisticInfoPair::ShowThumbUp(bool show) { pushButton_zan->setVisible(show && pushButton_zan->isEnabled()); }

void StatisticInfoPair::SetAnswerInfo(const QString &names, int count)
{
    label_names->setText(names);
    label_count->setText(QString::fromUtf8("（%1人)").arg(count));
}

void StatisticInfoPair::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    // Goes through click() rather than toggling the names directly, so that the button's checked
    // state, and with it the icon, flips together with the names.
    pushButton_collapse->click();
}

void StatisticInfoPair::on_pushButton_collapse_clicked() { label_names->setVisible(!label_names->isVisible()); }

void StatisticInfoPair::on_pushButton_zan_clicked()
{
    // Blocks a second click for ThumbUpPauseMs (10 ms) and greys the button meanwhile. The timer
    // has this row as its context, so it does not fire once the row is deleted.
    pushButton_zan->setEnabled(false);
    auto *grey = new QGraphicsColorizeEffect(pushButton_zan);
    grey->setColor(QColor(QStringLiteral("#888888")));
    pushButton_zan->setGraphicsEffect(grey);
    QTimer::singleShot(ThumbUpPauseMs, this, &StatisticInfoPair::enableThumbupBtn);
    emit ZanButtonClicked(m_option);
}

void StatisticInfoPair::enableThumbupBtn()
{
    pushButton_zan->setEnabled(true);
    // Taking the effect off also deletes the grey one, which the button owns.
    pushButton_zan->setGraphicsEffect(nullptr);
}

// StatisticInfoWidget

StatisticInfoWidget::StatisticInfoWidget(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background: #ffffff;"));
    new QVBoxLayout(this);
}

// The old layout has to go before the new one is made, because a widget that still has a layout
// does not accept another. Deleting it also drops the stretch left by SetOptions.
void StatisticInfoWidget::Clear()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    delete layout();
    new QVBoxLayout(this);
}

void StatisticInfoWidget::SetOptions(const QStringList &options, const QList<bool> &thumbUpEnabled)
{
    Clear();
    // Lists of unequal length leave the widget empty, since Clear has already run; without the
    // check thumbUpEnabled.at(i) could read past the end.
    if (options.size() != thumbUpEnabled.size())
        return;
    auto *box = static_cast<QVBoxLayout *>(layout());
    for (int i = 0; i < options.size(); ++i) {
        // Made without a parent; addWidget below hands the row to this widget because box is its
        // installed layout.
        auto *row = new StatisticInfoPair;
        row->SetOption(options.at(i));
        row->SetThumbUpEnabled(thumbUpEnabled.at(i));
        connect(row, &StatisticInfoPair::ZanButtonClicked, this, &StatisticInfoWidget::ZanButtonClicked);
        m_rows.insert(options.at(i), row);
        box->addWidget(row);
    }
    box->addStretch(0);
}

void StatisticInfoWidget::ShowThumbUp(bool show)
{
    for (StatisticInfoPair *row : qAsConst(m_rows))
        row->ShowThumbUp(show);
}

void StatisticInfoWidget::UpdateAnswerInfo(const QString &option, const QString &names, int count)
{
    // value() gives null for an option that has no row, and the update is then dropped.
    if (StatisticInfoPair *row = m_rows.value(option))
        row->SetAnswerInfo(names, count);
}
