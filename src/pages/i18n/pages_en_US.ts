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
