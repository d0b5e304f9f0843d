#pragma once
// Makes the lecture window as the program's parts are put together: the frame knows it only as
// its lecture page. GUI thread only.

#include <memory>

class ClassSession;
class LecturePage;
class OBSBasic;
struct LessonContext;

// engine: not owned; it must outlive the window. lesson: the services the window hands on to
// what it carries. session: the window's class, with the server, stream and students the
// program chose for it.
LecturePage *CreateLectureWindow(OBSBasic *engine, const LessonContext &lesson, std::unique_ptr<ClassSession> session);
