#pragma once
// The style sheet the noise gate, encoding and monitor pages share. The gate page puts its own
// first rule (white page without border) before it.

#include <QString>

inline QString SettingPageStyle()
{
    return QString::fromUtf8(
        "QWidget{background-color:#ffffff;border:none;font:75 10pt \"微软雅黑\";}"
        "QLabel,QCheckBox{font:75 10pt \"微软雅黑\";}"
        "QSpinBox,QDoubleSpinBox{border:1px solid #dcdcdc;border-radius:2px;padding:1px 18px 1px 3px;font:12px \"微软雅黑\";}"
        "QSpinBox::up-button,QSpinBox::down-button{width:20px;background-color:#f0f0f0;}"
        "QDoubleSpinBox::up-button,QDoubleSpinBox::down-button{width:30px;background-color:#f0f0f0;}"
        "QSpinBox::up-button,QDoubleSpinBox::up-button{border-image:url(:/images/spinup.png);}"
        "QSpinBox::down-button,QDoubleSpinBox::down-button{border-image:url(:/images/spindown.png);}"
        "QSpinBox::up-arrow,QDoubleSpinBox::up-arrow{image:url(:/course_list/images/course_list/top.png);width:10px;height:10px;}"
        "QSpinBox::down-arrow,QDoubleSpinBox::down-arrow{image:url(:/course_list/images/course_list/down.png);width:10px;height:10px;}"
        "QCheckBox{spacing:5px;}"
        "QCheckBox::indicator{width:13px;height:13px;}"
        "QCheckBox::indicator:unchecked{image:url(:/course_list/images/course_list/unchecked.png);}"
        "QCheckBox::indicator:checked{image:url(:/course_list/images/course_list/checked.png);}"
        "QComboBox{border:1px solid #dddddd;font:75 10pt \"微软雅黑\";}"
        // The page's white background reaches the combos' pop-up lists, whose chosen row would be
        // white on white: the lists get colours of their own. A non-editable combo paints its rows
        // as its own (menu) items, so those are named too.
        "QComboBox QAbstractItemView{color:#333333;background-color:#ffffff;selection-color:#ffffff;selection-background-color:#337ab7;}"
        "QComboBox::item{color:#333333;background-color:#ffffff;}"
        "QComboBox::item:selected{color:#ffffff;background-color:#337ab7;}"
        "#pushButton_Restore{border:none;font:75 10pt \"微软雅黑\";}"
        "QSlider::groove:horizontal{height:4px;background:#dcdcdc;border-radius:2px;}"
        "QSlider::sub-page:horizontal{background:#3995de;border-radius:2px;}"
        "QSlider::handle:horizontal{image:url(:/handle/handle/handle.jpg);width:14px;margin:-5px 0;}");
}
