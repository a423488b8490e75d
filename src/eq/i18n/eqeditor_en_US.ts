<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>FloatingPointEditor</name>
    <message>
        <source>当前参数</source>
        <translation>Current Parameters</translation>
    </message>
    <message>
        <source>增益</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>频点</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Q 值</source>
        <translation>Q Value</translation>
    </message>
</context>
<context>
    <name>EQCurveEditor</name>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>EQSoundEffectTestWidget</name>
    <message>
        <source>音效测试</source>
        <translation>Sound effect test</translation>
    </message>
</context>
</TS>
