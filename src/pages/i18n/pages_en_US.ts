<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AudioConfigurationContent</name>
    <message>
        <source>耳机音量</source>
        <translation>Headphone Volume</translation>
    </message>
    <message>
        <source>音频明亮化</source>
        <translation>Audio Brightness</translation>
    </message>
    <message>
        <source>级别</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>智能音量</source>
        <translation>Smart Volume</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>音乐模式</source>
        <translation>Music Mode</translation>
    </message>
    <message>
        <source>语言模式</source>
        <translation>Voice Mode</translation>
    </message>
    <message>
        <source>动态低频</source>
        <translation>Dynamic Bass</translation>
    </message>
    <message>
        <source>频段</source>
        <translation>Frequency Band</translation>
    </message>
    <message>
        <source>人声清晰化</source>
        <translation>Vocal Clarity</translation>
    </message>
    <message>
        <source>噪声抑制</source>
        <translation>Noise Suppression</translation>
    </message>
</context>
<context>
    <name>LightingConfigurationContent</name>
    <message>
        <source>灯光效果</source>
        <translation>Lighting Effects</translation>
    </message>
    <message>
        <source>灯光速度</source>
        <translation>Lighting Speed</translation>
    </message>
    <message>
        <source>灯光亮度</source>
        <translation>Lighting Brightness</translation>
    </message>
    <message>
        <source>调色板</source>
        <translation>Color Palette</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>预设 1</source>
        <translation>Preset 1</translation>
    </message>
    <message>
        <source>预设 2</source>
        <translation>Preset 2</translation>
    </message>
    <message>
        <source>预设 3</source>
        <translation>Preset 3</translation>
    </message>
    <message>
        <source>常亮</source>
        <translation>Steady</translation>
    </message>
    <message>
        <source>呼吸</source>
        <translation>Breathing</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Cycle</translation>
    </message>
</context>
<context>
    <name>MicrophoneConfigurationContent</name>
    <message>
        <source>麦克风音量</source>
        <translation>Mic Volume</translation>
    </message>
    <message>
        <source>麦克风降噪</source>
        <translation>Mic Noise Reduction</translation>
    </message>
    <message>
        <source>麦克风监听</source>
        <translation>Mic Monitoring</translation>
    </message>
    <message>
        <source>麦克风变音音效</source>
        <translation>Voice Effects</translation>
    </message>
    <message>
        <source>女声</source>
        <translation>Female Voice</translation>
    </message>
    <message>
        <source>男声</source>
        <translation>Male Voice</translation>
    </message>
    <message>
        <source>电台</source>
        <translation>Radio</translation>
    </message>
    <message>
        <source>怪兽</source>
        <translation>Monster</translation>
    </message>
    <message>
        <source>卡通</source>
        <translation>Cartoon</translation>
    </message>
    <message>
        <source>广播员</source>
        <translation>Announcer</translation>
    </message>
</context>
<context>
    <name>MoreSettingsContent</name>
    <message>
        <source>恢复出厂设置</source>
        <translation>Restore factory settings</translation>
    </message>
    <message>
        <source>还原耳机全部设置至出厂状态，请谨慎操作。</source>
        <translation>Restore all headset settings to factory defaults. Please proceed carefully.</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>耳机固件</source>
        <translation>Headset Firmware</translation>
    </message>
    <message>
        <source>接收器固件</source>
        <translation>Receiver Firmware</translation>
    </message>
    <message>
        <source>驱动固件</source>
        <translation>Driver Firmware</translation>
    </message>
    <message>
        <source>检测更新</source>
        <translation>Check Updates</translation>
    </message>
    <message>
        <source>产品使用</source>
        <translation>Product Usage</translation>
    </message>
    <message>
        <source>官方 FAQ</source>
        <translation>Official FAQ</translation>
    </message>
    <message>
        <source>当前版本: %1</source>
        <translation>Current version: %1</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>确定恢复出厂设置?</source>
        <translation>Restore factory settings?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>使用  说明</source>
        <translation>Instructions</translation>
    </message>
    <message>
        <source>加载中</source>
        <translation>Loading</translation>
    </message>
    <message>
        <source>加载失败</source>
        <translation>Load failed</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
</context>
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
