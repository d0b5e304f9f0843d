// The one place the quiz side reaches the lecture window: its current answer-sheet manager.

#include "sheetmode.h"

#include <lecture/tqlectureview.h>
#include <shell/frame/tqbasicframe.h>

SheetMode *LectureSheetMode()
{
    TQBasicFrame *frame = TQBasicFrame::Instance();
    TQLectureView *view = frame ? frame->GetLectureView() : nullptr;
    return view ? view->GetSheetMode() : nullptr;
}
