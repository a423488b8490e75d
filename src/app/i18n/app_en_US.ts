<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CustomTitleBar</name>
    <message>
        <source>点击登录</source>
        <translation>Log In</translation>
    </message>
</context>
<context>
    <name>DeviceInfoWidget</name>
    <message>
        <source>2.4G 已连接</source>
        <translation>2.4G Connected</translation>
    </message>
</context>
<context>
    <name>AudioSettingsMenuItem</name>
    <message>
        <source>音频设置</source>
        <translation>Audio Settings</translation>
    </message>
    <message>
        <source>耳机</source>
        <translation>Headset</translation>
    </message>
    <message>
        <source>均衡器</source>
        <translation>Equalizer</translation>
    </message>
    <message>
        <source>虚拟7.1音效</source>
        <translation>Virtual 7.1</translation>
    </message>
</context>
<context>
    <name>MicrophoneSettingsMenuItem</name>
    <message>
        <source>麦克风设置</source>
        <translation>Mic Settings</translation>
    </message>
    <message>
        <source>麦克风</source>
        <translation>Mic</translation>
    </message>
</context>
<context>
    <name>LightingSettingsMenuItem</name>
    <message>
        <source>灯光设置</source>
        <translation>Lighting Settings</translation>
    </message>
</context>
<context>
    <name>MoreSettingsMenuItem</name>
    <message>
        <source>更多设置</source>
        <translation>More Settings</translation>
    </message>
</context>
<context>
    <name>DeviceInfoItem</name>
    <message>
        <source>使用说明</source>
        <translation>Manual</translation>
    </message>
</context>
<context>
    <name>CustomBootScreen</name>
    <message>
        <source>请连接KAVRO设备</source>
        <translation>Please connect your KAVRO device</translation>
    </message>
</context>
<context>
    <name>CustomDeviceConnection</name>
    <message>
        <source>若已进入休眠状态请重新启动耳机或检查连接模式是否为2.4G(可尝试重新插拔接收器)
注:插入音频线或蓝牙模式都不可使用驱动</source>
        <translation>If in sleep mode, please restart the headset or ensure the 2.4G receiver is plugged in
Note: The driver cannot be used when an audio cable is connected or in Bluetooth mode</translation>
    </message>
</context>
</TS>
