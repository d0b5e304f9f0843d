<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>TQLogin</name>
    <message>
        <source>Dialog</source>
        <translation>教师端</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>请输入密码</translation>
    </message>
    <message>
        <source>Remember</source>
        <translation>记住密码</translation>
    </message>
    <message>
        <source>Auto login</source>
        <translation>自动登录</translation>
    </message>
    <message>
        <source>Forgot</source>
        <translation>忘记密码</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Voren Assistant</source>
        <translation>Voren助手</translation>
    </message>
    <message>
        <source>Teacher</source>
        <translation>教师端</translation>
    </message>
    <message>
        <source>Telephone</source>
        <translation>电话号码</translation>
    </message>
    <message>
        <source>Please complete username and password</source>
        <translation>请将用户名和密码输入完整</translation>
    </message>
    <message>
        <source>Verfication code error</source>
        <translation>验证码错误</translation>
    </message>
    <message>
        <source>No password store is available on this computer</source>
        <translation>本机没有可用的密码保管库</translation>
    </message>
    <message>
        <source>Passwords cannot be remembered on this computer</source>
        <translation>本机无法记住密码</translation>
    </message>
</context>
<context>
    <name>TQLoginFnc</name>
    <message>
        <source>Please use teacheraccount to Login</source>
        <translation>请使用教师账户登录</translation>
    </message>
    <message>
        <source>Signed in, but the sign-in data could not be saved. Check that the configuration folder is writable and has free space, then sign in again.</source>
        <translation>已登录，但登录信息无法保存。请检查配置文件夹是否可写、是否有剩余空间，然后重新登录。</translation>
    </message>
</context>
<context>
    <name>SubmitLogDialog</name>
    <message>
        <source>            Phone</source>
        <translation>联系方式</translation>
    </message>
    <message>
        <source>      Description</source>
        <translation>简述</translation>
    </message>
    <message>
        <source>Verification code:</source>
        <translation>验证码</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>提交日志</translation>
    </message>
    <message>
        <source>Submit log</source>
        <translation>提交运行日志</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>VerifiedCodeError</source>
        <translation>验证码错误</translation>
    </message>
    <message>
        <source>Problem reports cannot be sent from this version of the client. Please describe the problem to your support contact directly.</source>
        <translation>此版本的客户端无法发送问题报告，请直接向客服人员描述问题。</translation>
    </message>
</context>
</TS>
