#pragma once
// The lecture window's form: the fixed widget tree that TQLectureView builds on itself once, with
// the object names every part of the window reaches its widgets by. setupUi ends by connecting the
// window's on_<object>_<signal> slots by name. GUI thread only.

class BasicPreview;
class CheckBoxCamera;
class CollpasedStackWidget;
class PushButtonRecess;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabBar;
class QToolBar;
class QVBoxLayout;
class QWidget;
class TQMicControlBtn;
class TQPopupMenuButton;
class TQSplitter;

class Ui_TQLectureView {
public:
    QVBoxLayout *verticalLayout_2;
    QWidget *widget_2x;
    QVBoxLayout *verticalLayout;
    TQSplitter *splitter;
    CollpasedStackWidget *student_stack;
    CollpasedStackWidget *document_stack;
    CollpasedStackWidget *camera_list_stack;
    QWidget *widget_6;
    QVBoxLayout *verticalLayout_4;
    QWidget *widget_lecture_head;
    QVBoxLayout *verticalLayout_head;
    QHBoxLayout *horizontalLayout_12;
    QWidget *widget_2;
    QVBoxLayout *verticalLayout_5;
    QTabBar *mode_tabbar;
    QLabel *label_flower_effect;
    QLabel *label_record_time;
    PushButtonRecess *pushButtonRecess;
    QPushButton *pushButton_start_stop;
    BasicPreview *preview;   // the interactive preview holding the lecture modes
    QLabel *previewDisabledLabel;
    QWidget *widget_video_contrl;
    QHBoxLayout *horizontalLayout_8;
    QToolBar *toolbar_preview_menu;
    QWidget *widget_mode_tools;
    QHBoxLayout *horizontalLayout_4;
    QWidget *widget_doodle_toolbar;
    QPushButton *pushButton_doodleBoard;
    QPushButton *pushButton_InteractiveSurvey;
    QPushButton *pushButton_test;
    CollpasedStackWidget *widget_chat_room_stack;
    QWidget *widget_status;
    QHBoxLayout *horizontalLayout_3;
    QLabel *label_2;
    QLabel *label_network_status;
    QLabel *label_defer;
    QLabel *label_drop_frames;
    QLabel *label_cpu_usage;
    QLabel *label_kbps;
    QPushButton *pushButtonDetection;
    QPushButton *pushButton_select_mode;
    QPushButton *pushButton_record;
    QLabel *label_bln;
    QLabel *label_status;
    QWidget *widget_9;
    QHBoxLayout *horizontalLayout_2;
    QWidget *widget;
    QHBoxLayout *horizontalLayout;
    QPushButton *pushButton_settings;
    QWidget *widget_33;
    QHBoxLayout *horizontalLayout_9;
    // The camera check box (CheckBoxCamera) and the microphone and speaker buttons
    // (TQMicControlBtn) come with the device controls; plain Qt controls hold their places.
    CheckBoxCamera *checkBox_close_camera;
    TQPopupMenuButton *pushButton_camera_select;
    QWidget *horizontalWidget;
    QHBoxLayout *horizontalLayout_11;
    TQMicControlBtn *pushButton_input_voice_ctrl;
    TQPopupMenuButton *pushButton_input_voice_select;
    QWidget *widget_4;
    QHBoxLayout *horizontalLayout_10;
    TQMicControlBtn *pushButton_system_voice_ctrl;
    TQPopupMenuButton *pushButton_system_voice_select;

    void setupUi(QWidget *TQLectureView);
    void retranslateUi(QWidget *TQLectureView);
};
