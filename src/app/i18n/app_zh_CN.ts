<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>SearchWidget</name>
    <message>
        <source>请输入关键字/分享码</source>
        <translation>请输入关键字/分享码</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>搜索</translation>
    </message>
</context>
</TS>
