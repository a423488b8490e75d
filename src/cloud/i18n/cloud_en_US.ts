<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>EQCloudSharingContent</name>
    <message>
        <source>云端共享</source>
        <translation>Cloud Share</translation>
    </message>
    <message>
        <source>已收藏</source>
        <translation>Favorited</translation>
    </message>
    <message>
        <source>我的共享</source>
        <translation>My shares</translation>
    </message>
    <message>
        <source>云端下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>下载最多</source>
        <translation>Popular</translation>
    </message>
    <message>
        <source>收藏最多</source>
        <translation>Favorited</translation>
    </message>
    <message>
        <source>点赞最多</source>
        <translation>Most Liked</translation>
    </message>
    <message>
        <source>最新</source>
        <translation>Latest</translation>
    </message>
    <message>
        <source>该功能需要登录，请先登录。</source>
        <translation>Please log in to use this feature.</translation>
    </message>
    <message>
        <source>接口未就绪，请稍后重试</source>
        <translation>The interface is not ready. Please try again later</translation>
    </message>
    <message>
        <source>下载列表获取失败（错误码 %1）</source>
        <translation>Failed to load download list (Error: %1)</translation>
    </message>
    <message>
        <source>请求失败（错误码 %1）</source>
        <translation>Request failed (error code %1)</translation>
    </message>
    <message>
        <source>账号已退出，云端数据已清空</source>
        <translation>Logged out. Cloud data cleared</translation>
    </message>
    <message>
        <source>请选择一个云端EQ</source>
        <translation>Please select a cloud-based EQ</translation>
    </message>
    <message>
        <source>已下载</source>
        <translation>Downloaded</translation>
    </message>
    <message>
        <source>分享码为空，无法复制</source>
        <translation>Empty share code. Cannot copy</translation>
    </message>
    <message>
        <source>分享码已复制。</source>
        <translation>Share Code Copied.</translation>
    </message>
    <message>
        <source>删除失败：无效条目</source>
        <translation>Failed to delete: Invalid item</translation>
    </message>
    <message>
        <source>删除失败：接口未就绪</source>
        <translation>Failed to delete: Interface not ready</translation>
    </message>
    <message>
        <source>正在删除，请稍候</source>
        <translation>Deleting... Please wait</translation>
    </message>
    <message>
        <source>删除中...</source>
        <translation>Deleting…</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除当前EQ？</source>
        <translation>Delete current EQ?</translation>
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
        <source>分享码为空，复制失败</source>
        <translation>Empty share code. Failed copy</translation>
    </message>
    <message>
        <source>分享码已复制</source>
        <translation>Share Code Copied</translation>
    </message>
    <message>
        <source>复制失败，请重试</source>
        <translation>Copy failed. Please try again</translation>
    </message>
    <message>
        <source>请先登录</source>
        <translation>Please log in first</translation>
    </message>
    <message>
        <source>已应用</source>
        <translation>Applied</translation>
    </message>
    <message>
        <source>应用失败</source>
        <translation>Failed to apply</translation>
    </message>
    <message>
        <source>下载成功！</source>
        <translation>Download successful!</translation>
    </message>
    <message>
        <source>下载失败！</source>
        <translation>Download failed!</translation>
    </message>
    <message>
        <source>已点赞！</source>
        <translation>Liked!</translation>
    </message>
    <message>
        <source>已取消点赞！</source>
        <translation>Like removed!</translation>
    </message>
    <message>
        <source>点赞失败！</source>
        <translation>Failed to like!</translation>
    </message>
    <message>
        <source>取消点赞失败！</source>
        <translation>Failed to remove like!</translation>
    </message>
    <message>
        <source>收藏成功！</source>
        <translation>Added to favorites!</translation>
    </message>
    <message>
        <source>已取消收藏！</source>
        <translation>Removed from favorites!</translation>
    </message>
    <message>
        <source>收藏失败！</source>
        <translation>Failed to add favorite!</translation>
    </message>
    <message>
        <source>取消收藏失败！</source>
        <translation>Failed to remove favorite!</translation>
    </message>
    <message>
        <source>删除成功</source>
        <translation>Deletion Successful</translation>
    </message>
    <message>
        <source>删除失败</source>
        <translation>Failed to Delete</translation>
    </message>
    <message>
        <source>退出预览</source>
        <translation>Exit Preview</translation>
    </message>
    <message>
        <source>分享码</source>
        <translation>Share Code</translation>
    </message>
</context>
<context>
    <name>EQCloudListController</name>
    <message>
        <source>已下载</source>
        <translation>Downloaded</translation>
    </message>
</context>
<context>
    <name>GameCard</name>
    <message>
        <source>分享码</source>
        <translation>Share Code</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>分享</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>已应用</source>
        <translation>Applied</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>CloudDownloadBottomBar</name>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>分享</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>已应用</source>
        <translation>Applied</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>仅下载</source>
        <translation>Download only</translation>
    </message>
    <message>
        <source>下载并应用</source>
        <translation>Download and apply</translation>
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
