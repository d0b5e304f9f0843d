<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ModeSelectDialog</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Select Mode</source>
        <translation>选择模式</translation>
    </message>
    <message>
        <source>




Camera</source>
        <translation>




摄像头</translation>
    </message>
    <message>
        <source>For using video camera and other cameras</source>
        <translation>使用摄像头等视频设备授课</translation>
    </message>
    <message>
        <source>




Share screen</source>
        <translation>




共享屏幕</translation>
    </message>
    <message>
        <source>For using two screens,support switching screens</source>
        <translation>适用于双屏，支持切换屏幕</translation>
    </message>
    <message>
        <source>




Share window</source>
        <translation>




共享窗口</translation>
    </message>
    <message>
        <source>For showing programs and support switching between several programs</source>
        <translation>展示程序，支持在多个程序之间切换</translation>
    </message>
    <message>
        <source>




Share document</source>
        <translation>




共享文档</translation>
    </message>
    <message>
        <source>For showing document and support painting brush,especially fit teaching online</source>
        <translation>展示文档并支持画笔，特别适合在线授课</translation>
    </message>
</context>
<context>
    <name>MonitorSharingMode</name>
    <message>
        <source>Choose screen</source>
        <translation>选择屏幕</translation>
    </message>
</context>
<context>
    <name>WindowMode</name>
    <message>
        <source>Selection Window</source>
        <translation>选择窗口</translation>
    </message>
</context>
<context>
    <name>TQCustomPropertyDlg</name>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>选择屏幕</source>
        <translation>选择屏幕</translation>
    </message>
</context>
<context>
    <name>TQWindowCapPropertyDlg</name>
    <message>
        <source>Window</source>
        <translation>窗口</translation>
    </message>
</context>
<context>
    <name>MonitorPropertyPan</name>
    <message>
        <source>Form</source>
        <translation>表单</translation>
    </message>
    <message>
        <source>Select Screen</source>
        <translation>选择屏幕</translation>
    </message>
</context>
<context>
    <name>choiceCapWindowWidget</name>
    <message>
        <source>Form</source>
        <translation>表单</translation>
    </message>
    <message>
        <source>请选择窗口 ：   </source>
        <translation>请选择窗口 ：   </translation>
    </message>
</context>
<context>
    <name>TQBasicProperties</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
</context>
</TS>
