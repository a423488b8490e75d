<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>VirtualSurroundContent</name>
    <message>
        <source>虚拟 7.1 音效</source>
        <translation>Virtual 7.1</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>环绕范围模式</source>
        <translation>Surround Range Mode</translation>
    </message>
    <message>
        <source>音乐模式</source>
        <translation>Music Mode</translation>
    </message>
    <message>
        <source>游戏模式</source>
        <translation>Game Mode</translation>
    </message>
    <message>
        <source>7.1 模式</source>
        <translation>7.1 Mode</translation>
    </message>
    <message>
        <source>大</source>
        <translation>Large</translation>
    </message>
    <message>
        <source>中</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>小</source>
        <translation>Small</translation>
    </message>
</context>
</TS>
