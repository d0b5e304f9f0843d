<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>TQLectureView</name>
    <message>
        <source>Form</source>
        <translation>表单</translation>
    </message>
    <message>
        <source>00 : 00 : 00</source>
        <translation>00 ：00 ：00</translation>
    </message>
    <message>
        <source>recess</source>
        <translation>休息</translation>
    </message>
    <message>
        <source>continue</source>
        <translation>继续上课</translation>
    </message>
    <message>
        <source>start class</source>
        <translation>开始上课</translation>
    </message>
    <message>
        <source>Basic.Main.PreviewDisabled</source>
        <translation>预演关闭</translation>
    </message>
    <message>
        <source>Doodle board</source>
        <translation>画板</translation>
    </message>
    <message>
        <source>Survey</source>
        <translation>询问</translation>
    </message>
    <message>
        <source>Class test</source>
        <translation>课堂测试</translation>
    </message>
    <message>
        <source>lost frames：0(0.00%)</source>
        <translation>丢帧：0(0.00%)</translation>
    </message>
    <message>
        <source>CPU:0%</source>
        <translation>CPU:0%</translation>
    </message>
    <message>
        <source>0KB/S</source>
        <translation>0KB/S</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>检测助手</translation>
    </message>
    <message>
        <source>Switch mode</source>
        <translation>点击切换</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>录制视频</translation>
    </message>
    <message>
        <source>Refresh students speaking</source>
        <translation>刷新学生发言</translation>
    </message>
    <message>
        <source>Class is requesting....</source>
        <translation>上课请求中....</translation>
    </message>
    <message>
        <source>class over</source>
        <translation>下课</translation>
    </message>
    <message>
        <source>Finishing class is requesting</source>
        <translation>下课请求中....</translation>
    </message>
    <message>
        <source>visiting ending_class interface failed</source>
        <translation>下课接口访问失败</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Visit class interface failed </source>
        <translation>上课接口访问失败 </translation>
    </message>
    <message>
        <source>getting voice_chat interface failed! voice chat is unavailable</source>
        <translation>语音聊天接口获取失败！不能语音聊天</translation>
    </message>
    <message>
        <source>The class could not go live. Check the network and the stream settings, then start the class again.</source>
        <translation>无法开始直播，请检查网络和推流设置后重新上课。</translation>
    </message>
    <message>
        <source>The class did not go live in time. Check the network, then start the class again.</source>
        <translation>直播启动超时，请检查网络后重新上课。</translation>
    </message>
    <message>
        <source>The class stream stopped (code %1). Check the network and start the class again.</source>
        <translation>直播已停止（错误码：%1），请检查网络后重新上课。</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>停止录制</translation>
    </message>
    <message>
        <source>Video recording</source>
        <translation>录制视频</translation>
    </message>
    <message>
        <source>selecting saving_path failed</source>
        <translation>选择视频保存路径</translation>
    </message>
    <message>
        <source>copying starting_class link interface failed</source>
        <translation>复制上课链接接口访问失败</translation>
    </message>
    <message>
        <source>Classs Over</source>
        <translation>下课</translation>
    </message>
    <message>
        <source>Are you sure?</source>
        <translation>确定要下课吗？</translation>
    </message>
    <message>
        <source>Chatting link disconnected</source>
        <translation>聊天连接已断开</translation>
    </message>
    <message>
        <source>Chatting link connected</source>
        <translation>聊天连接已恢复</translation>
    </message>
    <message>
        <source>Audio server lost: the microphone is silent</source>
        <translation>音频服务已断开：麦克风无声</translation>
    </message>
    <message>
        <source>Audio server back</source>
        <translation>音频服务已恢复</translation>
    </message>
    <message>
        <source>Window mode</source>
        <translation>窗口模式</translation>
    </message>
    <message>
        <source>Camera mode</source>
        <translation>摄像头模式</translation>
    </message>
    <message>
        <source>Share document</source>
        <translation>文档演示模式</translation>
    </message>
    <message>
        <source>Share screen</source>
        <translation>屏幕分享模式</translation>
    </message>
    <message>
        <source>System tray</source>
        <translation>屏幕截取模式</translation>
    </message>
    <message>
        <source>Disabled in document mode.</source>
        <translation>文档模式下不可打开画板</translation>
    </message>
</context>
<context>
    <name>WidgetRecess</name>
    <message>
        <source>Class break</source>
        <translation>课间休息</translation>
    </message>
</context>
<context>
    <name>WidgetRecessTime</name>
    <message>
        <source>Class break countdown</source>
        <translation>课间休息倒计时</translation>
    </message>
</context>
</TS>
