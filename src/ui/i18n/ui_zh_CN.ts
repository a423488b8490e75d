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
<context>
    <name>UpdateDownloadProgressDialog</name>
    <message>
        <source>更新</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>知道了</source>
        <translation>知道了</translation>
    </message>
    <message>
        <source>更新中0%</source>
        <translation>更新中0%</translation>
    </message>
    <message>
        <source>更新中 0%</source>
        <translation>更新中 0%</translation>
    </message>
    <message>
        <source>更新中 %1%</source>
        <translation>更新中 %1%</translation>
    </message>
    <message>
        <source>更新中</source>
        <translation>更新中</translation>
    </message>
    <message>
        <source>升级中</source>
        <translation>升级中</translation>
    </message>
    <message>
        <source>更新失败</source>
        <translation>更新失败</translation>
    </message>
    <message>
        <source>更新成功</source>
        <translation>更新成功</translation>
    </message>
    <message>
        <source>当前版本： %1
可更新版本： %2</source>
        <translation>当前版本： %1
可更新版本： %2</translation>
    </message>
    <message>
        <source>当前版本： %1
已是最新版本</source>
        <translation>当前版本： %1
已是最新版本</translation>
    </message>
</context>
</TS>
