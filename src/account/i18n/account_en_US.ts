<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>PasswordPolicy</name>
    <message>
        <source>密码须为6-16位，以字母开头，仅含字母与数字</source>
        <translation>Password must be 6–16 characters, start with a letter, and contain only letters and digits</translation>
    </message>
</context>
<context>
    <name>widgetLoginMoudle</name>
    <message>
        <source>手机号</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>游客</source>
        <translation>Guest</translation>
    </message>
    <message>
        <source>请输入手机号</source>
        <translation>Please enter phone number</translation>
    </message>
    <message>
        <source>请输入邮箱</source>
        <translation>Please enter email</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Please enter password</translation>
    </message>
    <message>
        <source>没有账号？</source>
        <translation>No account? </translation>
    </message>
    <message>
        <source>去注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>忘记密码?</source>
        <translation>Forgot password?</translation>
    </message>
    <message>
        <source>使用游客身份进入使用，部分功能将不能使用！</source>
        <translation>Continue as guest. Some features will be unavailable.</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>进入使用</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>登录中…</source>
        <translation>Logging in...</translation>
    </message>
    <message>
        <source>进入中…</source>
        <translation>Continuing...</translation>
    </message>
    <message>
        <source>请阅读并同意《隐私协议》和《服务协议》</source>
        <translation>Please read and agree to the Privacy Policy and Service Agreement</translation>
    </message>
    <message>
        <source>账号不能为空</source>
        <translation>Account is required</translation>
    </message>
    <message>
        <source>请输入正确的邮箱地址</source>
        <translation>Please enter valid email address</translation>
    </message>
    <message>
        <source>请输入正确的手机号</source>
        <translation>Please enter valid phone number</translation>
    </message>
    <message>
        <source>密码不能为空</source>
        <translation>Password is required</translation>
    </message>
    <message>
        <source>已阅读并同意</source>
        <translation>I have read and agree to the </translation>
    </message>
    <message>
        <source>《隐私协议》</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>和</source>
        <translation> and </translation>
    </message>
    <message>
        <source>《服务协议》</source>
        <translation>Service Agreement</translation>
    </message>
    <message>
        <source>zh</source>
        <translation>en</translation>
    </message>
</context>
<context>
    <name>widgetRegisterMoudle</name>
    <message>
        <source>手机号</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>游客</source>
        <translation>Guest</translation>
    </message>
    <message>
        <source>请输入手机号</source>
        <translation>Please enter phone number</translation>
    </message>
    <message>
        <source>请输入邮箱</source>
        <translation>Please enter email</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Please enter password</translation>
    </message>
    <message>
        <source>请再次输入密码</source>
        <translation>Please re-enter password</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Enter verification code</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get Code</translation>
    </message>
    <message>
        <source>%1s</source>
        <translation>%1s</translation>
    </message>
    <message>
        <source>已有账号？</source>
        <translation>Already have an account? </translation>
    </message>
    <message>
        <source>去登录</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>请阅读并同意《隐私协议》和《服务协议》</source>
        <translation>Please read and agree to the Privacy Policy and Service Agreement</translation>
    </message>
    <message>
        <source>账号不能为空</source>
        <translation>Accout is required</translation>
    </message>
    <message>
        <source>请输入正确的邮箱地址</source>
        <translation>Please enter valid email address</translation>
    </message>
    <message>
        <source>请输入正确的手机号</source>
        <translation>Please enter valid phone number</translation>
    </message>
    <message>
        <source>验证码不能为空</source>
        <translation>Verification code is required</translation>
    </message>
    <message>
        <source>密码不能为空</source>
        <translation>Password is required</translation>
    </message>
    <message>
        <source>再次确认密码不能为空</source>
        <translation>Please confirm your password</translation>
    </message>
    <message>
        <source>两次输入的密码不一致</source>
        <translation>Passwords do not match</translation>
    </message>
    <message>
        <source>已阅读并同意</source>
        <translation>I have read and agree to the </translation>
    </message>
    <message>
        <source>《隐私协议》</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>和</source>
        <translation> and </translation>
    </message>
    <message>
        <source>《服务协议》</source>
        <translation>Service Agreement</translation>
    </message>
    <message>
        <source>zh</source>
        <translation>en</translation>
    </message>
</context>
<context>
    <name>widgetForgotpassMoudle</name>
    <message>
        <source>忘记密码?</source>
        <translation>Forgot password?</translation>
    </message>
    <message>
        <source>请输入手机号</source>
        <translation>Please enter phone number</translation>
    </message>
    <message>
        <source>请输入邮箱</source>
        <translation>Please enter email</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Please enter password</translation>
    </message>
    <message>
        <source>请再次输入密码</source>
        <translation>Please re-enter password</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Enter verification code</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get Code</translation>
    </message>
    <message>
        <source>%1s</source>
        <translation>%1s</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>返回上一级</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>账号不能为空</source>
        <translation>Account is required</translation>
    </message>
    <message>
        <source>请输入正确的邮箱地址</source>
        <translation>Please enter valid email address</translation>
    </message>
    <message>
        <source>请输入正确的手机号</source>
        <translation>Please enter valid phone number</translation>
    </message>
    <message>
        <source>验证码不能为空</source>
        <translation>Verification code is required</translation>
    </message>
    <message>
        <source>密码不能为空</source>
        <translation>Password is required</translation>
    </message>
    <message>
        <source>再次确认密码不能为空</source>
        <translation>Password Confirmation Cannot Be Empty</translation>
    </message>
    <message>
        <source>两次输入的密码不一致</source>
        <translation>Passwords do not match</translation>
    </message>
</context>
<context>
    <name>CustomUserProfilePage</name>
    <message>
        <source>昵称</source>
        <translation>Nickname</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>手机号</source>
        <translation>Phone number</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Modify</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Logout</translation>
    </message>
</context>
<context>
    <name>UserAccountMenuPopup</name>
    <message>
        <source>修改头像</source>
        <translation>Change avatar</translation>
    </message>
    <message>
        <source>修改昵称</source>
        <translation>Edit nickname</translation>
    </message>
    <message>
        <source>修改手机号</source>
        <translation>Change phone number</translation>
    </message>
    <message>
        <source>修改邮箱</source>
        <translation>Change email</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Logout</translation>
    </message>
    <message>
        <source>登录账号</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>退出游客模式</source>
        <translation>Exit guest mode</translation>
    </message>
</context>
<context>
    <name>EditNicknameDialog</name>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>请输入新的昵称</source>
        <translation>Enter a new nickname</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ChangePasswordDialog</name>
    <message>
        <source>修改密码</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>请输入旧密码</source>
        <translation>Enter current password</translation>
    </message>
    <message>
        <source>请输入新密码</source>
        <translation>Enter new password</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>EditEmailDialog</name>
    <message>
        <source>修改邮箱</source>
        <translation>Change email</translation>
    </message>
    <message>
        <source>请输入邮箱</source>
        <translation>Please enter email</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Enter verification code</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get code</translation>
    </message>
    <message>
        <source>%1s</source>
        <translation>%1s</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>EditPhoneDialog</name>
    <message>
        <source>修改手机号</source>
        <translation>Change phone number</translation>
    </message>
    <message>
        <source>请输入手机号</source>
        <translation>Please enter phone number</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Enter verification code</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get code</translation>
    </message>
    <message>
        <source>%1s</source>
        <translation>%1s</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>EditAvatarDialog</name>
    <message>
        <source>修改头像</source>
        <translation>Change avatar</translation>
    </message>
    <message>
        <source>支持JPG，PNG格式，文件大小不超过2MB</source>
        <translation>JPG and PNG supported; file size up to 2 MB</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>选择图片</source>
        <translation>Choose image</translation>
    </message>
    <message>
        <source>PNG (*.png);;JPG (*.jpg *.jpeg)</source>
        <translation>PNG (*.png);;JPG (*.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>无法读取该图片文件</source>
        <translation>Unable to read this image file</translation>
    </message>
    <message>
        <source>文件大小不能超过 2MB</source>
        <translation>File size must not exceed 2 MB</translation>
    </message>
    <message>
        <source>请选择 JPG 或 PNG 格式的图片</source>
        <translation>Please choose a JPG or PNG image</translation>
    </message>
</context>
</TS>
