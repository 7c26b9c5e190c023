/*
 * Holds the user's sentences as UTF-8 literals, and one helper that makes a juce::String of them.
 * The collection job hands a constant to its fail(), which passes it through text().
 */
#pragma once

#include <juce_core/juce_core.h>

/** The sentences the collection answers with. The page shows them to the user as they are,
    so each one is kept here once, byte for byte.
*/
namespace kibbo::library::messages
{
// The plain juce::String constructor expects ASCII from a char pointer, so these Chinese sentences
// need fromUTF8() to come out right.
inline juce::String text (const char* utf8)   { return juce::String::fromUTF8 (utf8); }

inline const char* const busy               = "素材库正忙，请稍后重试。";
inline const char* const cannotCreateRoot   = "无法创建本机素材目录。";
inline const char* const unreadableIndex    = "素材索引无法读取，原始文件仍保留在本机。";
// addEntry() gives this one answer to several refusals. The 500 is fixed text and has to agree
// with maxEntries.
inline const char* const addRefused         = "素材记录无效、重复或已达到 500 条上限。";
inline const char* const addAudioInvalid    = "无法识别音频或超出内存预算，请使用 WAV/MP3。";
inline const char* const addAudioNotWritten = "无法保存音频，请检查磁盘空间。";
inline const char* const addIndexNotSaved   = "音频已保留，但索引保存失败，请重试。";
// The 16 MB is fixed text too and has to agree with the limit fitsManifestLimit() applies.
inline const char* const addIndexFull       = "素材索引已达到 16 MB 上限，无法再添加；请先缩短已有素材的备注。";
inline const char* const badId              = "素材标识无效。";
inline const char* const noSuchEntry        = "素材记录不存在。";
inline const char* const audioMissing       = "音频文件已丢失，请重新定位。";
inline const char* const patchInvalid       = "素材修改无效。";
inline const char* const patchNotSaved      = "修改未能保存，请重试。";
inline const char* const patchIndexFull     = "修改会让素材索引超过 16 MB 上限，未保存；请缩短备注或名称。";
inline const char* const replaceInvalid     = "替换音频无效。";
inline const char* const replaceNotWritten  = "无法重新连接音频。";
inline const char* const unknownAction      = "未知素材操作。";
inline const char* const clipInvalid        = "WAV 片段无效。";
inline const char* const clipFolderFailed   = "无法准备导出片段。";
inline const char* const clipNotWritten     = "无法写入导出片段。";
} // namespace kibbo::library::messages
