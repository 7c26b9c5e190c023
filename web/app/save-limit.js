// The plug-in keeps a project profile of at most 1,048,576 characters and refuses anything
// longer. The work log and the reference records keep budgets of their own, but the quick notes
// do not, so a profile can outgrow the limit; then the user must hear which part to trim.

export const PROFILE_CHARACTER_LIMIT = 1048576;

const PARTS = Object.freeze([
  ['notes', '便签'],
  ['worklog', '工作日志'],
  ['reference', '参考对比记录'],
  ['tempoTool', '节奏工具设置'],
  ['games', '游戏进度'],
]);

/** The plug-in counts code points; a pair of UTF-16 surrogates is one of them. */
function codePoints(text) {
  const pairs = text.match(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g);
  return text.length - (pairs ? pairs.length : 0);
}

/** Nothing when the profile text fits; else the message naming its largest part. */
export function oversizeMessage(profile, text) {
  // UTF-16 units never undercount code points, so the common case needs no count.
  if (text.length <= PROFILE_CHARACTER_LIMIT) return '';
  const characters = codePoints(text);
  if (characters <= PROFILE_CHARACTER_LIMIT) return '';
  let largest = PARTS[0];
  let largestSize = -1;
  for (const part of PARTS) {
    const size = codePoints(JSON.stringify(profile[part[0]] ?? null));
    if (size > largestSize) {
      largest = part;
      largestSize = size;
    }
  }
  return `未能保存到 DAW 工程：工程数据 ${characters} 字符，超过插件 ${PROFILE_CHARACTER_LIMIT} 字符的上限；`
    + `其中${largest[1]}占 ${largestSize} 字符，请先导出再删减。`;
}
