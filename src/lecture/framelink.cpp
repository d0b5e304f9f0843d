/*
 * Holds the single link in a function-local static; setTitle stays empty until one is installed.
 */
#include "lecture/framelink.h"

namespace {

LectureFrameLink &link()
{
    static LectureFrameLink instance;
    return instance;
}

} // namespace

void SetLectureFrameLink(LectureFrameLink newLink) { link() = std::move(newLink); }
const LectureFrameLink &GetLectureFrameLink() { return link(); }
