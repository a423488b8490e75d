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
    <name>CustomTitleBar</name>
    <message>
        <source>点击登录</source>
        <translation>点击登录</translation>
    </message>
</context>
<context>
    <name>DeviceInfoWidget</name>
    <message>
        <source>2.4G 已连接</source>
        <translation>2.4G 已连接</translation>
    </message>
</context>
<context>
    <name>AudioSettingsMenuItem</name>
    <message>
        <source>音频设置</source>
        <translation>音频设置</translation>
    </message>
    <message>
        <source>耳机</source>
        <translation>耳机</translation>
    </message>
    <message>
        <source>均衡器</source>
        <translation>均衡器</translation>
    </message>
    <message>
        <source>虚拟7.1音效</source>
        <translation>虚拟7.1音效</translation>
    </message>
</context>
<context>
    <name>MicrophoneSettingsMenuItem</name>
    <message>
        <source>麦克风设置</source>
        <translation>麦克风设置</translation>
    </message>
    <message>
        <source>麦克风</source>
        <translation>麦克风</translation>
    </message>
</context>
<context>
    <name>LightingSettingsMenuItem</name>
    <message>
        <source>灯光设置</source>
        <translation>灯光设置</translation>
    </message>
</context>
<context>
    <name>MoreSettingsMenuItem</name>
    <message>
        <source>更多设置</source>
        <translation>更多设置</translation>
    </message>
</context>
<context>
    <name>DeviceInfoItem</name>
    <message>
        <source>使用说明</source>
        <translation>使用说明</translation>
    </message>
</context>
<context>
    <name>CustomBootScreen</name>
    <message>
        <source>请连接KAVRO设备</source>
        <translation>请连接KAVRO设备</translation>
    </message>
</context>
<context>
    <name>CustomDeviceConnection</name>
    <message>
        <source>若已进入休眠状态请重新启动耳机或检查连接模式是否为2.4G(可尝试重新插拔接收器)
注:插入音频线或蓝牙模式都不可使用驱动</source>
        <translation>若已进入休眠状态请重新启动耳机或检查连接模式是否为2.4G(可尝试重新插拔接收器)
注:插入音频线或蓝牙模式都不可使用驱动</translation>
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
