<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>TQLectureView</name>
    <message>
        <source>Not insert the microphone!</source>
        <translation>未插入麦克风！</translation>
    </message>
    <message>
        <source>Not insert the headset</source>
        <translation>未插入耳机</translation>
    </message>
    <message>
        <source>available</source>
        <translation>可用</translation>
    </message>
    <message>
        <source>unavailable</source>
        <translation>不可用</translation>
    </message>
    <message>
        <source>available!</source>
        <translation>可用</translation>
    </message>
    <message>
        <source>unavailable!</source>
        <translation>不可用</translation>
    </message>
</context>
</TS>
