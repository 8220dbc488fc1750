#pragma once

#include <QtGlobal>

// The texts of the OK button's run, in the program's own language. The run builds its questions and messages from
// them one line each; the dialog shows every line in the interface's language (RunText). In a text with blanks,
// %n is a count and %1, %2 are filled with any text (a folder, a time).

inline constexpr const char* kRunPickerTitle = QT_TRANSLATE_NOOP("RunText", "请选择文件夹");
inline constexpr const char* kRunHint = QT_TRANSLATE_NOOP("RunText", "提示");
inline constexpr const char* kRunWarningLines[] = {
    QT_TRANSLATE_NOOP("RunText", "1.本程序具有一定的危险性，请务必小心操作。"),
    QT_TRANSLATE_NOOP("RunText", "2.所选目录指定类型的文件将全部重新排列！请确保所选目录正确！"),
    QT_TRANSLATE_NOOP("RunText", "3.万一操作错误，请使用本程序自带的恢复功能！"),
    QT_TRANSLATE_NOOP("RunText", "是否继续？"),
};

// What the warning adds: what will be moved.
inline constexpr const char* kRunWillSort = QT_TRANSLATE_NOOP("RunText", "将要整理：");
inline constexpr const char* kRunFolderFound = QT_TRANSLATE_N_NOOP("RunText", "%1：找到%n个文件");
inline constexpr const char* kRunFolderMissing = QT_TRANSLATE_NOOP("RunText", "%1：文件夹不存在，不会处理");
inline constexpr const char* kRunSingleFiles = QT_TRANSLATE_N_NOOP("RunText", "%n个单独的文件，整理到%1中");
inline constexpr const char* kRunMoreFolders = QT_TRANSLATE_N_NOOP("RunText", "还有%n个文件夹");
inline constexpr const char* kRunHomeFolder = QT_TRANSLATE_NOOP("RunText", "注意：%1 是你的主文件夹！");
inline constexpr const char* kRunFileSystemRoot = QT_TRANSLATE_NOOP("RunText", "注意：%1 是一个文件系统的根目录！");

// What the warning adds: the choices that differ from the defaults.
inline constexpr const char* kRunChoicesHead = QT_TRANSLATE_NOOP("RunText", "与默认不同的选项：");
inline constexpr const char* kRunChoiceFolderName = QT_TRANSLATE_NOOP("RunText", "尺寸文件夹的名称：%1");
inline constexpr const char* kRunChoiceExclude = QT_TRANSLATE_NOOP("RunText", "跳过的名称：%1");
inline constexpr const char* kRunChoiceHidden = QT_TRANSLATE_NOOP("RunText", "也整理隐藏文件夹（名称以 . 开头）");
inline constexpr const char* kRunChoiceDepth = QT_TRANSLATE_N_NOOP("RunText", "最多进入%n层子文件夹");
inline constexpr const char* kRunChoiceDisplayed = QT_TRANSLATE_NOOP("RunText", "按显示尺寸（考虑旋转和像素宽高比）");
inline constexpr const char* kRunChoiceMainStream = QT_TRANSLATE_NOOP("RunText", "按主画面（默认的或最大的视频流）");

// The final message: what became of the run (caption and first line), the time taken, then what happened.
inline constexpr const char* kRunDoneCaption = QT_TRANSLATE_NOOP("RunText", "終わり！");
inline constexpr const char* kRunStoppedCaption = QT_TRANSLATE_NOOP("RunText", "已停止");
inline constexpr const char* kRunTroubleCaption = QT_TRANSLATE_NOOP("RunText", "完成，但有问题");
inline constexpr const char* kRunNothingCaption = QT_TRANSLATE_NOOP("RunText", "什么也没做");
inline constexpr const char* kRunStoppedMoved = QT_TRANSLATE_N_NOOP("RunText", "运行已停止，%n个文件已移动。");
inline constexpr const char* kRunStoppedRestored = QT_TRANSLATE_N_NOOP("RunText", "运行已停止，%n个文件已放回原处。");
inline constexpr const char* kRunTroubleMoved = QT_TRANSLATE_N_NOOP("RunText", "%n个文件已移动，但有的事没有做成。");
inline constexpr const char* kRunTroubleRestored =
    QT_TRANSLATE_N_NOOP("RunText", "%n个文件已放回原处，但有的事没有做成。");
inline constexpr const char* kRunNothingDone = QT_TRANSLATE_NOOP("RunText", "没有移动任何文件。");
inline constexpr const char* kRunNoPathExists = QT_TRANSLATE_NOOP("RunText", "给出的路径都不存在，什么也没做：");
inline constexpr const char* kRunTimeTaken = QT_TRANSLATE_NOOP("RunText", "耗时:%1分%2秒");
inline constexpr const char* kRunSorted = QT_TRANSLATE_NOOP("RunText", "文件整理到目录中啦！");
inline constexpr const char* kRunNothingMoved = QT_TRANSLATE_NOOP("RunText", "没有需要移动的文件。");
inline constexpr const char* kRunRestored = QT_TRANSLATE_N_NOOP("RunText", "%n个文件已放回原处。");
inline constexpr const char* kRunInPlace = QT_TRANSLATE_N_NOOP("RunText", "%n个文件已在其尺寸文件夹中。");
inline constexpr const char* kRunNoSuchFolder = QT_TRANSLATE_NOOP("RunText", "文件夹不存在：%1");
inline constexpr const char* kRunNoLog = QT_TRANSLATE_NOOP("RunText", "没有可恢复的移动日志：%1");
inline constexpr const char* kRunWrittenFor = QT_TRANSLATE_NOOP("RunText", "%1：移动日志写入时，此文件夹位于 %2");
inline constexpr const char* kRunStopped = QT_TRANSLATE_N_NOOP("RunText", "%n个文件未处理，留在原处。");
inline constexpr const char* kRunNotReached = QT_TRANSLATE_NOOP("RunText", "未处理的文件夹：%1");
inline constexpr const char* kRunNotMoved = QT_TRANSLATE_N_NOOP("RunText", "%n个文件无法移动：");
inline constexpr const char* kRunMoreNotMoved = QT_TRANSLATE_N_NOOP("RunText", "还有%n个，详细信息中列出了每一个。");
inline constexpr const char* kRunSystemSays = QT_TRANSLATE_NOOP("RunText", "系统报告：%1");
inline constexpr const char* kRunNoVideoSize = QT_TRANSLATE_N_NOOP("RunText", "有%n个文件读不出画面尺寸，留在原处。");
inline constexpr const char* kRunUnlisted = QT_TRANSLATE_NOOP("RunText", "这个文件夹中的文件无法列出");
inline constexpr const char* kRunUndo =
    QT_TRANSLATE_NOOP("RunText", "撤销这些移动：在文件夹栏填入 %1，勾选“根据log恢复”，按确定。");

// Why a file could not be moved (sorted or put back).
inline constexpr const char* kRunReasonUnloggableName = QT_TRANSLATE_NOOP("RunText", "文件名无法写入移动日志");
inline constexpr const char* kRunReasonLibraryMissing = QT_TRANSLATE_NOOP("RunText", "无法加载 MediaInfo 库");
inline constexpr const char* kRunReasonFolderFailed = QT_TRANSLATE_NOOP("RunText", "无法创建所需的文件夹");
inline constexpr const char* kRunReasonMoveFailed = QT_TRANSLATE_NOOP("RunText", "移动失败");
inline constexpr const char* kRunReasonNotRecorded = QT_TRANSLATE_NOOP("RunText", "无法先把这次移动记录到日志中");
inline constexpr const char* kRunReasonPlaceTaken = QT_TRANSLATE_NOOP("RunText", "原来的位置已被占用");
inline constexpr const char* kRunReasonMissing = QT_TRANSLATE_NOOP("RunText", "文件已不在日志所记的位置");
inline constexpr const char* kRunReasonRefused =
    QT_TRANSLATE_NOOP("RunText", "日志中的这一行指向文件夹之外，或不是规范的绝对路径");
inline constexpr const char* kRunReasonLink = QT_TRANSLATE_NOOP("RunText", "这是链接，链接从不移动");
inline constexpr const char* kRunReasonNotRegular = QT_TRANSLATE_NOOP("RunText", "这不是普通文件");
inline constexpr const char* kRunReasonNoCommonFolder =
    QT_TRANSLATE_NOOP("RunText", "所列文件在 / 之下没有共同的文件夹，尺寸文件夹无处可放");

// Why a folder's move record could not be used.
inline constexpr const char* kRunRecordBusy =
    QT_TRANSLATE_NOOP("RunText", "另一个运行正在处理这个文件夹，这个文件夹未作处理");
inline constexpr const char* kRunRecordTooLarge =
    QT_TRANSLATE_NOOP("RunText", "移动日志大于 1 GiB，不是本程序写的日志，未作处理");
inline constexpr const char* kRunRecordLink =
    QT_TRANSLATE_NOOP("RunText", "这是一个链接，移动记录从不跟随链接，没有移动任何文件");
inline constexpr const char* kRunRecordUnloggable =
    QT_TRANSLATE_NOOP("RunText", "移动日志是在这个文件夹还有另一个路径时写的，而日志的行无法写下现在的路径（其中有“->"
                                 "”或换行）；什么都没有做：请把文件夹改回不含它们的名字");

// The restore's choice when a folder's record keeps more than one run.
inline constexpr const char* kRunRestoreLastLines[] = {
    QT_TRANSLATE_NOOP("RunText", "移动日志记录了多次运行。"),
    QT_TRANSLATE_NOOP("RunText", "是：只撤销最近一次运行，之前各次运行的整理保留。"),
    QT_TRANSLATE_NOOP("RunText", "否：全部恢复，回到第一次整理之前。"),
};

// A folder-name template from the settings file that would put size folders outside the folder.
inline constexpr const char* kRunBadFolderName =
    QT_TRANSLATE_NOOP("RunText", "尺寸文件夹的名称模板“%1”不可用：它不能为空，不能以 / 开头，各段不能为空、“.”或“..”，"
                                 "大括号只能是 {width}、{height} 或 {class}。没有移动任何文件。");

/// The texts with blanks, which RunText recognises in a line by their fixed parts.
inline constexpr const char* kRunTemplates[] = {
    kRunFolderFound,     kRunFolderMissing, kRunSingleFiles,  kRunMoreFolders,      kRunHomeFolder,
    kRunFileSystemRoot,  kRunTimeTaken,     kRunRestored,     kRunInPlace,          kRunNoSuchFolder,
    kRunNoLog,           kRunStopped,       kRunNotReached,   kRunNotMoved,         kRunSystemSays,
    kRunNoVideoSize,     kRunBadFolderName, kRunStoppedMoved, kRunStoppedRestored,  kRunTroubleMoved,
    kRunTroubleRestored, kRunMoreNotMoved,  kRunUndo,         kRunChoiceFolderName, kRunChoiceExclude,
    kRunChoiceDepth,     kRunWrittenFor,
};
