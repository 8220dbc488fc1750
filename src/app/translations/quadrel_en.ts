<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>关于 Quadrel</source>
        <translation>About Quadrel</translation>
    </message>
    <message>
        <source>Quadrel，1.0 版</source>
        <translation>Quadrel, version 1.0</translation>
    </message>
    <message>
        <source>版权所有 (C) Quadrel 的作者们</source>
        <translation>Copyright (C) the Quadrel authors</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CQuadrelDlg</name>
    <message>
        <source>视频按照尺寸分类</source>
        <translation>Sort Videos by Size</translation>
    </message>
    <message>
        <source>关于 Quadrel(&amp;A)...</source>
        <translation>&amp;About Quadrel...</translation>
    </message>
    <message>
        <source>现在就处理吗？</source>
        <translation>Process them now?</translation>
    </message>
    <message>
        <source>正在整理文件。要停止吗？
已处理的文件留在新位置并记录在日志中，可以恢复。</source>
        <translation>Files are being sorted. Stop now?
The files handled so far stay where they went, recorded in the log, and can be restored.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>请选择文件夹</source>
        <translation>Select a folder</translation>
    </message>
    <message>
        <source>所有文件(*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>确 定(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>取 消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>打 开(&amp;F)</source>
        <translation>Open &amp;File...</translation>
    </message>
    <message>
        <source>浏 览(&amp;B)</source>
        <translation>&amp;Browse...</translation>
    </message>
    <message>
        <source>根据log恢复</source>
        <translation>Restore from log</translation>
    </message>
</context>
<context>
    <name>RunText</name>
    <message>
        <source>请选择文件夹</source>
        <translation>Select a folder</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>1.本程序具有一定的危险性，请务必小心操作。</source>
        <translation>1. This program moves your files: please use it with care.</translation>
    </message>
    <message>
        <source>2.所选目录指定类型的文件将全部重新排列！请确保所选目录正确！</source>
        <translation>2. Every file of the chosen types in the selected folders will be rearranged! Make sure these are the right folders!</translation>
    </message>
    <message>
        <source>3.万一操作错误，请使用本程序自带的恢复功能！</source>
        <translation>3. If anything goes wrong, undo it with the restore function of this program!</translation>
    </message>
    <message>
        <source>是否继续？</source>
        <translation>Continue?</translation>
    </message>
    <message>
        <source>終わり！</source>
        <translation>Done!</translation>
    </message>
    <message>
        <source>文件整理到目录中啦！</source>
        <translation>The files have been sorted into folders!</translation>
    </message>
    <message>
        <source>耗时:%1分%2秒</source>
        <translation>Time taken: %1 min %2 s</translation>
    </message>
    <message>
        <source>有%1个文件留在原处。</source>
        <translation>%1 file(s) were left where they were.</translation>
    </message>
</context>
</TS>
