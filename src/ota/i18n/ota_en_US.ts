<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>OtaModule::ManualFirmwareOtaCoordinator</name>
    <message>
        <source>耳机固件升级</source>
        <translation>Headset Firmware Update</translation>
    </message>
    <message>
        <source>接收器固件升级</source>
        <translation>Receiver Firmware Update</translation>
    </message>
    <message>
        <source>下载固件中...</source>
        <translation>Downloading firmware...</translation>
    </message>
    <message>
        <source>准备升级...</source>
        <translation>Preparing update...</translation>
    </message>
    <message>
        <source>固件下载失败</source>
        <translation>Firmware download failed</translation>
    </message>
    <message>
        <source>固件文件为空</source>
        <translation>Firmware file is empty</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>升级未成功，请稍后重试。</source>
        <translation>Update incomplete. Try again later.</translation>
    </message>
    <message>
        <source>耳机固件升级未完成。</source>
        <translation>Headset firmware update was not completed.</translation>
    </message>
    <message>
        <source>接收器固件升级未完成。</source>
        <translation>Receiver firmware update was not completed.</translation>
    </message>
    <message>
        <source>升级失败</source>
        <translation>Update failed</translation>
    </message>
    <message>
        <source>未找到耳机。请将耳机关机后重新开机，连接后再重试。</source>
        <translation>No headset found. Switch the headset off and on again, and retry once it is connected.</translation>
    </message>
    <message>
        <source>无法保存升级记录。</source>
        <translation>Cannot save the update record.</translation>
    </message>
    <message>
        <source>接收器未应答模式查询。</source>
        <translation>The receiver does not answer the mode query.</translation>
    </message>
    <message>
        <source>无法确定接收器在 USB 总线上的位置。</source>
        <translation>The receiver's place on the USB bus is unknown.</translation>
    </message>
    <message>
        <source>未找到接收器。</source>
        <translation>Receiver not found.</translation>
    </message>
    <message>
        <source>有多个接收器在等待升级。请只保留其中一个插着，然后重试。</source>
        <translation>Several receivers are waiting for their update. Leave one plugged in and try again.</translation>
    </message>
    <message>
        <source>升级未开始。</source>
        <translation>Update has not started.</translation>
    </message>
    <message>
        <source>用户取消</source>
        <translation>Canceled by user</translation>
    </message>
    <message>
        <source>等待耳机重启...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OtaModule::LegacyFirmwareRecoveryCoordinator</name>
    <message>
        <source>固件版本过低</source>
        <translation>Firmware version outdated</translation>
    </message>
    <message>
        <source>已检测到目标 dongle，但协议校验未通过，可能固件版本过低。

是否进入本地一键升级？升级需要耳机与 dongle 同时在线。

请将 Remote / Dongle 对应的 .ufw 文件放在程序目录下的 firmware 文件夹中。

（若长时间无操作，本对话框将自动关闭并恢复连接尝试）</source>
        <translation>The target dongle was detected, but it failed the protocol verification; its firmware may be outdated.

Start the local one-click upgrade? The headset and the dongle must both be online.

Place the .ufw files for the Remote and the Dongle in the firmware folder of the program directory.

(If there is no input for a long time, this dialog closes by itself and connection attempts resume.)</translation>
    </message>
    <message>
        <source>一键升级</source>
        <translation>One-Tap Update</translation>
    </message>
    <message>
        <source>稍后</source>
        <translation>Not Now</translation>
    </message>
    <message>
        <source>正在升级，请稍候…</source>
        <translation>Updating, please wait…</translation>
    </message>
    <message>
        <source>Dongle：%1
远端：%2</source>
        <translation>Dongle: %1
Remote: %2</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>升级完成</source>
        <translation>Upgrade completed</translation>
    </message>
    <message>
        <source>升级完成。

若设备已更新，请等待几秒后自动重新连接。</source>
        <translation>Upgrade completed. 
If the device has been updated, please wait for a few seconds before it automatically reconnects.</translation>
    </message>
    <message>
        <source>升级失败</source>
        <translation>Upgrade failed</translation>
    </message>
    <message>
        <source>升级未成功：

%1</source>
        <translation>Upgrade failed:

%1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>未找到可用固件：请将耳机（remote）与 dongle 的 .ufw 放入应用程序目录下的 firmware 文件夹。</source>
        <translation>No available firmware found: Please insert the .ufw file of the headset (remote) and the dongle into the firmware folder located in the application directory.</translation>
    </message>
    <message>
        <source>一键升级未完成，请查看日志 LegacyOTA。</source>
        <translation>The one-click upgrade has not been completed. Please check the log "LegacyOTA".</translation>
    </message>
</context>
</TS>
