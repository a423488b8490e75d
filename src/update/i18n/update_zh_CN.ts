<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>InstallReceiptReader</name>
    <message>
        <source>上次更新安装程序已成功启动。</source>
        <translation>上次更新安装程序已成功启动。</translation>
    </message>
    <message>
        <source>上次更新未完成（错误码 %1）。请重试更新。</source>
        <translation>上次更新未完成（错误码 %1）。请重试更新。</translation>
    </message>
    <message>
        <source>
安装包：%1</source>
        <translation>
安装包：%1</translation>
    </message>
</context>
</TS>
