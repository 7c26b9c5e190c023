// The workspace's fixed texts and the small rules that turn its state into display text: slot
// statuses and their colours, the names shown, the source line, the level line and the hint of
// the decision form. Pure, so the rules can be checked without a document.
import { baseName, formatSeconds } from '../reference-engine.js';

const MIB = 1024 * 1024;

export const TEXT = Object.freeze({
  startStatus: '选择两个本地短音频开始。音频只在本机解码，不会上传。',
  savedFilesStatus: '工程保留了文件名与片段参数，但音频不会写入工程。请重新选择这两个文件后才能试听。',
  loadedOne: (slot) => `已载入 ${slot.toUpperCase()} 片段。再选择另一个音频即可比较。`,
  waitingLevel: '电平：等待两个文件都载入。',
  emptyLevel: '电平：未载入片段。RMS 近似匹配不是 LUFS 标准化。',
  playerRefused: '播放器没有接受这两段音频。请缩短片段、换用 WAV，或检查原生试听是否可用。',
  chooseTwo: '请先选择两个音频文件。',
  playerNotReady: '播放器未就绪，暂时不能试听。',
  playerDidNotStart: '播放器没有开始播放，请再试一次。',
  finished: '已到片段末尾（循环关闭）。',
  startInvalid: '起点必须是不小于 0 的数字。',
  settingFailed: '这次设置没有生效，请再试一次。',
  revealed: '已揭晓文件名。比较记录里始终会保存文件名。',
  liveTrack: '正在听当前轨道。',
  liveReference: '正在听 A 槽参考。',
  liveStartedTrack: '正在听当前轨道；参考位置继续前进。',
  liveStartedReference: '正在听 A 槽参考；当前轨道已淡出。',
  liveNeedsA: '先在 A 槽选择参考曲；B 槽可以留空。',
  liveTooShort: 'A 槽剩余片段太短，请调整起点。',
  liveRefused: '参考曲载入失败。',
  saveNoChoice: '先选择这次的判断。',
  saveNoChoiceToast: '先选择一个判断，再保存对比记录。',
  saveNoFiles: '工程恢复后缺少音频，请重新选择两个文件。',
  saveNoFilesToast: '请重新选择 A/B 音频后再保存记录。',
  saveNoRange: '当前没有有效试听区间，请先修正起点或共同长度。',
  saveNoRangeToast: '没有有效试听区间，不能记录这次判断。',
  saveInvalid: '对比记录无效。',
  saveFailedToast: '对比记录未能保存。',
  saved: '已保存。',
  savedToast: (label) => `已保存对比记录：${label}。`,
  commitFailed: '对比记录未能写入工程状态，请导出记录备份。',
  exporting: '正在导出参考对比记录。',
  exported: '已导出参考对比记录。',
  noExportChannel: '没有可用的导出通道，请从主界面导出记录。',
  exportFailed: '导出失败，请稍后再试。',
  tooManyTags: '原因标签最多选择 8 个。',
});

export const SLOT_STATUS = Object.freeze({
  empty: Object.freeze({ code: 'empty', message: '未选择文件' }),
  savedNeedsFile: Object.freeze({ code: 'needs-file', message: '需重新选择文件（工程只保存文件名与片段参数）' }),
  needsFile: Object.freeze({ code: 'needs-file', message: '需重新选择文件' }),
  decoding: Object.freeze({ code: 'decoding', message: '正在解码…' }),
  ready: Object.freeze({ code: 'ready', message: '已解码，可以比较。' }),
  readyUncached: Object.freeze({ code: 'ready', message: '已解码，可以比较。源音频未缓存，调整起点时会重新解码。' }),
});

const ERROR_PARTS = ['fail', 'error', 'invalid', 'too-large', 'too-long', 'corrupt', 'unsupported', 'silent',
  'no-valid', 'cache-limit', 'decode'];
const WARNING_PARTS = ['loading', 'decoding', 'warn', 'needs-file', 'clamped', 'limited'];

/** "error", "warning" or "" for a slot status code. */
export function slotTone(code) {
  const text = typeof code === 'string' ? code : '';
  if (ERROR_PARTS.some((part) => text.includes(part))) return 'error';
  if (WARNING_PARTS.some((part) => text.includes(part))) return 'warning';
  return '';
}

/** The lower-case extension of a file name with its dot (".wav"), or "". */
export function extensionOf(name) {
  const base = baseName(name);
  const dot = base.lastIndexOf('.');
  return dot > 0 ? base.slice(dot).toLowerCase() : '';
}

/** The name a slot card shows, hidden or not. */
export function shownName({ fileName, savedName, hidden }) {
  if (!fileName && !savedName) return '未选择文件';
  if (hidden) {
    const extension = fileName ? extensionOf(fileName) : '';
    return extension ? `名称已隐藏 · ${extension}` : '名称已隐藏';
  }
  return baseName(fileName || savedName) || '未命名文件';
}

/** "44.1 kHz", "48 kHz": no decimal for whole kilohertz. */
export function rateText(rate) {
  const khz = rate / 1000;
  return `${Number.isInteger(khz) ? khz : khz.toFixed(1)} kHz`;
}

/** The slot's source line: "源 0:12.34 · 44.1 kHz · 2 声道", "正在读取…" or "源 —". */
export function sourceLine(meta, decoding) {
  if (decoding) return '正在读取…';
  if (!meta) return '源 —';
  return `源 ${[formatSeconds(meta.duration), rateText(meta.sampleRate), `${meta.channelCount} 声道`].join(' · ')}`;
}

/** { text, tone } of the level line. */
export function levelLine({ prepared, note, planMessage }) {
  if (prepared) {
    const code = prepared.match.code;
    return {
      text: `${prepared.match.message} 两段裁剪后 ${(prepared.bytes / MIB).toFixed(1)} MB。`,
      tone: code === 'matched' || code === 'original' ? '' : 'warning',
    };
  }
  if (note) return note;
  if (planMessage) return planMessage;
  return { text: TEXT.emptyLevel, tone: '' };
}

/** The decision form's hint, first of its cases. */
export function decisionHint({ choice, filesReady, prepared, hidden }) {
  if (!choice) return '先选择 A 更好、B 更好、都可以或都不选，再保存。';
  if (!filesReady) return '工程恢复后缺少音频：请重新选择 A 与 B 两个文件后再保存记录。';
  if (!prepared) return '当前没有有效试听区间（检查起点与共同长度），修正后才能记录判断。';
  return `会记录：判断、原因标签、备注、日期、文件名${hidden ? '（名称保持隐藏，但记录里会保存文件名）' : ''}。`;
}

/** The slot status after a decoder threw: its code and a message naming the file. */
export function decodeFailure(error, fileName) {
  const code = error && typeof error.code === 'string' && error.code ? error.code : 'decode-failed';
  const own = error && typeof error.message === 'string' ? error.message.trim() : '';
  if (code === 'source-too-long' && own) return { code, message: own };
  let message = `无法解码「${baseName(fileName)}」。文件可能损坏或格式不受支持。`;
  if (own && !/decodeAudioData/i.test(own)) message += `（${own.slice(0, 120)}）`;
  return { code, message };
}

/** The line under a recorded decision: segment, level mode and tags joined by " · ". */
export function decisionDetail(record, tagLabels) {
  const parts = [];
  const { segment } = record;
  if (segment) {
    parts.push(`片段 ${segment.length.toFixed(2)} 秒 · 起点 A ${segment.startA.toFixed(2)} / B ${segment.startB.toFixed(2)}`);
  }
  parts.push(segment && segment.match ? 'RMS 近似匹配' : '原始电平');
  for (const tag of record.reasonTags) if (tagLabels[tag]) parts.push(tagLabels[tag]);
  return parts.join(' · ');
}
