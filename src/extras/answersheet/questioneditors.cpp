/*
 * Lays out the answer forms by hand and turns their controls into an answer text. In the choice
 * form, adding and deleting keep three things in step: the option count, the visible checkboxes
 * and the list of added letter labels. Options come and go only at the end, so the letters stay
 * consecutive. In the choice and true-or-false forms user input raises a signal telling whether
 * something is chosen, but leaves the stored answer alone. SetAnswerInfo reads the controls into
 * that answer, so it has to run before GetAnswer is read.
 */
#include "questioneditors.h"

#include <widgets/stylesheet.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
// Puts the text into the markup as it is, without escaping; the callers here pass single
// characters.
QString CentredHtml(const QString &text)
{
    return QString("<html><head/><body><p align=\"center\">%1</p></body></html>").arg(text);
}
} // namespace

LabelOption::LabelOption(QWidget *parent, Qt::WindowFlags flags) : QLabel(parent, flags)
{
    setStyleSheet("border:0px;");
    setFixedSize(50, 30);
    setAutoFillBackground(false);
    m_deleteButton = new QPushButton(this);
    m_deleteButton->setObjectName("deleteButton");
    m_deleteButton->setFixedSize(16, 16);
    // Top right corner: the label was fixed at 50 by 30 above, so width() is 50 and the button
    // lands at x 34.
    m_deleteButton->move(width() - 16, 0);
    m_deleteButton->setStyleSheet("background-image:url(:/question-management/tq_lecture/question-management/"
                                  "deleteOption.png);background-repeat:no-repeat;border:0px solid #000000;");
    // Stays disabled and hidden until the choice form makes this label the last option.
    m_deleteButton->setEnabled(false);
    m_deleteButton->hide();
    connect(m_deleteButton, &QPushButton::clicked, this, &LabelOption::ClickPushButtonAddOrDelete);
    // A child created under a parent already on screen stays hidden until it is shown, and the
    // labels added by a click are such children.
    setVisible(true);
}

LabelOption::~LabelOption() = default;

void LabelOption::SetDeleteButtonVisible(bool visible)
{
    m_deleteButton->setEnabled(visible);
    m_deleteButton->setVisible(visible);
    update();
}

LabelOptionQuestion::LabelOptionQuestion(QWidget *parent) : QWidget(parent)
{
    m_checkBox = new QCheckBox(this);
    m_checkBox->setFixedSize(15, 15);
    m_label = new QLabel(this);
    m_label->setStyleSheet("QLabel{padding: 0px; margin: 10px; margin-left: 1px; border: 1px solid #88888888;}");
    // Child of the label, not of the row, so it lies over the text and takes no place in the
    // layout.
    m_deleteButton = new QPushButton("X", m_label);
    m_deleteButton->setFixedSize(20, 20);
    m_deleteButton->hide();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    layout->addWidget(m_checkBox);
    layout->addWidget(m_label);
    m_label->installEventFilter(this);
}

LabelOptionQuestion::~LabelOptionQuestion() = default;

WidgetSelectQuestion::WidgetSelectQuestion(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    resize(535, 158);
    auto *labelA = new LabelOption(this);
    labelA->setObjectName("labelA");
    // The fixed size of LabelOption limits setGeometry: the label moves to 70, 51 but stays 50 by
    // 30.
    labelA->setGeometry(70, 51, 30, 30);
    labelA->setText(CentredHtml("A"));
    auto *labelB = new LabelOption(this);
    labelB->setObjectName("labelB");
    labelB->setGeometry(170, 51, 30, 30);
    labelB->setText(CentredHtml("B"));
    auto *labelAdd = new QLabel(CentredHtml("+"), this);
    labelAdd->setObjectName("labelAdd");
    labelAdd->setGeometry(440, 53, 20, 20);
    auto *add = new QPushButton(tr("Add Option"), this);
    add->setObjectName("pushButtonAddSelection");
    add->setGeometry(450, 50, 75, 25);
    // Two rows of four, A to D above E to H, in the order of the option index.
    const QRect boxes[MaxOptions] = {{60, 58, 16, 20},  {160, 58, 21, 16}, {250, 58, 21, 16}, {350, 58, 21, 16},
                                     {60, 100, 16, 16}, {160, 100, 16, 16}, {250, 100, 21, 16}, {350, 100, 21, 16}};
    for (int i = 0; i < MaxOptions; ++i) {
        auto *box = new QCheckBox(this);
        box->setObjectName(QString("checkBox_%1").arg(QChar('A' + i)));
        box->setGeometry(boxes[i]);
        // The place in the list is the option index, 0 for A up to 7 for H. The add and delete
        // slots and SetAnswerInfo rely on this order.
        m_checkBoxes << box;
    }
    auto *labelOption = new QLabel(tr("Option"), this);
    labelOption->setObjectName("labelOption");
    labelOption->setGeometry(1, 50, 51, 31);
    auto *layoutWidget = new QWidget(this);
    layoutWidget->setObjectName("layoutWidget");
    layoutWidget->setGeometry(0, 0, 229, 32);
    auto *titleRow = new QHBoxLayout(layoutWidget);
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto *labelTile = new QLabel(tr("Please input correct answer:"), layoutWidget);
    labelTile->setObjectName("labelTile");
    labelTile->setMinimumHeight(30);
    titleRow->addWidget(labelTile);
    titleRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    LoadStyleSheet(this, QStringLiteral(":/qss/qss/question-management/WidgetSelectQuestion.qss"));
    // Only A and B start visible; SetOptionCount below shows the boxes of the options it adds.
    for (int i = 2; i < MaxOptions; ++i) {
        m_checkBoxes.at(i)->hide();
        m_checkBoxes.at(i)->setCheckable(true);
        m_checkBoxes.at(i)->setChecked(false);
    }
    // The add slot places labels relative to these two points and gives them the font below, so
    // all three must be set before SetOptionCount runs.
    m_posA = labelA->pos();
    m_posB = labelB->pos();
    m_optionFont.setFamily("Segoe UI Semilight");
    m_optionFont.setPixelSize(14);
    // The count starts at 2 for A and B, so this runs the add slot twice and creates C and D.
    SetOptionCount(4);
    m_answer.clear();
    connect(add, &QPushButton::clicked, this, &WidgetSelectQuestion::ClickPushButtonAddSelection);
    // Connected after the set-up, so the box changes made above do not reach the slot.
    for (QCheckBox *box : m_checkBoxes)
        connect(box, &QCheckBox::stateChanged, this, &WidgetSelectQuestion::CheckBoxStateChanged);
    add->setCursor(Qt::PointingHandCursor);
}

WidgetSelectQuestion::~WidgetSelectQuestion() = default;

// Adds one option after the last: shows its checkbox, creates its letter label and raises the
// count. The count before the click is the index of the new option, so with 4 options n is 4 and
// the letter is E. With all eight in use it does nothing.
void WidgetSelectQuestion::ClickPushButtonAddSelection()
{
    const int n = m_optionCount;
    if (n >= MaxOptions)
        return;
    m_checkBoxes.at(n)->show();
    if (n < MinOptions)
        return;
    // A and B define the grid. With A at 70, 51 and B at 170, 51 the step d is 100 and the second
    // row is int(51 * 1.8) = 91, so C goes to 270, 51 and E to 70, 91.
    const int xA = m_posA.x(), yA = m_posA.y();
    const int d = m_posB.x() - xA;
    const int y2 = int(yA * 1.8);
    // The first two entries are empty because A and B have labels of their own, built in the
    // constructor.
    const QPoint places[MaxOptions] = {{}, {}, {xA + 2 * d, yA}, {xA + 3 * d, yA}, {xA, y2}, {xA + d, y2},
                                       {xA + 2 * d, y2}, {xA + 3 * d, y2}};
    auto *label = new LabelOption(this);
    const QString letter(QChar('A' + n));
    label->setText(n == 2 ? letter : QString("<font color=\"#333333\">%1</font>").arg(letter));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(m_optionFont);
    label->move(places[n]);
    m_optionCount = n + 1;
    label->SetDeleteButtonVisible(true);
    // Only the newest label shows a delete button, so no gap can open in the letters. This must
    // come before the append, while last() is still the previous label.
    if (!m_options.isEmpty())
        m_options.last()->SetDeleteButtonVisible(false);
    m_options << label;
    connect(label, &LabelOption::emitclick, this, &WidgetSelectQuestion::ClickDeletePushButton);
}

// Removes the last option; it does not look at which label sent the click. SetOptionCount calls it
// too. With two options left the count stays and the list of added labels is empty, so nothing
// happens.
void WidgetSelectQuestion::ClickDeletePushButton()
{
    if (m_optionCount > MinOptions) {
        // Count down first: from 4 it becomes 3, which is the index of D, the box to remove.
        m_optionCount -= 1;
        m_checkBoxes.at(m_optionCount)->hide();
        // SetAnswerInfo reads hidden boxes as well, so a tick left here would still enter the
        // answer. Clearing a ticked box also runs CheckBoxStateChanged.
        m_checkBoxes.at(m_optionCount)->setChecked(false);
    }
    if (!m_options.isEmpty()) {
        // The label may be inside its own button's click: delete it later.
        LabelOption *last = m_options.takeLast();
        last->hide();
        last->deleteLater();
        // The label before it becomes the deletable one. An empty list means that only A and B
        // remain.
        if (!m_options.isEmpty())
            m_options.last()->SetDeleteButtonVisible(true);
    }
}

// Reaches the wanted count by running the same add and delete slots as the clicks, so labels,
// boxes and count stay in step. A count outside 2 to 8 is ignored.
void WidgetSelectQuestion::SetOptionCount(int count)
{
    // The loops below need this check to end: for 9 the add slot would return at 8 without
    // counting up, and for 1 the delete slot would stay at 2.
    if (count < MinOptions || count > MaxOptions)
        return;
    while (m_optionCount > count)
        ClickDeletePushButton();
    while (m_optionCount < count)
        ClickPushButtonAddSelection();
    // Boxes past the count end up hidden and unticked even when neither loop had to run.
    for (int i = m_optionCount; i < MaxOptions; ++i) {
        m_checkBoxes.at(i)->hide();
        m_checkBoxes.at(i)->setCheckable(true);
        m_checkBoxes.at(i)->setChecked(false);
    }
}

// Scans all the boxes instead of using the new state, because unticking one box may leave others
// ticked. The first ticked box settles it, so each change raises exactly one of the two signals.
void WidgetSelectQuestion::CheckBoxStateChanged(int)
{
    for (QCheckBox *box : m_checkBoxes) {
        if (box->isChecked()) {
            emit statechangedofcheckbox();
            return;
        }
    }
    emit statechangednoOne();
}

// Writes the indexes of the ticked boxes in ascending order, one digit each: A and C ticked give
// "02", whatever the order of the clicks. No tick gives an empty answer.
void WidgetSelectQuestion::SetAnswerInfo()
{
    m_answer.clear();
    for (int i = 0; i < m_checkBoxes.size(); ++i)
        if (m_checkBoxes.at(i)->isChecked())
            m_answer += QString::number(i);
}

WidgetTrueOrFalse::WidgetTrueOrFalse(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    resize(565, 191);
    auto *label_2 = new QLabel(tr("Option："), this);
    label_2->setObjectName("label_2");
    label_2->setGeometry(0, 40, 54, 21);
    radioButtonTrue = new QRadioButton(tr("True"), this);
    radioButtonTrue->setObjectName("radioButtonTrue");
    radioButtonTrue->setGeometry(80, 40, 89, 16);
    radioButtonFalse = new QRadioButton(tr("False"), this);
    radioButtonFalse->setObjectName("radioButtonFalse");
    radioButtonFalse->setGeometry(150, 40, 89, 16);
    auto *widget = new QWidget(this);
    widget->setObjectName("widget");
    widget->setGeometry(0, 0, 216, 22);
    auto *row = new QHBoxLayout(widget);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(tr("Please select correct answer"), widget);
    label->setObjectName("label");
    row->addWidget(label);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/question-management/WidgetTrueOrFalse.qss"));
    // clicked comes from the user's click and not from setChecked, so choosing a button in code
    // raises no signal here.
    connect(radioButtonTrue, &QRadioButton::clicked, this, &WidgetTrueOrFalse::RadioOfTrueOrFalseChanged);
    connect(radioButtonFalse, &QRadioButton::clicked, this, &WidgetTrueOrFalse::RadioOfTrueOrFalseChanged);
}

WidgetTrueOrFalse::~WidgetTrueOrFalse() = default;

// The answer is an index as in the choice form, 0 for True and 1 for False. Only the True button
// is read.
void WidgetTrueOrFalse::SetAnswerInfo()
{
    m_answer.clear();
    m_answer = radioButtonTrue->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
}

// The two buttons share a parent, so Qt makes them exclusive and after a click one of them is
// checked.
void WidgetTrueOrFalse::RadioOfTrueOrFalseChanged()
{
    if (radioButtonTrue->isChecked() || radioButtonFalse->isChecked())
        emit statechangedofradio();
    else
        emit statechangednoOneradio();
}

WidgetFillBlank::WidgetFillBlank(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    resize(400, 207);
    auto *outer = new QVBoxLayout(this);
    auto *column = new QVBoxLayout;
    column->setSpacing(20);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(tr("Please input answer："), this);
    label->setObjectName("label");
    label->setMinimumSize(120, 30);
    row->addWidget(label);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(row);
    auto *row2 = new QHBoxLayout;
    lineEditFillBlank = new QLineEdit(this);
    lineEditFillBlank->setObjectName("lineEditFillBlank");
    lineEditFillBlank->setMinimumHeight(30);
    lineEditFillBlank->setMaximumWidth(200);
    row2->addWidget(lineEditFillBlank);
    row2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(row2);
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // column and its rows have no parent widget of their own; adding them to outer hands over
    // their ownership.
    outer->addLayout(column);
}

WidgetFillBlank::~WidgetFillBlank() = default;

// Takes the text exactly as typed, with spaces and letter case kept.
void WidgetFillBlank::SetAnswerInfo()
{
    m_answer.clear();
    m_answer = lineEditFillBlank->text();
}

// A result row of fixed height whose texts are constants set here; the class offers no way to
// change them.
WidgetSelectionProportion::WidgetSelectionProportion(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    resize(639, 60);
    setMinimumHeight(60);
    setMaximumHeight(60);
    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->setSpacing(30);
    int l, t, r, b;
    row->getContentsMargins(&l, &t, &r, &b);
    // Only the right margin changes; the other three are written back as they were read.
    row->setContentsMargins(l, t, 25, b);
    auto makeLabel = [this](const char *name, const QString &text, const char *style) {
        auto *label = new QLabel(text, this);
        label->setObjectName(name);
        label->setMaximumSize(80, 30);
        label->setStyleSheet(style);
        return label;
    };
    row->addWidget(makeLabel("label", QString::fromUtf8("     选A         "),
                             "background:rgb(0, 179, 0);color:white;font: 11pt \"微软雅黑\";"));
    row->addWidget(makeLabel("label_2", "8%       ", "font: 10pt \"微软雅黑\";color:rgb(175, 175, 175);"));
    row->addWidget(makeLabel("label_3", QString::fromUtf8("18人           "),
                             "font: 10pt \"微软雅黑\";color:rgb(175, 175, 175);"));
    row->addItem(new QSpacerItem(80, 30, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *radio = new QRadioButton(this);
    radio->setObjectName("radioButton");
    radio->setMinimumSize(20, 20);
    radio->setAutoFillBackground(false);
    row->addWidget(radio);
    outer->addLayout(row);
}

WidgetSelectionProportion::~WidgetSelectionProportion() = default;
