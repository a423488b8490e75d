<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CustomSettingsForm</name>
    <message>
        <source>开机启动</source>
        <translation>Startup</translation>
    </message>
    <message>
        <source>开机自启动</source>
        <translation>Launch on Startup</translation>
    </message>
    <message>
        <source>最小化到系统托盘，不退出程序</source>
        <translation>Minimize to system tray without exiting</translation>
    </message>
    <message>
        <source>关闭面板</source>
        <translation>Close Panel</translation>
    </message>
    <message>
        <source>关闭即退出程序</source>
        <translation>Exit the Program</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation>Simplified Chinese</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>软件更新</source>
        <translation>Software Update</translation>
    </message>
    <message>
        <source>当前版本：%1</source>
        <translation>Current version: %1</translation>
    </message>
    <message>
        <source>检测更新</source>
        <translation>Check Updates</translation>
    </message>
    <message>
        <source>版本过低</source>
        <translation>Outdated</translation>
    </message>
    <message>
        <source>需立即更新</source>
        <translation>Update required</translation>
    </message>
    <message>
        <source>关于我们</source>
        <translation>About Us</translation>
    </message>
    <message>
        <source>隐私政策</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>用户协议</source>
        <translation>User Agreement</translation>
    </message>
    <message>
        <source>版权信息</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>暂无内容</source>
        <translation>No content available</translation>
    </message>
</context>
<context>
    <name>EquipmentContentsBar</name>
    <message>
        <source>音乐预设</source>
        <translation>Music</translation>
    </message>
    <message>
        <source>游戏预设</source>
        <translation>Game</translation>
    </message>
    <message>
        <source>云端共享</source>
        <translation>Cloud</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
</context>
<context>
    <name>HeadphonesDevice</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>个人信息</source>
        <translation>Personal information</translation>
    </message>
    <message>
        <source>KAVRO</source>
        <translation>KAVRO</translation>
    </message>
    <message>
        <source>显示主窗口</source>
        <translation>Show the main window</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>已登录</source>
        <translation>Logged In</translation>
    </message>
    <message>
        <source>游客</source>
        <translation>Guest</translation>
    </message>
    <message>
        <source>点击登录</source>
        <translation>Log In</translation>
    </message>
    <message>
        <source>登录已过期，请重新登录</source>
        <translation>Your login has expired. Please log in again</translation>
    </message>
    <message>
        <source>登录过期，请重新登录</source>
        <translation>Your login has expired. Please log in again</translation>
    </message>
    <message>
        <source>设置保存失败，请检查磁盘空间和文件夹权限</source>
        <translation>Settings could not be saved. Check the free disk space and the folder permissions</translation>
    </message>
    <message>
        <source>密码已重置</source>
        <translation>Password has been reset</translation>
    </message>
    <message>
        <source>升级中</source>
        <translation>Updating</translation>
    </message>
    <message>
        <source>升级中 %1%</source>
        <translation>Updating %1%</translation>
    </message>
    <message>
        <source>安装程序启动中...</source>
        <translation>Installation program is starting...</translation>
    </message>
    <message>
        <source>网络异常</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check Updates</translation>
    </message>
    <message>
        <source>检查更新失败：%1</source>
        <translation>Check update failed: %1</translation>
    </message>
    <message>
        <source>版本过低</source>
        <translation>Update required</translation>
    </message>
    <message>
        <source>当前版本已低于最低支持，请安装更新后继续使用。</source>
        <translation>Please update to continue.</translation>
    </message>
    <message>
        <source>发现新版本</source>
        <translation>Update available</translation>
    </message>
    <message>
        <source>系统检测有新版本，是否立即升级？</source>
        <translation>Upgrade now?</translation>
    </message>
    <message>
        <source>系统检测有新版本，是否立即更新？</source>
        <translation>Update now?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>立即升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>请稍后重试</source>
        <translation>Please try again later</translation>
    </message>
    <message>
        <source>升级未成功，请稍后重试。</source>
        <translation>Update incomplete. Try again later.</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>设备下发失败，已恢复上次配置</source>
        <translation>Sync failed. Reverted to previous configuration</translation>
    </message>
    <message>
        <source>正在获取固件信息，请稍后重试</source>
        <translation>Getting firmware information. Try again later.</translation>
    </message>
    <message>
        <source>固件信息获取失败，请稍后重试</source>
        <translation>Failed to get firmware information. Try again later.</translation>
    </message>
    <message>
        <source>固件升级模块不可用</source>
        <translation>Firmware update module unavailable</translation>
    </message>
    <message>
        <source>暂无可用固件更新</source>
        <translation>No firmware update is available</translation>
    </message>
    <message>
        <source>当前已是最新版本</source>
        <translation>Already up to date</translation>
    </message>
    <message>
        <source>耳机固件更新</source>
        <translation>Headset Firmware Update</translation>
    </message>
    <message>
        <source>接收器固件更新</source>
        <translation>Receiver Firmware Update</translation>
    </message>
    <message>
        <source>更新至版本 %1？</source>
        <translation>Update to version %1?</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>昵称已更新</source>
        <translation>Nickname has been updated</translation>
    </message>
    <message>
        <source>头像已更新</source>
        <translation>Profile picture has been updated</translation>
    </message>
    <message>
        <source>密码已修改</source>
        <translation>Password updated</translation>
    </message>
    <message>
        <source>邮箱已修改</source>
        <translation>Email updated</translation>
    </message>
    <message>
        <source>手机号已修改</source>
        <translation>Phone number updated</translation>
    </message>
    <message>
        <source>网络异常，请重试</source>
        <translation>Network error. Try again</translation>
    </message>
    <message>
        <source>固件升级进行中，请等待升级完成后再退出</source>
        <translation>A firmware update is running. Please wait until it finishes before exiting</translation>
    </message>
    <message>
        <source>固件升级进行中</source>
        <translation>Firmware update in progress</translation>
    </message>
</context>
</TS>
