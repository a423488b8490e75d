<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>PasswordPolicy</name>
    <message>
        <source>密码须为6-16位，以字母开头，仅含字母与数字</source>
        <translation>密码须为6-16位，以字母开头，仅含字母与数字</translation>
    </message>
</context>
</TS>
