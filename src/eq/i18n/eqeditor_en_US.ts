<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>FloatingPointEditor</name>
    <message>
        <source>当前参数</source>
        <translation>Current Parameters</translation>
    </message>
    <message>
        <source>增益</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>频点</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Q 值</source>
        <translation>Q Value</translation>
    </message>
</context>
<context>
    <name>EQCurveEditor</name>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>EQSoundEffectTestWidget</name>
    <message>
        <source>音效测试</source>
        <translation>Sound effect test</translation>
    </message>
</context>
<context>
    <name>EQXAxisRuleBar</name>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>超低频</source>
        <translation>SUB BASS</translation>
    </message>
    <message>
        <source>低频</source>
        <translation>BASS</translation>
    </message>
    <message>
        <source>中低频</source>
        <translation>LOW MIDS</translation>
    </message>
    <message>
        <source>中频</source>
        <translation>MID RANGE</translation>
    </message>
    <message>
        <source>中高频</source>
        <translation>UPPER MIDS</translation>
    </message>
    <message>
        <source>极高频</source>
        <translation>HIGHS</translation>
    </message>
    <message>
        <source>APEX英雄</source>
        <translation>Apex</translation>
    </message>
    <message>
        <source>无畏契约</source>
        <translation>Valorant</translation>
    </message>
    <message>
        <source>三角洲行动</source>
        <translation>Delta Force</translation>
    </message>
    <message>
        <source>CS2</source>
        <translation>CS2</translation>
    </message>
    <message>
        <source>使命召唤:现代战争</source>
        <translation>Call of Duty: Modern Warfare</translation>
    </message>
    <message>
        <source>绝地求生</source>
        <translation>PUBG</translation>
    </message>
    <message>
        <source>和平精英</source>
        <translation>Game for Peace</translation>
    </message>
    <message>
        <source>彩虹六号：围攻</source>
        <translation>Rainbow Six</translation>
    </message>
    <message>
        <source>环境氛围</source>
        <translation>AMBIENCE</translation>
    </message>
    <message>
        <source>脚步声</source>
        <translation>FOOTSTEPS</translation>
    </message>
    <message>
        <source>战术交互</source>
        <translation>TACTICAL CUES</translation>
    </message>
    <message>
        <source>战术信息</source>
        <translation>TACTICAL INFO</translation>
    </message>
    <message>
        <source>微细节</source>
        <translation>MICRO DETAILS</translation>
    </message>
    <message>
        <source>未命名规则</source>
        <translation>Unnamed rule</translation>
    </message>
</context>
<context>
    <name>EQCustomContent</name>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>分享</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>调音说明</source>
        <translation>Tuning Guide</translation>
    </message>
    <message>
        <source>请先选择一个自定义按钮</source>
        <translation>Please select a custom button</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>将当前自定义EQ导出为本地文件？</source>
        <translation>Export the current custom EQ to a local file?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>导出EQ</source>
        <translation>Export EQ</translation>
    </message>
    <message>
        <source>已导出</source>
        <translation>Exported Successfully</translation>
    </message>
    <message>
        <source>导出失败：无法写入文件</source>
        <translation>Export Failed: Unable to Write File</translation>
    </message>
    <message>
        <source>将本地文件替换为当前自定义EQ？</source>
        <translation>Replace the current custom EQ with a local file?</translation>
    </message>
    <message>
        <source>导入EQ</source>
        <translation>Import EQ</translation>
    </message>
    <message>
        <source>导入失败：无法读取文件</source>
        <translation>Import Failed: Unable to Read File</translation>
    </message>
    <message>
        <source>导入失败：JSON 格式错误</source>
        <translation>Import failed: Invalid JSON format</translation>
    </message>
    <message>
        <source>导入失败：EQ JSON 缺少必要字段或字段类型非法</source>
        <translation>Import failed: Missing fields or invalid data types</translation>
    </message>
    <message>
        <source>导入失败：freq 数值非法</source>
        <translation>Import Failed: Invalid freq Value</translation>
    </message>
    <message>
        <source>导入失败：Q 数值非法</source>
        <translation>Import Failed: Invalid Q Value</translation>
    </message>
    <message>
        <source>导入失败：增益数值非法</source>
        <translation>Import Failed: Invalid Gain Value</translation>
    </message>
    <message>
        <source>导入失败：滤波器类型字段非法</source>
        <translation>Filter Type Field Import failed: Invalid filter type</translation>
    </message>
    <message>
        <source>导入失败：滤波器类型不支持</source>
        <translation>Import Failed: Unsupported Filter Type</translation>
    </message>
    <message>
        <source>导入失败：EQ 数据解析失败</source>
        <translation>Import Failed: EQ Data Parsing Failed</translation>
    </message>
    <message>
        <source>已导入到曲线，但当前槽位 CustomEQ 路径为空</source>
        <translation>Imported to curve, but the current CustomEQ slot path is empty</translation>
    </message>
    <message>
        <source>已导入到曲线，但更新 CustomEQ 槽位失败</source>
        <translation>Imported to curve, but failed to update CustomEQ slot</translation>
    </message>
    <message>
        <source>已导入并更新当前自定义槽位</source>
        <translation>Imported and updated the current custom slot</translation>
    </message>
    <message>
        <source>重置当前自定义EQ？</source>
        <translation>Reset the current custom EQ?</translation>
    </message>
    <message>
        <source>读取自定义EQ失败，已显示默认曲线</source>
        <translation>Could not read the custom EQ; showing the default curve</translation>
    </message>
    <message>
        <source>保存自定义EQ失败</source>
        <translation>Failed to save the custom EQ</translation>
    </message>
    <message>
        <source>请输入新的 EQ 名称</source>
        <translation>Enter a new EQ name</translation>
    </message>
</context>
<context>
    <name>TuningInstructionDialog</name>
    <message>
        <source>调音说明</source>
        <translation>Tuning Guide</translation>
    </message>
</context>
<context>
    <name>EqRenameDialog</name>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>请输入新的 EQ 名称</source>
        <translation>Enter a new EQ name</translation>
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
</TS>
