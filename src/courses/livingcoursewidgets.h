#pragma once
// The course list's painted details: a label with a course-type corner tag or a progress bar, a
// container that draws separator lines, a search field with an icon and an enter signal, a combo
// box with a hover frame, and a button painted as a back link or a tab. GUI thread only.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QWidget>

class LabelLivingCourse : public QLabel {
    Q_OBJECT
public:
    explicit LabelLivingCourse(QWidget *parent = nullptr);
    void SetCourseType(int type) { m_courseType = type; }   // 1 live, 2 recorded, 3 offline
    void SetPaintMode(int mode) { m_paintMode = mode; }     // 0 none, 1 corner tag, 2 progress bar
    void SetProgress(float progress) { m_progress = progress; }

    // The progress bar's filled width and horizontal roundness; nothing to draw at width 0.
    struct Bar {
        int width = 0;
        int roundness = 0;
    };
    static Bar ProgressBar(int labelWidth, float progress);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_courseType = 1;
    int m_paintMode = 0;
    float m_progress = 0.0f;
};

class WidgetContainerLivingCourse : public QWidget {
    Q_OBJECT
public:
    explicit WidgetContainerLivingCourse(QWidget *parent = nullptr);
    void SetStyle(int style) { m_style = style; }
    void SetLineStart(int x) { m_lineStart = x; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_style = 0;
    int m_lineStart = 2;
};

class LineEditLivingCourse : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEditLivingCourse(QWidget *parent = nullptr);

    // Where the magnifier is painted: left of the field's own clear button, clear of the text.
    QRect MagnifierRect() const;

signals:
    void key_enter_pressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

class ComboBoxLivingCourse : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBoxLivingCourse(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class PushButtonLivingCourse : public QPushButton {
    Q_OBJECT
public:
    explicit PushButtonLivingCourse(QWidget *parent = nullptr);
    void SetStyle(int style) { m_style = style; }
    void SetId(int id) { m_id = id; }
    int GetId() const { return m_id; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_id = 0;
    int m_style = -1;   // never set: a plain push button
};
