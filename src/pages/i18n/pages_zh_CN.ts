<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>VirtualSurroundContent</name>
    <message>
        <source>虚拟 7.1 音效</source>
        <translation>虚拟 7.1 音效</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>环绕范围模式</source>
        <translation>环绕范围模式</translation>
    </message>
    <message>
        <source>音乐模式</source>
        <translation>音乐模式</translation>
    </message>
    <message>
        <source>游戏模式</source>
        <translation>游戏模式</translation>
    </message>
    <message>
        <source>7.1 模式</source>
        <translation>7.1 模式</translation>
    </message>
    <message>
        <source>大</source>
        <translation>大</translation>
    </message>
    <message>
        <source>中</source>
        <translation>中</translation>
    </message>
    <message>
        <source>小</source>
        <translation>小</translation>
    </message>
</context>
</TS>
