<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>StudentInfoList</name>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Mic </source>
        <translation>测麦</translation>
    </message>
    <message>
        <source>Attendance</source>
        <translation>答到</translation>
    </message>
    <message>
        <source>Thumb up</source>
        <translation>点赞</translation>
    </message>
</context>
<context>
    <name>StudentItemDelegate</name>
    <message>
        <source>Tourist</source>
        <translation>游客</translation>
    </message>
    <message>
        <source>Allowed to speak, speaking was allowed after button clicked.</source>
        <translation>申请发言，点击后允许其发言。</translation>
    </message>
</context>
<context>
    <name>PopMenu</name>
    <message>
        <source>Speak</source>
        <translation>发言</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止发言</translation>
    </message>
    <message>
        <source>Stop</source>
        <comment>allow chatting</comment>
        <translation>解除禁言</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>禁言</translation>
    </message>
    <message>
        <source>Like</source>
        <translation>点赞</translation>
    </message>
    <message>
        <source>call the roll</source>
        <translation>点名</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Please start class before this operation !</source>
        <translation>请先上课，再进行此操作！</translation>
    </message>
</context>
</TS>
