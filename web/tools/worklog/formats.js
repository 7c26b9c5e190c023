// The work log's files: JSON (restorable), Markdown and plain text (for archives and notes), and
// the JSON import. Pure: the state is repaired before it is written.
import {
  WORKLOG_VERSION, WORKLOG_STATUSES, WORKLOG_STATUS_LABELS, WORKLOG_LIMITS,
  normalizeWorklogState, normalizeNotes, countStatuses,
} from './model.js';

export const WORKLOG_FILES = Object.freeze({
  json: Object.freeze({ filename: 'Kibbo-Games-工作日志.json', mime: 'application/json' }),
  markdown: Object.freeze({ filename: 'Kibbo-Games-工作日志.md', mime: 'text/markdown;charset=utf-8' }),
  text: Object.freeze({ filename: 'Kibbo-Games-工作日志.txt', mime: 'text/plain;charset=utf-8' }),
});

export const IMPORT_TOO_LARGE = '导入内容过大（超过约 400 KB 字符），请检查文件。';

const TITLE = 'Kibbo Games · 制作工作日志';
const MANUAL_NOTE = '手动制作记录；不包含自动识别插件、自动打分或扫描工程文件的结果。';
const HEADING_CHARACTERS = 80;

function isoTime(epoch) {
  const date = new Date(epoch);
  return Number.isNaN(date.getTime()) ? '' : date.toISOString();
}

/** The whole work log as restorable JSON, indented by two spaces. */
export function exportWorklogJSON(state) {
  return JSON.stringify({
    product: 'Kibbo Games',
    kind: 'worklog',
    formatVersion: 1,
    exportedAt: isoTime(Date.now()),
    note: MANUAL_NOTE,
    worklog: normalizeWorklogState(state),
  }, null, 2);
}

// The two readable forms differ only in headings and bullets.
const MARKDOWN = Object.freeze({
  title: (title) => [`# ${title}`, ''],
  heading: (heading) => `## ${heading}`,
  entryHeading: (label, heading) => `### [${label}] ${heading}`,
  field: (line) => `- ${line}`,
  decision: (number, line) => `${number}. ${line}`,
  detail: (line) => `   - ${line}`,
  rule: '---',
});

const TEXT = Object.freeze({
  title: (title) => [`[${title}]`, '='.repeat(32)],
  heading: (heading) => `【${heading}】`,
  entryHeading: (label, heading) => `- [${label}] ${heading}`,
  field: (line) => line,
  decision: (number, line) => `- ${line}`,
  detail: (line) => `  ${line}`,
  rule: '-'.repeat(32),
});

const present = (parts) => parts.filter(Boolean).join(' · ');

function placeLine(record) {
  return present([
    record.versionName && `版本名：${record.versionName}`,
    record.section && `区段：${record.section}`,
  ]);
}

function statusLine(counts) {
  return WORKLOG_STATUSES.map((status) => `${WORKLOG_STATUS_LABELS[status]} ${counts[status]}`).join(' · ');
}

function entryHeading(entry) {
  const first = entry.problem.split('\n')[0].slice(0, HEADING_CHARACTERS);
  return first || '（未写当前问题）';
}

function readableExport(form, state, options) {
  const log = normalizeWorklogState(state);
  const counts = countStatuses(log);
  const lines = [...form.title(TITLE)];
  lines.push(
    `导出时间：${isoTime(Date.now())}`,
    `记录统计：${statusLine(counts)}（共 ${counts.total} 条）`,
    '说明：全部内容由用户手动记录；不包含自动识别插件、自动打分或扫描工程文件的结果。',
    '',
  );

  lines.push(form.heading('下次从这里继续'));
  const card = log.nextSession;
  if (!card) {
    lines.push('（还没有结束本次制作的记录。）');
  } else {
    lines.push(card.text || '（这次没有写下第一步。）');
    lines.push(present([placeLine(card), `更新：${isoTime(card.updatedAt)}`]));
  }
  lines.push('');

  if (log.sessions.length) {
    const session = log.sessions[0];
    lines.push(form.heading('最近一次「结束本次制作」'), `时间：${isoTime(session.endedAt)}`);
    if (session.summary) lines.push(`摘要：${session.summary}`);
    lines.push(`下次第一步：${session.nextFirstStep || '（未填写）'}`, `状态快照：${statusLine(session.counts)}`);
    if (placeLine(session)) lines.push(placeLine(session));
    lines.push('');
  }

  if (!log.entries.length) {
    lines.push(form.heading('结构化记录'), '（还没有结构化记录。可以从旧便签快速转换第一条。）', '');
  }
  for (const status of WORKLOG_STATUSES) {
    const group = log.entries.filter((entry) => entry.status === status);
    if (!group.length) continue;
    const label = WORKLOG_STATUS_LABELS[status];
    lines.push(form.heading(`${label}（${group.length}）`));
    for (const entry of group) {
      lines.push(form.entryHeading(label, entryHeading(entry)));
      const fields = [
        ['当前问题：', entry.problem],
        ['准备尝试：', entry.attempt],
        ['结果：', entry.result],
        ['下一次开工第一步：', entry.nextStep],
      ];
      for (const [name, value] of fields) if (value) lines.push(form.field(name + value));
      lines.push(form.field(present([
        placeLine(entry),
        `记录时间：${isoTime(entry.updatedAt)}`,
        entry.source === 'legacy-note' && '来自旧便签',
      ])));
      lines.push('');
    }
  }

  if (log.decisions.length) {
    lines.push(form.heading('最近决策'));
    log.decisions.forEach((decision, index) => {
      lines.push(form.decision(index + 1, `${isoTime(decision.createdAt)} · ${decision.summary}`));
      const details = [
        decision.choice && `选择：${decision.choice}`,
        decision.reason && `原因：${decision.reason}`,
        decision.referenceIds.length && `参考片段记录 ID：${decision.referenceIds.join(', ')}`,
        placeLine(decision),
      ];
      for (const detail of details) if (detail) lines.push(form.detail(detail));
    });
    lines.push('');
  }

  const notes = options && options.notes !== undefined ? normalizeNotes(options.notes) : [];
  if (notes.length) {
    lines.push(form.heading(`旧便签（原样保留，${notes.length} 条）`));
    for (const note of notes) lines.push(`- [${note.done ? 'x' : ' '}] ${note.text || '（空便签）'}`);
    lines.push('');
  }

  lines.push(form.rule, '由 Kibbo Games 制作工作日志导出。');
  return `${lines.join('\n')}\n`;
}

/** The work log (and the quick notes given as `options.notes`) as Markdown. */
export function exportWorklogMarkdown(state, options = {}) {
  return readableExport(MARKDOWN, state, options);
}

/** The work log (and the quick notes given as `options.notes`) as plain text. */
export function exportWorklogText(state, options = {}) {
  return readableExport(TEXT, state, options);
}

function hasAny(object, keys) {
  return keys.some((key) => Object.hasOwn(object, key));
}

/**
 * Reads an exported work log (or a bare state) and returns it repaired. Throws with a message
 * for the user when the text is too long, not JSON, or not a work log this version can read.
 */
export function importWorklogJSON(text) {
  const source = typeof text === 'string' ? text : '';
  if (source.length > WORKLOG_LIMITS.importCharacters) {
    throw new RangeError(IMPORT_TOO_LARGE);
  }
  let data;
  try {
    data = JSON.parse(source);
  } catch {
    throw new SyntaxError('导入内容不是有效的 JSON。');
  }
  const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
  if (!isObject(data)) throw new TypeError('工作日志必须是 JSON 对象。');

  if (Object.hasOwn(data, 'kind')) {
    if (data.kind !== 'worklog') throw new TypeError('这不是 Kibbo Games 工作日志文件。');
    let version = 0;
    if (Object.hasOwn(data, 'formatVersion')) version = data.formatVersion;
    else if (Object.hasOwn(data, 'version')) version = data.version;
    if (!Number.isInteger(version) || version < 1) throw new RangeError('工作日志格式版本无效。');
    if (version > WORKLOG_VERSION) throw new RangeError('工作日志来自更新的版本，请升级后再导入。');
    if (!isObject(data.worklog)) throw new TypeError('工作日志文件缺少 worklog 数据。');
    return normalizeWorklogState(data.worklog);
  }
  if (isObject(data.worklog)) return normalizeWorklogState(data.worklog);
  if (hasAny(data, ['entries', 'decisions', 'sessions', 'nextSession'])) return normalizeWorklogState(data);
  throw new TypeError('缺少工作日志数据（entries / decisions / sessions）。');
}
