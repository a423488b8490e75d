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
</TS>
