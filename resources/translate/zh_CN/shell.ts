<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>Tips</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>tq100 client is running</source>
        <translation>tq100老师客户端已经运行！</translation>
    </message>
</context>
<context>
    <name>ConfigFile</name>
    <message>
        <source>Cannot read the configuration file &quot;%1&quot;.
Move it away or delete it, then start the client again.</source>
        <translation>无法读取配置文件“%1”。
请将它移走或删除，然后重新启动客户端。</translation>
    </message>
</context>
<context>
    <name>TQDialog</name>
    <message>
        <source>Ensure</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
</TS>
