<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>InstallReceiptReader</name>
    <message>
        <source>上次更新安装程序已成功启动。</source>
        <translation>Previous installer started successfully.</translation>
    </message>
    <message>
        <source>上次更新未完成（错误码 %1）。请重试更新。</source>
        <translation>The last update was not completed (error code %1). Please try the update again.</translation>
    </message>
    <message>
        <source>
安装包：%1</source>
        <translation>
Installation package: %1</translation>
    </message>
</context>
</TS>
