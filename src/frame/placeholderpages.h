#pragma once
// Pages the frame shows when the program has not installed the real course list or lecture window:
// a centred notice, no class, nothing to end.

#include "frame/pages.h"

class UnavailableCourseListPage : public CourseListPage {
    Q_OBJECT
public:
    explicit UnavailableCourseListPage(QWidget *parent = nullptr);
    void UpdataCourseOfTeacherInfo() override {}
};

class UnavailableLecturePage : public LecturePage {
    Q_OBJECT
public:
    explicit UnavailableLecturePage(QWidget *parent = nullptr);
    QWidget *GetPreview() override { return m_preview; }
    void SetTitle(QString title) override;
    bool IsInClass() override { return false; }
    bool ConfirmEndClass(bool *ok = nullptr) override;
    void PrepareExit() override {}
    void CloseDefaultCamera() override {}
    void HideQuizPanels() override {}
    void InitClassSession() override {}
    void UpdateRecessLocation() override {}

public Q_SLOTS:
    void copyPlayLinkd() override {}
    void AsynInitDevice() override {}

private:
    QWidget *m_preview;
};
