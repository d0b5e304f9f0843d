/*
 * Declares widgets that follow one pattern: the constructor creates the controls as children, so
 * Qt destroys them with their widget and the pointers kept here own nothing. The three answer
 * editors each hold an answer text that is a snapshot; GetAnswer returns it without looking at the
 * controls.
 */
#pragma once
// Editors with which a teacher composes the correct answer of a choice, true-or-false or fill-in
// question, the option letter of the choice editor, an option row and a result row. Each editor
// computes its answer text in SetAnswerInfo. GUI thread only.

#include <QFont>
#include <QLabel>
#include <QList>
#include <QPoint>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// A letter with a small delete button in its corner. It does not remove itself: a click is passed
// on as emitclick, and the choice editor decides what to delete.
class LabelOption : public QLabel {
    Q_OBJECT
public:
    explicit LabelOption(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~LabelOption() override;

    void SetDeleteButtonVisible(bool visible);
    QPushButton *GetDeleteButton() const { return m_deleteButton; }
    void SetDeleteButton(QPushButton *button) { m_deleteButton = button; }

Q_SIGNALS:
    void emitclick();

public Q_SLOTS:
    void ClickPushButtonAddOrDelete() { emit emitclick(); }

protected:
    void paintEvent(QPaintEvent *event) override { QLabel::paintEvent(event); }

private:
    QPushButton *m_deleteButton;
};

class LabelOptionQuestion : public QWidget {
    Q_OBJECT
public:
    explicit LabelOptionQuestion(QWidget *parent = nullptr);
    ~LabelOptionQuestion() override;
    QCheckBox *GetCheckBox() const { return m_checkBox; }
    QLabel *GetLabel() const { return m_label; }
    bool eventFilter(QObject *watched, QEvent *event) override { return QWidget::eventFilter(watched, event); }

Q_SIGNALS:
    void delbuttonclicked();

private:
    QCheckBox *m_checkBox;
    QLabel *m_label;
    QPushButton *m_deleteButton;
};

// Holds 2 to 8 options. A and B are permanent; each further one has an entry in m_options, so that
// list is always MinOptions shorter than the count, for example two labels (C and D) at a count of
// 4.
class WidgetSelectQuestion : public QWidget {
    Q_OBJECT
public:
    // Sizes the position tables in the source file, so raising it means extending them. Up to 10,
    // an option index still fits the single digit that SetAnswerInfo writes.
    static constexpr int MaxOptions = 8;
    static constexpr int MinOptions = 2;

    explicit WidgetSelectQuestion(QWidget *parent = nullptr);
    ~WidgetSelectQuestion() override;

    void SetOptionCount(int count);
    int GetOptionCount() const { return m_optionCount; }
    QString GetAnswer() const { return m_answer; }
    // Replaces the stored text only: no box is ticked, and the next SetAnswerInfo overwrites it.
    void SetAnswer(const QString &answer) { m_answer = answer; }
    // Returns all eight boxes, also the hidden ones past the option count.
    QList<QCheckBox *> CheckBoxes() const { return m_checkBoxes; }
    // Labels from C onwards; a deleted option's label is destroyed later, so do not keep these
    // pointers.
    QList<LabelOption *> AddedOptions() const { return m_options; }

public Q_SLOTS:
    void ClickPushButtonAddSelection();
    void ClickDeletePushButton();
    // The state is ignored; the default lets code call the slot directly to have the current
    // choice signalled.
    void CheckBoxStateChanged(int state = 1);
    void SetAnswerInfo();

Q_SIGNALS:
    void statechangedofcheckbox();
    void statechangednoOne();

private:
    QFont m_optionFont;
    QList<LabelOption *> m_options;
    QList<QCheckBox *> m_checkBoxes;
    // Must start at 2, matching the labels A and B that the constructor builds without the add
    // slot.
    int m_optionCount = 2;
    QPoint m_posA;
    QPoint m_posB;
    QString m_answer;
};

class WidgetTrueOrFalse : public QWidget {
    Q_OBJECT
public:
    explicit WidgetTrueOrFalse(QWidget *parent = nullptr);
    ~WidgetTrueOrFalse() override;
    QString GetAnswer() const { return m_answer; }

public Q_SLOTS:
    void SetAnswerInfo();
    void RadioOfTrueOrFalseChanged();

Q_SIGNALS:
    void statechangedofradio();
    void statechangednoOneradio();

private:
    QString m_answer;
    QRadioButton *radioButtonTrue;
    QRadioButton *radioButtonFalse;
};

class WidgetFillBlank : public QWidget {
    Q_OBJECT
public:
    explicit WidgetFillBlank(QWidget *parent = nullptr);
    ~WidgetFillBlank() override;
    QString GetAnswer() const { return m_answer; }

public Q_SLOTS:
    void SetAnswerInfo();

private:
    QString m_answer;
    QLineEdit *lineEditFillBlank;
};

class WidgetSelectionProportion : public QWidget {
    Q_OBJECT
public:
    explicit WidgetSelectionProportion(QWidget *parent = nullptr);
    ~WidgetSelectionProportion() override;
};
