<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QuestionWidget</name>
    <message>
        <source>Form</source>
        <translation>表单</translation>
    </message>
    <message>
        <source>Distribute question</source>
        <translation>发放答题卡</translation>
    </message>
    <message>
        <source>Show answer</source>
        <translation>公布答案</translation>
    </message>
    <message>
        <source>Take off answer card</source>
        <translation>直接收回答题卡</translation>
    </message>
    <message>
        <source>Correct: Wrong: Not answer:</source>
        <translation>答对：答错：未答：</translation>
    </message>
    <message>
        <source>Answer finished</source>
        <translation>学生已经结束答题</translation>
    </message>
    <message>
        <source>Praise for correct answers</source>
        <translation>为答对学生点赞</translation>
    </message>
</context>
<context>
    <name>InteractiveSurvey</name>
    <message>
        <source>InteractiveSurvey</source>
        <translation>互动问答</translation>
    </message>
    <message>
        <source>Quick ask</source>
        <translation>快速询问</translation>
    </message>
    <message>
        <source>            For some simple statistics,it will help teacher know the students' response： </source>
        <translation>            用于发起简单的课堂统计,帮助老师快速了解学生反馈：</translation>
    </message>
    <message>
        <source>Yes,I can/No,I can't</source>
        <translation>可以/不可以</translation>
    </message>
    <message>
        <source>Yes,I need/No,needn't</source>
        <translation>需要/不需要</translation>
    </message>
    <message>
        <source>Yes,Got it/Not getting it</source>
        <translation>明白/不明白</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Online: *  Offline: *</source>
        <translation>在线: *  离线: *</translation>
    </message>
    <message>
        <source>Timer: S</source>
        <translation>倒计时：秒</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>继续询问</translation>
    </message>
    <message>
        <source>True:100     False:60     Noanswer:100</source>
        <translation>对：100      错：60      未答：100</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>结束询问</translation>
    </message>
    <message>
        <source>Online: %1  Offline: %2   </source>
        <translation>在线：%1   离线：%2    </translation>
    </message>
    <message>
        <source>  %1: %2      %3: %4    %5: %6</source>
        <translation>  %1： %2      %3： %4    %5： %6</translation>
    </message>
    <message>
        <source>  Time-consuming:   %1 s</source>
        <translation> 倒计时：  %1 秒</translation>
    </message>
    <message>
        <source>True</source>
        <comment>1</comment>
        <translation>可以</translation>
    </message>
    <message>
        <source>False</source>
        <comment>2</comment>
        <translation>不可以</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>Once Again</comment>
        <translation>需要</translation>
    </message>
    <message>
        <source>No</source>
        <comment>Once Again</comment>
        <translation>不需要</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>Understand</comment>
        <translation>明白</translation>
    </message>
    <message>
        <source>No</source>
        <comment>Understand</comment>
        <translation>不明白</translation>
    </message>
    <message>
        <source>Unanswered</source>
        <translation>未答</translation>
    </message>
</context>
</TS>
