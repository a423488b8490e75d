<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>SearchWidget</name>
    <message>
        <source>请输入关键字/分享码</source>
        <translation>Enter keyword/share code</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
</context>
<context>
    <name>UpdateDownloadProgressDialog</name>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>知道了</source>
        <translation>Got it</translation>
    </message>
    <message>
        <source>更新中0%</source>
        <translation>Updating 0%</translation>
    </message>
    <message>
        <source>更新中 0%</source>
        <translation>Updating 0%</translation>
    </message>
    <message>
        <source>更新中 %1%</source>
        <translation>Updating %1%</translation>
    </message>
    <message>
        <source>更新中</source>
        <translation>Updating</translation>
    </message>
    <message>
        <source>升级中</source>
        <translation>Upgrading</translation>
    </message>
    <message>
        <source>更新失败</source>
        <translation>Update failed</translation>
    </message>
    <message>
        <source>更新成功</source>
        <translation>Update succeeded</translation>
    </message>
    <message>
        <source>当前版本： %1
可更新版本： %2</source>
        <translation>Current version: %1
Available version: %2</translation>
    </message>
    <message>
        <source>当前版本： %1
已是最新版本</source>
        <translation>Current version: %1
Already up to date</translation>
    </message>
</context>
</TS>
