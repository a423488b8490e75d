<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>EQCustomContent</name>
    <message>
        <source>自定义%1</source>
        <translation>Custom%1</translation>
    </message>
</context>
<context>
    <name>EQOfficialPresetContent</name>
    <message>
        <source>摇滚</source>
        <translation>Rock</translation>
    </message>
    <message>
        <source>流行</source>
        <translation>Pop</translation>
    </message>
    <message>
        <source>爵士</source>
        <translation>Jazz</translation>
    </message>
    <message>
        <source>古典</source>
        <translation>Classical</translation>
    </message>
    <message>
        <source>人声</source>
        <translation>Vocal</translation>
    </message>
    <message>
        <source>重低音</source>
        <translation>Bass Boost</translation>
    </message>
    <message>
        <source>三角洲行动</source>
        <translation>Delta Force</translation>
    </message>
    <message>
        <source>无畏契约</source>
        <translation>Valorant</translation>
    </message>
    <message>
        <source>PUBG</source>
        <translation>PUBG</translation>
    </message>
    <message>
        <source>CSGO</source>
        <translation>CSGO</translation>
    </message>
    <message>
        <source>CF</source>
        <translation>CF</translation>
    </message>
    <message>
        <source>APEX</source>
        <translation>APEX</translation>
    </message>
</context>
<context>
    <name>EQCustomContent</name>
    <message>
        <source>分享到云端</source>
        <translation>Upload to Cloud</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>模式选择</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>简介</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>请输入分享到云端的 EQ 标题</source>
        <translation>Enter the EQ title to share to the cloud</translation>
    </message>
    <message>
        <source>请输入分享到云端的 EQ 简介</source>
        <translation>Enter the EQ description to share to the cloud</translation>
    </message>
    <message>
        <source>音乐</source>
        <translation>Music</translation>
    </message>
    <message>
        <source>游戏</source>
        <translation>Game</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Others</translation>
    </message>
    <message>
        <source>请选择分类</source>
        <translation>Please select category</translation>
    </message>
    <message>
        <source>确认分享即表示您授权本平台在服务范围内使用该 EQ 设置，并可用于市场宣传等商业行为。</source>
        <translation>By sharing, you authorize this platform to use this EQ setting within the scope of service and for commercial marketing.</translation>
    </message>
    <message>
        <source>上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>上传中...</source>
        <translation>Uploading...</translation>
    </message>
    <message>
        <source>正在识别设备</source>
        <translation>Identifying the device</translation>
    </message>
    <message>
        <source>请先选择一个自定义按钮</source>
        <translation>Please select a custom button</translation>
    </message>
    <message>
        <source>请先登录</source>
        <translation>Please log in first</translation>
    </message>
    <message>
        <source>云端服务未就绪</source>
        <translation>Cloud Service Unavailable</translation>
    </message>
    <message>
        <source>EQ 未就绪</source>
        <translation>EQ Not Ready</translation>
    </message>
    <message>
        <source>请输入标题</source>
        <translation>Please enter title</translation>
    </message>
    <message>
        <source>简介不能超过 %1 个字符</source>
        <translation>Description cannot exceed %1 characters</translation>
    </message>
    <message>
        <source>登录信息异常</source>
        <translation>Login Error</translation>
    </message>
    <message>
        <source>上传成功</source>
        <translation>Uploaded successfully</translation>
    </message>
    <message>
        <source>三角洲行动</source>
        <translation>Delta Force</translation>
    </message>
    <message>
        <source>无畏契约</source>
        <translation>Valorant</translation>
    </message>
    <message>
        <source>PUBG</source>
        <translation>PUBG</translation>
    </message>
    <message>
        <source>CSGO</source>
        <translation>CSGO</translation>
    </message>
    <message>
        <source>CF</source>
        <translation>CF</translation>
    </message>
    <message>
        <source>APEX</source>
        <translation>APEX</translation>
    </message>
</context>
</TS>
