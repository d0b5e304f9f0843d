<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>UpgradePromptDialog</name>
    <message>
        <source>Version description</source>
        <translation>版本信息</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>当前版本</translation>
    </message>
    <message>
        <source>Minimum Version Require</source>
        <translation>最低版本要求</translation>
    </message>
    <message>
        <source>Latest version</source>
        <translation>最新版本</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>下载链接</translation>
    </message>
    <message>
        <source>Igonre</source>
        <translation>忽略升级</translation>
    </message>
    <message>
        <source>UpdatePrompt</source>
        <translation>升级提示</translation>
    </message>
    <message>
        <source>Download</source>
        <comment>link</comment>
        <translation>下载地址</translation>
    </message>
</context>
<context>
    <name>DownloadDialog</name>
    <message>
        <source>The file list of the update names a file outside the installation: %1</source>
        <translation>升级文件列表中的文件名无效：%1</translation>
    </message>
    <message>
        <source>The file list of the update gives no size and SHA-1 for %1, so it cannot be checked.</source>
        <translation>升级文件列表缺少 %1 的大小和校验值，无法校验。</translation>
    </message>
</context>
<context>
    <name>UpgradeDialog</name>
    <message>
        <source>The upgrade could not be installed. The previous version was restored and starts again; please try the upgrade later.</source>
        <translation>升级安装失败，已恢复原来的版本并重新启动，请稍后再试。</translation>
    </message>
</context>
<context>
    <name>FinishDialog</name>
    <message>
        <source>The release notes are not available (HTTP status %1).</source>
        <translation>暂时无法获取版本说明（HTTP 状态 %1）。</translation>
    </message>
</context>
</TS>
