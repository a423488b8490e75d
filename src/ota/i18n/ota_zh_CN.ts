<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>OtaModule::ManualFirmwareOtaCoordinator</name>
    <message>
        <source>耳机固件升级</source>
        <translation>耳机固件升级</translation>
    </message>
    <message>
        <source>接收器固件升级</source>
        <translation>接收器固件升级</translation>
    </message>
    <message>
        <source>下载固件中...</source>
        <translation>下载固件中...</translation>
    </message>
    <message>
        <source>准备升级...</source>
        <translation>准备升级...</translation>
    </message>
    <message>
        <source>固件下载失败</source>
        <translation>固件下载失败</translation>
    </message>
    <message>
        <source>固件文件为空</source>
        <translation>固件文件为空</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>升级未成功，请稍后重试。</source>
        <translation>升级未成功，请稍后重试。</translation>
    </message>
    <message>
        <source>耳机固件升级未完成。</source>
        <translation>耳机固件升级未完成。</translation>
    </message>
    <message>
        <source>接收器固件升级未完成。</source>
        <translation>接收器固件升级未完成。</translation>
    </message>
    <message>
        <source>升级失败</source>
        <translation>升级失败</translation>
    </message>
    <message>
        <source>未找到耳机。请将耳机关机后重新开机，连接后再重试。</source>
        <translation>未找到耳机。请将耳机关机后重新开机，连接后再重试。</translation>
    </message>
    <message>
        <source>无法保存升级记录。</source>
        <translation>无法保存升级记录。</translation>
    </message>
    <message>
        <source>接收器未应答模式查询。</source>
        <translation>接收器未应答模式查询。</translation>
    </message>
    <message>
        <source>无法确定接收器在 USB 总线上的位置。</source>
        <translation>无法确定接收器在 USB 总线上的位置。</translation>
    </message>
    <message>
        <source>未找到接收器。</source>
        <translation>未找到接收器。</translation>
    </message>
    <message>
        <source>有多个接收器在等待升级。请只保留其中一个插着，然后重试。</source>
        <translation>有多个接收器在等待升级。请只保留其中一个插着，然后重试。</translation>
    </message>
    <message>
        <source>升级未开始。</source>
        <translation>升级未开始。</translation>
    </message>
    <message>
        <source>用户取消</source>
        <translation>用户取消</translation>
    </message>
    <message>
        <source>等待耳机重启...</source>
        <translation>等待耳机重启...</translation>
    </message>
</context>
<context>
    <name>OtaModule::LegacyFirmwareRecoveryCoordinator</name>
    <message>
        <source>固件版本过低</source>
        <translation>固件版本过低</translation>
    </message>
    <message>
        <source>已检测到目标 dongle，但协议校验未通过，可能固件版本过低。

是否进入本地一键升级？升级需要耳机与 dongle 同时在线。

请将 Remote / Dongle 对应的 .ufw 文件放在程序目录下的 firmware 文件夹中。

（若长时间无操作，本对话框将自动关闭并恢复连接尝试）</source>
        <translation>已检测到目标 dongle，但协议校验未通过，可能固件版本过低。

是否进入本地一键升级？升级需要耳机与 dongle 同时在线。

请将 Remote / Dongle 对应的 .ufw 文件放在程序目录下的 firmware 文件夹中。

（若长时间无操作，本对话框将自动关闭并恢复连接尝试）</translation>
    </message>
    <message>
        <source>一键升级</source>
        <translation>一键升级</translation>
    </message>
    <message>
        <source>稍后</source>
        <translation>稍后</translation>
    </message>
    <message>
        <source>正在升级，请稍候…</source>
        <translation>正在升级，请稍候…</translation>
    </message>
    <message>
        <source>Dongle：%1
远端：%2</source>
        <translation>Dongle：%1
远端：%2</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>升级完成</source>
        <translation>升级完成</translation>
    </message>
    <message>
        <source>升级完成。

若设备已更新，请等待几秒后自动重新连接。</source>
        <translation>升级完成。

若设备已更新，请等待几秒后自动重新连接。</translation>
    </message>
    <message>
        <source>升级失败</source>
        <translation>升级失败</translation>
    </message>
    <message>
        <source>升级未成功：

%1</source>
        <translation>升级未成功：

%1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>未找到可用固件：请将耳机（remote）与 dongle 的 .ufw 放入应用程序目录下的 firmware 文件夹。</source>
        <translation>未找到可用固件：请将耳机（remote）与 dongle 的 .ufw 放入应用程序目录下的 firmware 文件夹。</translation>
    </message>
    <message>
        <source>一键升级未完成，请查看日志 LegacyOTA。</source>
        <translation>一键升级未完成，请查看日志 LegacyOTA。</translation>
    </message>
</context>
</TS>
