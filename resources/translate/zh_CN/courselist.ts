<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>TQCourseList</name>
    <message>
        <source>Form</source>
        <translation>表单</translation>
    </message>
    <message>
        <source>      LivingCourse</source>
        <translation>      直播课表</translation>
    </message>
    <message>
        <source>      MyCourse </source>
        <translation>      我的课程</translation>
    </message>
    <message>
        <source>      Homework</source>
        <translation>      作业批改</translation>
    </message>
    <message>
        <source>      Students   </source>
        <translation>      我的学生</translation>
    </message>
    <message>
        <source>      Message   </source>
        <translation>      我的消息</translation>
    </message>
    <message>
        <source>      Settings    </source>
        <translation>      设置助手</translation>
    </message>
    <message>
        <source>Switch account</source>
        <translation>切换账号</translation>
    </message>
    <message>
        <source>Coming soon</source>
        <translation>正在建设....</translation>
    </message>
    <message>
        <source>coming soon</source>
        <translation>正在建设....</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>助手设置</translation>
    </message>
    <message>
        <source>Login type</source>
        <translation>登录方式</translation>
    </message>
    <message>
        <source>Auto login</source>
        <translation>自动登录</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言设置</translation>
    </message>
    <message>
        <source>DetectAssiatant</source>
        <translation>检测助手</translation>
    </message>
    <message>
        <source>Submit log</source>
        <translation>提交运行日志</translation>
    </message>
    <message>
        <source>Sumbit</source>
        <translation>提交</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英语</translation>
    </message>
    <message>
        <source>Voren Assistant for teachers of live online lessons</source>
        <translation>Voren 教师助手 · 在线直播课堂</translation>
    </message>
    <message>
        <source>The course page cannot be shown.</source>
        <translation>无法显示课程页面。</translation>
    </message>
    <message>
        <source>The release notes are not available.</source>
        <translation>无法获取版本说明。</translation>
    </message>
    <message>
        <source>The release notes are not available (HTTP status %1).</source>
        <translation>无法获取版本说明（HTTP 状态 %1）。</translation>
    </message>
</context>
<context>
    <name>TeacherSectionAndSection</name>
    <message>
        <source>Form</source>
        <translation>表单</translation>
    </message>
    <message>
        <source>BackCourseList</source>
        <translation>返回课程列表</translation>
    </message>
    <message>
        <source>Sectionlist</source>
        <translation>章节列表</translation>
    </message>
    <message>
        <source>StudentList</source>
        <translation>学生列表</translation>
    </message>
    <message>
        <source>&amp;nbsp;&amp;nbsp;SectionNum:</source>
        <translation>&amp;nbsp;&amp;nbsp;总章数：</translation>
    </message>
    <message>
        <source>&amp;nbsp;&amp;nbsp;schedule</source>
        <translation>&amp;nbsp;&amp;nbsp;进度：</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>进入课堂</translation>
    </message>
    <message>
        <source>notime</source>
        <translation>无开课时间</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>姓名</translation>
    </message>
    <message>
        <source>Sex</source>
        <translation>性别</translation>
    </message>
    <message>
        <source>phone</source>
        <translation>手机号</translation>
    </message>
    <message>
        <source>Religon</source>
        <translation>地区</translation>
    </message>
    <message>
        <source>Signup</source>
        <translation>报名时间</translation>
    </message>
    <message>
        <source>no setted</source>
        <translation>未设置</translation>
    </message>
</context>
<context>
    <name>LivingCourseTableWidgetItem</name>
    <message>
        <source>Continue</source>
        <translation>继续上课</translation>
    </message>
</context>
<context>
    <name>LivingCourseAndTeacherSectionPages</name>
    <message>
        <source>Form</source>
        <translation>表单</translation>
    </message>
</context>
</TS>
