<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>FloatingPointEditor</name>
    <message>
        <source>当前参数</source>
        <translation>当前参数</translation>
    </message>
    <message>
        <source>增益</source>
        <translation>增益</translation>
    </message>
    <message>
        <source>频点</source>
        <translation>频点</translation>
    </message>
    <message>
        <source>Q 值</source>
        <translation>Q 值</translation>
    </message>
</context>
<context>
    <name>EQCurveEditor</name>
    <message>
        <source>重置</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>删除</translation>
    </message>
</context>
<context>
    <name>EQSoundEffectTestWidget</name>
    <message>
        <source>音效测试</source>
        <translation>音效测试</translation>
    </message>
</context>
</TS>
