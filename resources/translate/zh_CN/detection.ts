<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>DialogDetectionAssistant</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>&lt; Back to the check</source>
        <translation>&lt; 返回重新检测</translation>
    </message>
    <message>
        <source>&lt; Back to the start</source>
        <translation>&lt; 返回首页检测</translation>
    </message>
    <message>
        <source>detection Complete</source>
        <translation>检测完成</translation>
    </message>
    <message>
        <source>netspeed</source>
        <translation>网速：</translation>
    </message>
    <message>
        <source>device</source>
        <translation>设备：</translation>
    </message>
    <message>
        <source>system</source>
        <translation>系统：</translation>
    </message>
    <message>
        <source>ReDetect</source>
        <translation>重新检测</translation>
    </message>
    <message>
        <source>There is some questions ? Send report</source>
        <translation>检测有问题？发送报告</translation>
    </message>
</context>
<context>
    <name>DialogDetectionAssistantFromTQDialog</name>
    <message>
        <source>DeviceDetection</source>
        <translation>设备检测</translation>
    </message>
</context>
<context>
    <name>WidgetEveryDetection</name>
    <message>
        <source>Form</source>
        <translation>表单</translation>
    </message>
    <message>
        <source>EveryDetection</source>
        <translation>一键全面检测</translation>
    </message>
    <message>
        <source>helping teacher to find some question</source>
        <translation>快速检测当前设备是否满足上课需要</translation>
    </message>
</context>
<context>
    <name>DetectionReport</name>
    <message>
        <source>Form</source>
        <translation>表单</translation>
    </message>
    <message>
        <source>ReDetection</source>
        <translation>重新检测</translation>
    </message>
    <message>
        <source>Send report</source>
        <translation>检测有问题？发送报告</translation>
    </message>
    <message>
        <source>net detection complete</source>
        <translation>网络检测完成</translation>
    </message>
    <message>
        <source>system detection complete</source>
        <translation>系统检测完成</translation>
    </message>
</context>
<context>
    <name>WidgetSystemDetection</name>
    <message>
        <source>SystemDetect</source>
        <translation>系统检测</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回首页检测</translation>
    </message>
    <message>
        <source>detection the computer hardware information,helping you solve some question.</source>
        <translation>检测本机的硬件配置情况，帮助您解决因硬件问题影响上课。</translation>
    </message>
    <message>
        <source>Detection</source>
        <translation>系统检测中</translation>
    </message>
    <message>
        <source>Detection.</source>
        <translation>系统检测中.</translation>
    </message>
    <message>
        <source>Detection..</source>
        <translation>系统检测中..</translation>
    </message>
    <message>
        <source>Detection...</source>
        <translation>系统检测中...</translation>
    </message>
    <message>
        <source>Memory:</source>
        <translation>&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;内存：&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;</translation>
    </message>
    <message>
        <source>VGA:</source>
        <translation>&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;显卡：&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;</translation>
    </message>
    <message>
        <source>Office:</source>
        <translation>&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;Office：&amp;nbsp;&amp;nbsp;</translation>
    </message>
    <message>
        <source>Memory:</source>
        <comment>report page</comment>
        <translation>内存：&amp;nbsp;&amp;nbsp;</translation>
    </message>
    <message>
        <source>VGA:</source>
        <comment>vga_report</comment>
        <translation>显卡：&amp;nbsp;&amp;nbsp;</translation>
    </message>
    <message>
        <source>Office:</source>
        <comment>report page</comment>
        <translation>Office：&amp;nbsp;&amp;nbsp;</translation>
    </message>
    <message>
        <source> installed</source>
        <translation> 已安装</translation>
    </message>
    <message>
        <source> no installed</source>
        <translation> 没有安装</translation>
    </message>
    <message>
        <source>&amp;nbsp;&amp;nbsp;</source>
        <translation>&amp;nbsp;&amp;nbsp;</translation>
    </message>
    <message>
        <source>&amp;nbsp;&amp;nbsp;&amp;nbsp;</source>
        <translation>&amp;nbsp;&amp;nbsp;&amp;nbsp;</translation>
    </message>
</context>
<context>
    <name>WidgetNetDetection</name>
    <message>
        <source>NetDetect</source>
        <translation>网络检测</translation>
    </message>
    <message>
        <source>NetDetection is processing...</source>
        <translation>网速检测中...</translation>
    </message>
    <message>
        <source>                     The net speed is at least 4Mb,by which it can use to support the normal teaching</source>
        <translation>                                      网络速度最低在4Mb以上，可以支持正常的教学。</translation>
    </message>
    <message>
        <source>uploadSpeed:</source>
        <translation>上传速度：</translation>
    </message>
    <message>
        <source>downloadSpeed:</source>
        <translation>下载速度：</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>Mb&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>Kb&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;</translation>
    </message>
    <message>
        <source>the net speed is normal</source>
        <translation>&amp;nbsp;网速正常</translation>
    </message>
    <message>
        <source>the netspeed is very low,suggesting your net speed beyond 1MB</source>
        <translation>&amp;nbsp;网速非常慢，无法支持正常的视频播放，建议在1Mb以上</translation>
    </message>
    <message>
        <source>the netspeed is very low,suggesting your net speed beyond 2MB</source>
        <translation>&amp;nbsp;网路非常慢，无法支持正常直播，建议在2Mb以上&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;</translation>
    </message>
    <message>
        <source>the net speed check failed, please check the network</source>
        <translation>&amp;nbsp;网速检测失败，请检查网络连接</translation>
    </message>
</context>
<context>
    <name>WidgetMicDetection</name>
    <message>
        <source>Please read those words:weather is good.</source>
        <translation>请你大声朗诵：风和日丽，小草顽强生长</translation>
    </message>
    <message>
        <source>There is not existing mic</source>
        <translation>未检测到麦克风</translation>
    </message>
    <message>
        <source>auto adjust mic</source>
        <translation>自动调节麦克风音量</translation>
    </message>
    <message>
        <source>Available</source>
        <translation>可以听见</translation>
    </message>
    <message>
        <source>No</source>
        <translation>听不见</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>mic is normal</source>
        <translation>麦克风正常</translation>
    </message>
    <message>
        <source>mic is not normal</source>
        <translation>麦克风不正常  </translation>
    </message>
    <message>
        <source>MicDetect</source>
        <translation>麦克风检测</translation>
    </message>
    <message>
        <source>Mic:</source>
        <translation>麦克风：&amp;nbsp;</translation>
    </message>
    <message>
        <source>normal</source>
        <translation>&amp;nbsp;&amp;nbsp;正常</translation>
    </message>
    <message>
        <source>not detect the device</source>
        <translation>&amp;nbsp;&amp;nbsp;未检测到设备</translation>
    </message>
</context>
<context>
    <name>WidgetSpeakerDetection</name>
    <message>
        <source>click detection</source>
        <translation>点击测试声音</translation>
    </message>
    <message>
        <source>Detecting...</source>
        <translation>检测中...</translation>
    </message>
    <message>
        <source>clicked detect</source>
        <translation>点击测试声音</translation>
    </message>
    <message>
        <source>     tip:if you don't hear the voice,please checkout the device </source>
        <translation>    提示：如果没听见，请检查电脑系统是否设置了静音</translation>
    </message>
    <message>
        <source>NoiseY</source>
        <translation>可以听见</translation>
    </message>
    <message>
        <source>NoiseN</source>
        <translation>没有听见</translation>
    </message>
    <message>
        <source>SpeakerDetect</source>
        <translation>扬声器检测</translation>
    </message>
    <message>
        <source>Speaker:</source>
        <translation>扬声器：&amp;nbsp;</translation>
    </message>
    <message>
        <source>normal</source>
        <translation>&amp;nbsp;&amp;nbsp;正常</translation>
    </message>
    <message>
        <source>not detect the device</source>
        <translation>&amp;nbsp;&amp;nbsp;未检测到设备</translation>
    </message>
</context>
<context>
    <name>WidgetCameraDetection</name>
    <message>
        <source>Back</source>
        <translation>返回首页检测</translation>
    </message>
    <message>
        <source>IsVisible?</source>
        <translation>你是否可以看见下面的画面</translation>
    </message>
    <message>
        <source>PictureAdjust</source>
        <translation>画质调节</translation>
    </message>
    <message>
        <source>Visible</source>
        <translation>可以看见</translation>
    </message>
    <message>
        <source>Notvisible</source>
        <translation>看不见</translation>
    </message>
    <message>
        <source>Available</source>
        <translation>画面正常</translation>
    </message>
    <message>
        <source>unAvailable</source>
        <translation>画面不正常</translation>
    </message>
    <message>
        <source>CameraDetect</source>
        <translation>摄像头检测</translation>
    </message>
    <message>
        <source>Camera:</source>
        <translation>摄像头：&amp;nbsp;</translation>
    </message>
    <message>
        <source>normal</source>
        <translation>&amp;nbsp;&amp;nbsp;正常</translation>
    </message>
    <message>
        <source>not detect the device</source>
        <translation>&amp;nbsp;&amp;nbsp;未检测到设备</translation>
    </message>
</context>
<context>
    <name>DialogPictureQuality</name>
    <message>
        <source>back to home page</source>
        <translation>返回首页检测</translation>
    </message>
    <message>
        <source>Adjust the Camera effect</source>
        <translation>调节你的摄像头效果</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="right"&gt;Bright &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="right"&gt;亮 度&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="right"&gt; Contrast   &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="right"&gt; 对比度&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="right"&gt;Saturation&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="right"&gt;饱和度&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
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
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
</context>
<context>
    <name>DialogPictureQualityFromTQDialog</name>
    <message>
        <source>DeviceDetection</source>
        <translation>设备检测</translation>
    </message>
</context>
</TS>
