#pragma once
// The lesson's services as the lecture window and what it carries (its modes, chat, quiz and tray
// tools) use them: the class API, the roster store with its tree model, the scene manager, the
// camera manager and the chat's emotion table. The program puts them together when it makes the
// window (the process's own objects) and the window hands them on; none of them is owned here.
// GUI thread only.

class CameraManage;
class EmotionHelper;
class SceneManage;
class SqlTreeModel;
class SqlUtil;
class TQHttpFnc;

struct LessonContext {
    TQHttpFnc *api = nullptr;          // the server's calls and the channel's outgoing messages
    SqlUtil *roster = nullptr;         // the students of the lesson and what the channel says of them
    SqlTreeModel *students = nullptr;  // the roster's tree: the student list and the teacher's actions on students
    SceneManage *scenes = nullptr;     // the named scenes and the current one
    CameraManage *cameras = nullptr;   // the cameras and the default camera
    EmotionHelper *emotions = nullptr; // the chat's emotion tags and their pictures
};
