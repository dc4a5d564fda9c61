/*
 * Holds the program's fixed texts as UTF-8 strings, for exact comparison with what a dialogue
 * shows. Texts ending in a bare line feed are written as the program writes them. On a
 * pseudo-terminal the screen shows CR LF in their place, so a match against the screen must add
 * the CR itself.
 */
#pragma once

// The program's texts, written out independently of the code under test, to
// build the exact output expected of a dialogue.

#include <string>

namespace quenvale::testing {

inline const std::string banner = "Quenvalev0.1.0 by the Quenvale developers\n";
inline const std::string originPrompt = "请输入原始密码(origin password):";
inline const std::string originAgainPrompt = "读取失败，请重新输入原始密码(origin password again):";
// The trailing space belongs to the prompt; originPrompt has none.
inline const std::string scenePrompt = "请输入场景代码(scene code): ";
inline const std::string menu =
    "==============\nd:数字(digit)\nl:小写字母(lower letter)\nu:大写字母(upper letter)\n"
    "p:符号(punctuation)\n==============\n";
inline const std::string selectionPrompt =
    "请输入包含的字符代号，比如包含字母数字[dul]，直接回车使用默认值[dulp]: ";
inline const std::string selected = "您选择了(selected):";
inline const std::string noClassNotice =
    "未选择任何字符类型，请重新输入(no character class selected, try again)\n";
inline const std::string heading = "生成的分发密码为:\n";
inline const std::string tooLongNotice =
    "输入超过终端一行的长度，请重新输入(longer than a terminal line holds, type it again)\n";
inline const std::string foreignNotice =
    "终端属于另一个会话，不从中读取密码(the terminal belongs to another session: nothing is read from it)\n";
inline const std::string closeNotice = "按回车键关闭窗口(press Enter to close the window)";

}  // namespace quenvale::testing
