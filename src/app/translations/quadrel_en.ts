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
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Quadrel，%1 版</source>
        <translation>Quadrel, version %1</translation>
    </message>
    <message>
        <source>版权所有 (C) Quadrel 的作者们，MIT 许可证</source>
        <translation>Copyright (C) the Quadrel authors, MIT licence</translation>
    </message>
    <message>
        <source>使用 MediaInfo 库（BSD-2-Clause 许可证）</source>
        <translation>Uses the MediaInfo library (BSD-2-Clause licence)</translation>
    </message>
</context>
<context>
    <name>COptionsDlg</name>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>文件类型（以 | 分隔）：</source>
        <translation>File types (separated by |):</translation>
    </message>
    <message>
        <source>文件夹名称（{width}、{height}、{class}，/ 表示子文件夹）：</source>
        <translation>Folder name ({width}, {height}, {class}; / for sub-folders):</translation>
    </message>
    <message>
        <source>按显示尺寸（旋转、像素宽高比）</source>
        <translation>Use the displayed size (rotation, pixel aspect ratio)</translation>
    </message>
    <message>
        <source>测量主画面（默认的视频流，否则最大的）</source>
        <translation>Measure the main picture (the default video stream, else the largest)</translation>
    </message>
    <message>
        <source>也整理隐藏文件夹（以“.”开头，如回收站）</source>
        <translation>Also sort hidden folders (names starting with “.”, such as the trash)</translation>
    </message>
    <message>
        <source>跳过的名称（以 | 分隔）：</source>
        <translation>Names to pass by (separated by |):</translation>
    </message>
    <message>
        <source>不限</source>
        <translation>All</translation>
    </message>
    <message>
        <source>子文件夹层数：</source>
        <translation>Sub-folder levels:</translation>
    </message>
    <message>
        <source>记住路径</source>
        <translation>Remember paths</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>不可用：名称为空</source>
        <translation>Not usable: the name is empty</translation>
    </message>
    <message>
        <source>不可用：有一段为空（“//”，或以 / 结尾）</source>
        <translation>Not usable: a piece is empty (“//”, or a / at the end)</translation>
    </message>
    <message>
        <source>不可用：不能以 / 开头</source>
        <translation>Not usable: it must not start with /</translation>
    </message>
    <message>
        <source>不可用：“.”和“..”不能作为一段</source>
        <translation>Not usable: “.” and “..” cannot be a piece</translation>
    </message>
    <message>
        <source>不可用：%1 不是 {width}、{height} 或 {class}</source>
        <translation>Not usable: %1 is not {width}, {height} or {class}</translation>
    </message>
    <message>
        <source>不可用：第一段不能是记录文件夹“merrowin”</source>
        <translation>Not usable: the first piece cannot be the record folder “merrowin”</translation>
    </message>
    <message>
        <source>不可用：含有“-&gt;”、换行或其他控制字符，移动日志无法记录</source>
        <translation>Not usable: it holds “-&gt;”, a line break or another control character, which the move log cannot hold</translation>
    </message>
    <message>
        <source>不可用：有一段给出的名称太长</source>
        <translation>Not usable: a piece gives a name that is too long</translation>
    </message>
</context>
<context>
    <name>CProgressStrip</name>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 分 %2 秒</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 小时 %2 分 %3 秒</source>
        <translation>%1 h %2 min %3 s</translation>
    </message>
    <message>
        <source>恢复中</source>
        <translation>restoring</translation>
    </message>
    <message>
        <source>测量中</source>
        <translation>measuring</translation>
    </message>
    <message>
        <source>移动中</source>
        <translation>moving</translation>
    </message>
    <message>
        <source>%1 个/秒</source>
        <translation>%1 files/s</translation>
    </message>
    <message>
        <source>剩余 %1</source>
        <translation>%1 left</translation>
    </message>
</context>
<context>
    <name>CQuadrelApp</name>
    <message>
        <source>用法：quadrel [文件或文件夹…]
按画面尺寸把视频整理到“宽_高”文件夹中（如 1920_1080）。
给出的文件和文件夹填入对话框的两个栏目，确认后立即处理。

  --help     显示此用法并退出
  --version  显示版本并退出

名为 --help 的文件或文件夹请写成 ./--help。</source>
        <translation>Usage: quadrel [FILE-OR-FOLDER...]
Sorts videos into WIDTH_HEIGHT folders (such as 1920_1080) by picture size.
The files and folders given fill the dialog&apos;s two fields and are processed once confirmed.

  --help     show this usage and exit
  --version  show the version and exit

A file or folder named --help is given as ./--help.</translation>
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
        <source>选项(&amp;O)...</source>
        <translation>&amp;Options...</translation>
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
    <message>
        <source>文件，多个用 | 分隔</source>
        <translation>Files, several separated by |</translation>
    </message>
    <message>
        <source>文件夹，多个用 | 分隔</source>
        <translation>Folders, several separated by |</translation>
    </message>
    <message numerus="yes">
        <source>还有%n个</source>
        <translation>
            <numerusform>and %n more</numerusform>
            <numerusform>and %n more</numerusform>
        </translation>
    </message>
    <message>
        <source>停 止(&amp;S)</source>
        <translation>&amp;Stop</translation>
    </message>
    <message>
        <source>设置文件大于 1 MiB，没有读取。</source>
        <translation>The settings file is larger than 1 MiB and was not read.</translation>
    </message>
    <message>
        <source>设置文件无法读取：%1</source>
        <translation>The settings file could not be read: %1</translation>
    </message>
    <message>
        <source>本次使用默认设置。此文件保持原样，不会被自动改写；在“选项”中按确定，才会用其中显示的设置替换它。</source>
        <translation>The defaults are used this time. The file is left as it is and never written on its own; only OK in the Options replaces it with the settings shown there.</translation>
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
        <source>将要整理：</source>
        <translation>To be sorted:</translation>
    </message>
    <message numerus="yes">
        <source>%1：找到%n个文件</source>
        <translation>
            <numerusform>%1: %n file found</numerusform>
            <numerusform>%1: %n files found</numerusform>
        </translation>
    </message>
    <message>
        <source>%1：文件夹不存在，不会处理</source>
        <translation>%1: the folder does not exist and is left out</translation>
    </message>
    <message numerus="yes">
        <source>%n个单独的文件，整理到%1中</source>
        <translation>
            <numerusform>%n single file, sorted into %1</numerusform>
            <numerusform>%n single files, sorted into %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还有%n个文件夹</source>
        <translation>
            <numerusform>and %n more folder</numerusform>
            <numerusform>and %n more folders</numerusform>
        </translation>
    </message>
    <message>
        <source>注意：%1 是你的主文件夹！</source>
        <translation>Caution: %1 is your home folder!</translation>
    </message>
    <message>
        <source>注意：%1 是一个文件系统的根目录！</source>
        <translation>Caution: %1 is the top folder of a whole file system!</translation>
    </message>
    <message>
        <source>没有需要移动的文件。</source>
        <translation>There was nothing to move.</translation>
    </message>
    <message numerus="yes">
        <source>%n个文件已放回原处。</source>
        <translation>
            <numerusform>%n file was put back where it was.</numerusform>
            <numerusform>%n files were put back where they were.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n个文件已在其尺寸文件夹中。</source>
        <translation>
            <numerusform>%n file was in its size folder already.</numerusform>
            <numerusform>%n files were in their size folders already.</numerusform>
        </translation>
    </message>
    <message>
        <source>文件夹不存在：%1</source>
        <translation>The folder does not exist: %1</translation>
    </message>
    <message>
        <source>没有可恢复的移动日志：%1</source>
        <translation>No move log to restore from in: %1</translation>
    </message>
    <message>
        <source>%1：移动日志写入时，此文件夹位于 %2</source>
        <translation>%1: the move log was written when this folder was %2</translation>
    </message>
    <message>
        <source>移动日志记录了多次运行。</source>
        <translation>The move log records more than one run.</translation>
    </message>
    <message>
        <source>是：只撤销最近一次运行，之前各次运行的整理保留。</source>
        <translation>Yes: undo the last run only; the earlier runs stay sorted.</translation>
    </message>
    <message>
        <source>否：全部恢复，回到第一次整理之前。</source>
        <translation>No: restore everything, back to before the first sort.</translation>
    </message>
    <message>
        <source>未处理的文件夹：%1</source>
        <translation>Folder not handled: %1</translation>
    </message>
    <message>
        <source>尺寸文件夹的名称模板“%1”不可用：它不能为空，不能以 / 开头，各段不能为空、“.”或“..”，大括号只能是 {width}、{height} 或 {class}。没有移动任何文件。</source>
        <translation>The folder-name template “%1” cannot be used: it must not be empty or start with /, no piece of it may be empty, “.” or “..”, and braces may only be {width}, {height} or {class}. Nothing was moved.</translation>
    </message>
    <message>
        <source>系统报告：%1</source>
        <translation>The system says: %1</translation>
    </message>
    <message numerus="yes">
        <source>有%n个文件读不出画面尺寸，留在原处。</source>
        <translation>
            <numerusform>%n file has no picture size that could be read, and stayed where it was.</numerusform>
            <numerusform>%n files have no picture size that could be read, and stayed where they were.</numerusform>
        </translation>
    </message>
    <message>
        <source>文件名无法写入移动日志</source>
        <translation>Its name cannot be written to the move log.</translation>
    </message>
    <message>
        <source>无法加载 MediaInfo 库</source>
        <translation>The MediaInfo library could not be loaded.</translation>
    </message>
    <message>
        <source>无法创建所需的文件夹</source>
        <translation>A folder it needed could not be made.</translation>
    </message>
    <message>
        <source>移动失败</source>
        <translation>The move failed.</translation>
    </message>
    <message>
        <source>无法先把这次移动记录到日志中</source>
        <translation>The move could not be recorded in the log first.</translation>
    </message>
    <message>
        <source>原来的位置已被占用</source>
        <translation>Its old place is taken.</translation>
    </message>
    <message>
        <source>文件已不在日志所记的位置</source>
        <translation>It is no longer where the log says.</translation>
    </message>
    <message>
        <source>日志中的这一行指向文件夹之外，或不是规范的绝对路径</source>
        <translation>Its log line names a place outside the folder, or is not a clean absolute path.</translation>
    </message>
    <message>
        <source>这是链接，链接从不移动</source>
        <translation>It is a link; links are never moved.</translation>
    </message>
    <message>
        <source>这不是普通文件</source>
        <translation>It is not a regular file.</translation>
    </message>
    <message>
        <source>所列文件在 / 之下没有共同的文件夹，尺寸文件夹无处可放</source>
        <translation>The files named share no folder below /, where their size folders would go.</translation>
    </message>
    <message>
        <source>另一个运行正在处理这个文件夹，这个文件夹未作处理</source>
        <translation>Another run is working on this folder; it was left alone.</translation>
    </message>
    <message>
        <source>移动日志大于 1 GiB，不是本程序写的日志，未作处理</source>
        <translation>The move log is larger than 1 GiB: it is no log this program wrote, and it was left alone.</translation>
    </message>
    <message>
        <source>这是一个链接，移动记录从不跟随链接，没有移动任何文件</source>
        <translation>A link, which the move record never follows; nothing was moved.</translation>
    </message>
    <message>
        <source>移动日志是在这个文件夹还有另一个路径时写的，而日志的行无法写下现在的路径（其中有“-&gt;”或换行）；什么都没有做：请把文件夹改回不含它们的名字</source>
        <translation>The move log was written when this folder had another path, and no line of it can hold this one (it holds &quot;-&gt;&quot; or a line break); nothing was done: give the folder back a name without them.</translation>
    </message>
    <message>
        <source>与默认不同的选项：</source>
        <translation>Choices that differ from the defaults:</translation>
    </message>
    <message>
        <source>尺寸文件夹的名称：%1</source>
        <translation>Size folders named: %1</translation>
    </message>
    <message>
        <source>跳过的名称：%1</source>
        <translation>Names passed by: %1</translation>
    </message>
    <message>
        <source>也整理隐藏文件夹（名称以 . 开头）</source>
        <translation>Hidden folders (names starting with .) are sorted too</translation>
    </message>
    <message numerus="yes">
        <source>最多进入%n层子文件夹</source>
        <translation>
            <numerusform>At most %n level of sub-folders</numerusform>
            <numerusform>At most %n levels of sub-folders</numerusform>
        </translation>
    </message>
    <message>
        <source>按显示尺寸（考虑旋转和像素宽高比）</source>
        <translation>The displayed size is used (rotation and pixel aspect ratio)</translation>
    </message>
    <message>
        <source>按主画面（默认的或最大的视频流）</source>
        <translation>The main picture is measured (the default or largest video stream)</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>完成，但有问题</source>
        <translation>Finished with problems</translation>
    </message>
    <message>
        <source>什么也没做</source>
        <translation>Nothing done</translation>
    </message>
    <message numerus="yes">
        <source>运行已停止，%n个文件已移动。</source>
        <translation>
            <numerusform>The run was stopped; %n file was moved.</numerusform>
            <numerusform>The run was stopped; %n files were moved.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>运行已停止，%n个文件已放回原处。</source>
        <translation>
            <numerusform>The run was stopped; %n file was put back.</numerusform>
            <numerusform>The run was stopped; %n files were put back.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n个文件已移动，但有的事没有做成。</source>
        <translation>
            <numerusform>%n file was moved, but not everything could be done.</numerusform>
            <numerusform>%n files were moved, but not everything could be done.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n个文件已放回原处，但有的事没有做成。</source>
        <translation>
            <numerusform>%n file was put back, but not everything could be done.</numerusform>
            <numerusform>%n files were put back, but not everything could be done.</numerusform>
        </translation>
    </message>
    <message>
        <source>没有移动任何文件。</source>
        <translation>No file was moved.</translation>
    </message>
    <message>
        <source>给出的路径都不存在，什么也没做：</source>
        <translation>None of the given paths exists; nothing was done:</translation>
    </message>
    <message numerus="yes">
        <source>%n个文件未处理，留在原处。</source>
        <translation>
            <numerusform>%n file was not handled and stayed where it was.</numerusform>
            <numerusform>%n files were not handled and stayed where they were.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n个文件无法移动：</source>
        <translation>
            <numerusform>%n file could not be moved:</numerusform>
            <numerusform>%n files could not be moved:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还有%n个，详细信息中列出了每一个。</source>
        <translation>
            <numerusform>%n more; the details list every one.</numerusform>
            <numerusform>%n more; the details list every one.</numerusform>
        </translation>
    </message>
    <message>
        <source>这个文件夹中的文件无法列出</source>
        <translation>The files of this folder could not be listed.</translation>
    </message>
    <message>
        <source>撤销这些移动：在文件夹栏填入 %1，勾选“根据log恢复”，按确定。</source>
        <translation>To undo these moves: put %1 in the folders field, tick “Restore from log” and press OK.</translation>
    </message>
</context>
</TS>
