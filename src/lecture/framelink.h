#pragma once
// The lecture window's one reach back up to the main frame: the frame's title bar. The frame
// installs the link when it makes the lecture page. GUI thread only.

#include <QString>

#include <functional>

struct LectureFrameLink {
    std::function<void(const QString &title)> setTitle;   // TQBasicFrame::SetTitle
};

void SetLectureFrameLink(LectureFrameLink link);
const LectureFrameLink &GetLectureFrameLink();
