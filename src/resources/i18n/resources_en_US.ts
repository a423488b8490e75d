<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>KavroI18n</name>
    <message>
        <source>简体中文</source>
        <translation>Simplified Chinese</translation>
    </message>
</context>
</TS>
