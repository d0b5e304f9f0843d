<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>TQChatRoom</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>emotion</source>
        <translation>表情</translation>
    </message>
    <message>
        <source>collective silence</source>
        <translation>全体禁言</translation>
    </message>
    <message>
        <source>visiable only by teacher</source>
        <translation>仅老师可见</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Unknown message type</source>
        <translation>未知消息类型</translation>
    </message>
    <message>
        <source>Not sent: the chat link is down. Please try again.</source>
        <translation>消息未发送：聊天连接已断开，请稍后重试。</translation>
    </message>
</context>
<context>
    <name>WidgetRecess</name>
    <message>
        <source>Recess</source>
        <translation>休息</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>分钟</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
</TS>
