<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>TQBasicFrame</name>
    <message>
        <source>%1 Class %2  Current section: %3</source>
        <translation>%1 %2班 第%3章</translation>
    </message>
    <message>
        <source> VorenAssistant(TeacherClient) V</source>
        <translation> Voren助手（教师端） V</translation>
    </message>
    <message>
        <source>Warm Tips</source>
        <translation>温馨提示</translation>
    </message>
    <message>
        <source>Now Exit ?</source>
        <translation>确定要退出客户端吗？</translation>
    </message>
    <message>
        <source>Restart Effect</source>
        <translation>重启生效</translation>
    </message>
    <message>
        <source>Now Restart ?</source>
        <translation>现在重启客户端吗？</translation>
    </message>
</context>
<context>
    <name>TQDialog</name>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>The title is not available</source>
        <translation>无法获取课程标题</translation>
    </message>
</context>
<context>
    <name>UnavailableCourseListPage</name>
    <message>
        <source>The course list is not available in this version.</source>
        <translation>此版本暂不提供课程列表。</translation>
    </message>
</context>
<context>
    <name>UnavailableLecturePage</name>
    <message>
        <source>The classroom is not available in this version.</source>
        <translation>此版本暂不提供课堂。</translation>
    </message>
</context>
</TS>
