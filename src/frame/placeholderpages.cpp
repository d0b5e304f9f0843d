#include "frame/placeholderpages.h"

#include "frame/tqbasicframe.h"

#include <QLabel>
#include <QVBoxLayout>

static QLabel *notice(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: #999; font-size: 16px;");
    return label;
}

UnavailableCourseListPage::UnavailableCourseListPage(QWidget *parent) : CourseListPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(notice(tr("The course list is not available in this version."), this));
}

UnavailableLecturePage::UnavailableLecturePage(QWidget *parent) : LecturePage(parent), m_preview(new QWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(notice(tr("The classroom is not available in this version."), this));
    // The stretch of 1 gives the preview the spare height, below the notice.
    layout->addWidget(m_preview, 1);
}

void UnavailableLecturePage::SetTitle(QString title)
{
    // Without a frame there is no title bar to set, and the title is dropped.
    if (TQBasicFrame *frame = TQBasicFrame::Instance())
        frame->SetTitle(title);
}

bool UnavailableLecturePage::ConfirmEndClass(bool *ok)
{
    // IsInClass() is false here, so the caller may leave without a question.
    if (ok)
        *ok = true;
    return true;
}
