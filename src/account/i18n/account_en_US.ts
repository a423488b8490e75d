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
</TS>
