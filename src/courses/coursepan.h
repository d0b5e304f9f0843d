#pragma once
// One course of the native course list as a tile: its picture with the course-type tag, its name,
// up to three class lines and the institution's tag. A press asks for the course's detail page.
// GUI thread only.

#include "coursedata.h"

#include <QJsonObject>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

class LabelLivingCourse;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Ui {
// The tile's form, built in code.
struct CoursePan {
    QHBoxLayout *horizontalLayout_4;
    QWidget *widget_2;
    QHBoxLayout *horizontalLayout_2;
    LabelLivingCourse *labelPicture;
    QWidget *widget;
    QVBoxLayout *verticalLayout;
    QLabel *labelCourseInfo;
    QHBoxLayout *horizontalLayout;
    QLabel *labelTavquin100;

    void setupUi(QWidget *tile);
    void retranslateUi(QWidget *tile);
};
} // namespace Ui

class CoursePan : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxClassLines = 3;
    static constexpr int MaxTagWidth = 500;   // the institution tag's room on the form
    static const QSize PictureSize;   // 260 x 150
    // In a narrow column (two tiles side by side on a laptop screen) the picture shrinks down to
    // this width, keeping its proportions, to leave the texts beside it their room.
    static constexpr int SmallestPictureWidth = 182;

    explicit CoursePan(QWidget *parent = nullptr);
    ~CoursePan() override;

    void SetCourseData(const QJsonObject &course);
    QJsonObject GetCourseData() const { return m_course; }
    SimpleCourseInfo GetCourse() const { return SimpleCourseInfo(m_course); }
    QPixmap GetPixmap() const { return m_picture; }
    QUrl GetPictureUrl() const { return m_pictureUrl; }
    Ui::CoursePan *GetUi() const { return ui; }

signals:
    void mousedoubleclick(int number);   // on every single press; the number is always 8

public slots:
    void FinishLoadPicture(QUrl &url);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One class's line in its parts: the server's texts may be cut, the fixed texts never are.
    struct ClassLine {
        QString className;
        QString count;      // "  SectionNum:" and the number
        QString progress;   // "  schedule:", without its leading blanks where it starts a line
        QString sectionName;
    };

    // The name and class lines as markup in the label's width: a class line that is too wide
    // breaks before its progress where the tile has the height for it, and the server's texts
    // in it end in "…" where they still do not fit.
    void ShowCourseInfo();
    // The picture's size for the tile's width now: as large as the texts' room beside it leaves.
    void FitPicture();
    // The organisation's tag, cut to the tag's width with the whole name as its tool tip.
    void ShowSubname();

    static constexpr int TagPadding = 24;   // the tag's border and room beside its text
    static constexpr int TextRoom = 240;    // beside the picture, before the picture gives way

    Ui::CoursePan *ui;
    QString m_nameText;            // plain
    QStringList m_classTexts;      // plain, one per class line
    QList<ClassLine> m_classLines;
    QString m_subname;             // plain
    int m_number = 8;
    QUrl m_pictureUrl;
    QJsonObject m_course;
    QPixmap m_picture;
};
