<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>SettingsDialog</name>
    <message>
        <source>ClassSetting</source>
        <translation>上课设置</translation>
    </message>
</context>
<context>
    <name>NoiseGateSettingPage</name>
    <message>
        <source>Voice Volume:</source>
        <translation>音量：</translation>
    </message>
    <message>
        <source>Attack Time:</source>
        <translation>启动时间：</translation>
    </message>
    <message>
        <source>Hold Time:</source>
        <translation>保持时间：</translation>
    </message>
    <message>
        <source>Release Time：</source>
        <translation>释放时间：</translation>
    </message>
    <message>
        <source>Input Threshold:</source>
        <translation>开启阈值：</translation>
    </message>
    <message>
        <source>Output Threshold:</source>
        <translation>关闭阈值：</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>监听</translation>
    </message>
    <message>
        <source>Open/Close</source>
        <translation>开启/关闭</translation>
    </message>
</context>
<context>
    <name>EncodingSettingPage</name>
    <message>
        <source>Variable Rate</source>
        <translation>可变码率</translation>
    </message>
    <message>
        <source>Video bitrate</source>
        <translation>视频码率</translation>
    </message>
    <message>
        <source>Audio bitrate</source>
        <translation>音频码率</translation>
    </message>
    <message>
        <source>Restore settings </source>
        <translation>恢复默认设置</translation>
    </message>
    <message>
        <source>The frame rate could not be changed. Try again when no class or recording is running.</source>
        <translation>帧率未能更改。请在未上课、未录制时重试。</translation>
    </message>
</context>
</TS>
