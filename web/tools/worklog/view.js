// The work log's panel on the notes page. Rebuilt completely on every render; what the user has
// typed into a form and not yet submitted is kept across renders. Every listener sits on the
// container, so destroy releases everything.
import {
  WORKLOG_STATUSES, WORKLOG_STATUS_LABELS, WORKLOG_LIMITS,
  normalizeWorklogState, normalizeNotes, recordCount, parseReferenceIds,
  addEntry, updateEntry, removeEntry, addDecision, removeDecision,
  nextSessionCard, endSession, mergeNotesIntoWorklog, migrateNotes,
} from './model.js';
import {
  WORKLOG_FILES, IMPORT_TOO_LARGE, exportWorklogJSON, exportWorklogMarkdown, exportWorklogText, importWorklogJSON,
} from './formats.js';

const SHOWN_ENTRIES = 40;
const SHOWN_DECISIONS = 15;
const SHOWN_NOTES = 30;
const REFERENCE_CHOICES = 60;
const REFERENCE_LABEL_CHARACTERS = 80;
// A file of more bytes than this holds more than the import limit of characters (UTF-8 needs at
// most three bytes per UTF-16 unit), so it is refused before it is read.
const IMPORT_BYTES = WORKLOG_LIMITS.importCharacters * 3;
const TEXT = WORKLOG_LIMITS.text;
const DATE_TIME = new Intl.DateTimeFormat('zh-CN', { dateStyle: 'short', timeStyle: 'short', hour12: false });

const mounted = new WeakMap();

function dateTime(epoch) {
  const date = new Date(epoch);
  return Number.isNaN(date.getTime()) ? '' : DATE_TIME.format(date);
}

/** An element with attributes and children; text always goes in as text, never as markup. */
function h(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') node.className = value;
    else node.setAttribute(key, value === true ? '' : String(value));
  }
  for (const child of children.flat()) {
    if (child !== null && child !== undefined && child !== false && child !== '') node.append(child);
  }
  return node;
}

function button(label, action, attributes = {}) {
  return h('button', { type: 'button', class: 'button small', 'data-action': action, ...attributes }, label);
}

function field(label, control, extra = null) {
  return h('label', { class: 'worklog-field' }, h('span', { class: 'worklog-label' }, label), control, extra);
}

function textInput(form, name, placeholder, limit) {
  return h('input', { type: 'text', name, 'data-form': form, placeholder, maxlength: limit, autocomplete: 'off' });
}

function textArea(form, name, placeholder, limit, rows = 2) {
  return h('textarea', { name, 'data-form': form, placeholder, maxlength: limit, rows, spellcheck: 'false' });
}

function statusSelect(attributes, selected) {
  const select = h('select', attributes);
  for (const status of WORKLOG_STATUSES) {
    select.append(h('option', { value: status, selected: status === selected }, WORKLOG_STATUS_LABELS[status]));
  }
  return select;
}

function cleanReferenceId(value) {
  if (typeof value === 'string') return value.trim().slice(0, 120);
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

function referenceLabel(record, id) {
  const label = typeof record.label === 'string' ? record.label.trim() : '';
  if (label) return label;
  for (const key of ['title', 'summary', 'name']) {
    const text = typeof record[key] === 'string' ? record[key].trim() : '';
    if (text) return text.slice(0, REFERENCE_LABEL_CHARACTERS);
  }
  return id;
}

/**
 * Mounts the work log into `container`. Options: saved, notes, getNotes(), getReferences(),
 * onSave(state, meta), onExport({ kind, filename, text, mime }), onCopy(text, label), toast(message).
 * Returns { update(state, notes), getState(), getNotes(), refresh(), destroy() }.
 */
export function mountWorklog(container, options = {}) {
  if (!container || typeof container.appendChild !== 'function') {
    throw new TypeError('mountWorklog 需要一个 DOM 容器');
  }
  const existing = mounted.get(container);
  if (existing) {
    existing.update(options.saved, options.notes);
    return existing;
  }

  let state = normalizeWorklogState(options.saved);
  let notes = normalizeNotes(options.notes);
  // Unsubmitted form contents by form and field name.
  let drafts = { capture: {}, decision: {}, session: {} };
  let sessionSummary = null;
  let pendingImport = null;
  let focusAfterRender = null;

  const toast = (message) => {
    if (typeof options.toast === 'function') options.toast(message);
  };

  function readNotes() {
    if (typeof options.getNotes !== 'function') return;
    try {
      notes = normalizeNotes(options.getNotes());
    } catch {
      // Notes that cannot be read leave the last reading in place.
    }
  }

  /** The reference decisions, read fresh each time; anything malformed reads as none. */
  function readReferences() {
    let list;
    try {
      list = typeof options.getReferences === 'function' ? options.getReferences() : [];
    } catch {
      return [];
    }
    if (!Array.isArray(list)) return [];
    const seen = new Set();
    const references = [];
    for (const record of list) {
      if (record === null || typeof record !== 'object') continue;
      const id = cleanReferenceId(record.id);
      if (!id || seen.has(id)) continue;
      seen.add(id);
      references.push({ id, label: referenceLabel(record, id) });
    }
    return references;
  }

  function save(meta) {
    try {
      if (typeof options.onSave === 'function') options.onSave(state, meta);
      return true;
    } catch {
      toast('工作日志保存失败，请先导出重要内容。');
      return false;
    }
  }

  /**
   * Takes a new state from an action that should change the number of records by `change`, saves
   * it, and tells the user when the budget had to drop older records to make room.
   */
  function commit(next, meta, change, message = '') {
    const dropped = recordCount(state) + change - recordCount(next);
    state = next;
    if (!save(meta)) return;
    const note = dropped > 0 ? `工作日志已满，最早的 ${dropped} 条记录已移除；建议先导出备份。` : '';
    if (message || note) toast(message + note);
  }

  // Rendering -------------------------------------------------------------------------------

  function renderCard() {
    const card = nextSessionCard(state);
    return h('section', { class: `worklog-card worklog-next${card.empty ? ' empty' : ''}` },
      h('header', { class: 'worklog-card-head' },
        h('h4', {}, card.title),
        h('span', { class: 'badge' }, card.empty ? '等待结束记录' : `更新于 ${dateTime(card.updatedAt)}`)),
      card.text ? h('p', { class: 'worklog-next-text' }, card.text) : h('p', { class: 'worklog-hint' }, card.hint),
      (card.versionName || card.section) && h('p', { class: 'worklog-meta' },
        card.versionName && `版本：${card.versionName}`,
        card.versionName && card.section && ' · ',
        card.section && `区段：${card.section}`),
      button('复制下一步', 'copy-next'));
  }

  function renderCapture() {
    return h('form', { class: 'worklog-card worklog-capture', 'data-form-name': 'capture' },
      h('div', { class: 'worklog-grid three' },
        field('当前问题', textArea('capture', 'problem', '现在卡在哪里？', TEXT.problem, 3)),
        field('准备尝试', textArea('capture', 'attempt', '打算怎么做？', TEXT.attempt, 3)),
        field('结果', textArea('capture', 'result', '做完之后发生了什么？', TEXT.result, 3))),
      h('div', { class: 'worklog-grid four' },
        field('下一次开工第一步', textInput('capture', 'nextStep', '只写第一步，不用写计划。', TEXT.nextStep)),
        field('状态', statusSelect({ name: 'status', 'data-form': 'capture' }, 'open')),
        field('版本名（可选）', textInput('capture', 'versionName', '例如 V2 混音', TEXT.versionName)),
        field('区段标签（可选）', textInput('capture', 'section', '例如 副歌 / 桥段', TEXT.section))),
      h('div', { class: 'worklog-actions' },
        h('button', { type: 'submit', class: 'button dark small' }, '记下这一条'),
        h('span', { class: 'worklog-hint' }, '默认只填问题或下一步即可；状态、版本名和区段都可以留空。')));
  }

  function entryTime(entry) {
    return `${dateTime(entry.updatedAt)}${entry.source === 'legacy-note' ? ' · 来自旧便签' : ''}`;
  }

  function renderEntry(entry) {
    const editable = (label, name, control) => {
      control.setAttribute('data-entry-id', entry.id);
      control.setAttribute('data-field', name);
      control.value = entry[name];
      return field(label, control);
    };
    return h('article', { class: `worklog-entry status-${entry.status}`, 'data-entry': entry.id },
      h('header', { class: 'worklog-entry-head' },
        h('span', { class: 'worklog-status' }, WORKLOG_STATUS_LABELS[entry.status]),
        h('time', { class: 'worklog-time' }, entryTime(entry)),
        button('删除记录', 'remove-entry', { 'data-id': entry.id, class: 'button ghost small worklog-quiet' })),
      h('div', { class: 'worklog-grid two' },
        editable('当前问题（可编辑）', 'problem', h('textarea', { rows: 2, maxlength: TEXT.problem, spellcheck: 'false' })),
        editable('准备尝试（可编辑）', 'attempt', h('textarea', { rows: 2, maxlength: TEXT.attempt, spellcheck: 'false' })),
        editable('结果（可编辑）', 'result', h('textarea', { rows: 2, maxlength: TEXT.result, spellcheck: 'false' })),
        editable('下一次开工第一步（可编辑）', 'nextStep', h('input', { type: 'text', maxlength: TEXT.nextStep }))),
      h('div', { class: 'worklog-grid three' },
        editable('状态', 'status', statusSelect({}, entry.status)),
        editable('版本名（可选）', 'versionName', h('input', { type: 'text', maxlength: TEXT.versionName })),
        editable('区段（可选）', 'section', h('input', { type: 'text', maxlength: TEXT.section }))));
  }

  function renderEntries() {
    const shown = state.entries.slice(0, SHOWN_ENTRIES);
    return h('section', { class: 'worklog-block worklog-entries' },
      h('h4', {}, `记录（${state.entries.length} 条）`),
      shown.length
        ? shown.map(renderEntry)
        : h('p', { class: 'worklog-empty' }, '还没有结构化记录。先把正在解决的问题写下来，之后再补结果。'),
      state.entries.length > SHOWN_ENTRIES && h('p', { class: 'worklog-hint' },
        `这里显示最近 ${shown.length} 条；导出文件包含全部 ${state.entries.length} 条。`));
  }

  function renderDecisions(references) {
    const byId = new Map(references.map((reference) => [reference.id, reference.label]));
    const select = h('select', { name: 'reference', 'data-form': 'decision' },
      h('option', { value: '' }, '（不关联参考片段）'),
      references.slice(0, REFERENCE_CHOICES).map((reference) => h('option', { value: reference.id }, reference.label)));
    const list = state.decisions.slice(0, SHOWN_DECISIONS).map((decision) => h('li', { class: 'worklog-decision' },
      h('div', { class: 'worklog-decision-head' },
        h('strong', {}, decision.summary || '（未写摘要）'),
        button('删除', 'remove-decision', { 'data-id': decision.id, class: 'button ghost small worklog-quiet' })),
      h('p', { class: 'worklog-meta' }, [
        dateTime(decision.createdAt),
        decision.choice && `选择：${decision.choice}`,
        decision.reason && `原因：${decision.reason}`,
        decision.versionName && `版本：${decision.versionName}`,
        decision.section && `区段：${decision.section}`,
      ].filter(Boolean).join(' · ')),
      decision.referenceIds.length > 0 && h('p', { class: 'worklog-meta' },
        `参考片段记录：${decision.referenceIds.map((id) => byId.get(id) || id).join('、')}`)));
    return h('section', { class: 'worklog-block worklog-decisions' },
      h('h4', {}, `当前工程的最近决策（${state.decisions.length} 条）`),
      h('p', { class: 'worklog-hint' }, '只保存在当前工程；关联的是参考片段比较记录 ID，不会把别的工程决策同步进来。'),
      h('form', { class: 'worklog-card', 'data-form-name': 'decision' },
        h('div', { class: 'worklog-grid two' },
          field('决策摘要', textInput('decision', 'summary', '例如：副歌前的军鼓换成更干的那颗', TEXT.decisionSummary)),
          field('选择（可选）', textInput('decision', 'choice', '例如：A / 都可以 / 都不选', TEXT.decisionChoice)),
          field('关联参考片段记录', select),
          field('手动记录 ID（可选）', textInput('decision', 'ids', '多个 ID 用逗号分隔'))),
        field('原因（可选）', textArea('decision', 'reason', '为什么这样决定？', TEXT.decisionReason)),
        h('div', { class: 'worklog-actions' }, h('button', { type: 'submit', class: 'button dark small' }, '保存决策'))),
      list.length > 0 && h('ul', { class: 'worklog-decision-list' }, list));
  }

  function renderSessionSummary() {
    if (!sessionSummary) return null;
    const { counts, session } = sessionSummary;
    return h('div', { class: 'worklog-summary', role: 'status' },
      h('header', { class: 'worklog-card-head' },
        h('strong', {}, '结束本次制作 · 摘要'),
        button('收起', 'dismiss-summary', { class: 'button ghost small worklog-quiet' })),
      h('p', {}, `未完成 ${counts.open} · 已尝试 ${counts.tried} · 已采纳 ${counts.adopted} · 搁置 ${counts.parked}`),
      h('p', {}, `下次第一步：${session.nextFirstStep || '（未填写）'}`),
      h('p', {}, `手动摘要：${session.summary || '没有填写手动摘要；只记录了当前状态快照。'}`));
  }

  function renderSession() {
    const last = state.sessions[0];
    return h('section', { class: 'worklog-block worklog-session' },
      h('h4', {}, '结束本次制作'),
      h('p', { class: 'worklog-hint' }, '可选：写一句这次做到了哪里、下次第一步是什么。默认不强迫填写，摘要只来自你写下的内容。'),
      h('form', { class: 'worklog-card', 'data-form-name': 'session' },
        h('div', { class: 'worklog-grid two' },
          field('本次制作摘要（可选）', textArea('session', 'summary', '例如：把预延迟定到 12 ms，副歌更清楚。', TEXT.sessionSummary)),
          field('下次第一步（可选）', textInput('session', 'nextFirstStep', '例如：从第 2 段开始检查低频。', TEXT.nextStep))),
        h('div', { class: 'worklog-grid two' },
          field('版本名（可选）', textInput('session', 'versionName', '例如 V3 混音', TEXT.versionName)),
          field('区段（可选）', textInput('session', 'section', '例如 副歌', TEXT.section))),
        h('div', { class: 'worklog-actions' }, h('button', { type: 'submit', class: 'button dark small' }, '结束本次制作'))),
      renderSessionSummary(),
      last && h('p', { class: 'worklog-meta' }, `上一次结束：${dateTime(last.endedAt)}${last.summary ? ` · ${last.summary}` : ''}`));
  }

  function renderImportConfirm() {
    if (!pendingImport) return null;
    const incoming = pendingImport.state;
    return h('div', { class: 'worklog-confirm', role: 'alertdialog', 'aria-label': '确认导入' },
      h('p', {}, `导入会替换当前工程的整份工作日志（现有 ${state.entries.length} 条记录 · ${state.decisions.length} 条决策 · ${state.sessions.length} 次结束记录），`
        + `换成文件「${pendingImport.name}」中的 ${incoming.entries.length} 条记录 · ${incoming.decisions.length} 条决策。确定替换吗？`),
      h('div', { class: 'worklog-actions' },
        button('替换当前工作日志', 'confirm-import', { class: 'button dark small' }),
        button('取消', 'cancel-import')));
  }

  function renderExport() {
    return h('section', { class: 'worklog-block worklog-export' },
      h('h4', {}, '导出与恢复'),
      h('p', { class: 'worklog-hint' }, 'JSON 可以结构化恢复；Markdown / TXT 方便存档与贴进笔记。导入只替换当前工程，不影响其他工程。'),
      h('div', { class: 'worklog-actions' },
        button('导出 Markdown', 'export-markdown'),
        button('导出 JSON', 'export-json'),
        button('导出 TXT', 'export-text'),
        button('导入 JSON…', 'import')),
      h('input', { type: 'file', accept: '.json,application/json', hidden: true, 'data-import': '', tabindex: -1 }),
      renderImportConfirm());
  }

  function renderNotes() {
    if (!notes.length) return null;
    return h('section', { class: 'worklog-block worklog-notes' },
      h('h4', {}, `旧便签（保留原文，${notes.length} 条）`),
      h('p', { class: 'worklog-hint' }, '旧便签仍然是便签，不会被删除或改写。可以把它们复制成结构化记录，方便续接。'),
      h('ul', { class: 'worklog-note-list' }, notes.slice(0, SHOWN_NOTES).map((note) => h('li', { class: `worklog-note${note.done ? ' done' : ''}` },
        h('span', { class: 'worklog-label' }, note.done ? '便签已完成' : '便签'),
        h('time', { class: 'worklog-time' }, dateTime(note.date)),
        h('p', {}, note.text || '（空便签）')))),
      button('把旧便签转为结构化记录（保留原便签）', 'migrate-notes'),
      notes.length > SHOWN_NOTES && h('p', { class: 'worklog-hint' }, '这里显示前 30 条；导出会按传入的便签列表包含全部。'));
  }

  function fillDrafts(root) {
    for (const control of root.querySelectorAll('[data-form]')) {
      const value = drafts[control.dataset.form][control.name];
      if (value !== undefined) control.value = value;
    }
  }

  function render() {
    const references = readReferences();
    const root = h('div', { class: 'worklog card' },
      h('header', { class: 'worklog-head' },
        h('div', {},
          h('p', { class: 'eyebrow' }, 'WORK LOG · 制作工作日志'),
          h('h3', {}, '把这次制作，接到下一次')),
        h('span', { class: 'badge worklog-count' }, `${state.entries.length} 条记录 · ${state.decisions.length} 条决策`)),
      h('p', { class: 'worklog-line' }, '这里的内容全部由你手动记录：不自动识别插件，不自动打分，也不扫描工程文件。'),
      h('div', { class: 'worklog-top' }, renderCard(), renderCapture()),
      renderEntries(),
      renderDecisions(references),
      renderSession(),
      renderExport(),
      renderNotes());
    fillDrafts(root);
    container.replaceChildren(root);
    if (focusAfterRender) {
      const target = container.querySelector(focusAfterRender);
      focusAfterRender = null;
      if (target) target.focus();
    }
  }

  // Actions ---------------------------------------------------------------------------------

  function formValues(form) {
    return { ...drafts[form] };
  }

  function submitCapture() {
    const values = formValues('capture');
    const filled = ['problem', 'attempt', 'result', 'nextStep'].some((name) => (values[name] || '').trim());
    if (!filled) {
      toast('至少写一句：当前问题、准备尝试或下一次的第一步。');
      return;
    }
    let next;
    try {
      next = addEntry(state, { ...values, status: values.status || 'open' });
    } catch (error) {
      toast(`保存失败：${error.message}`);
      return;
    }
    drafts.capture = {};
    commit(next, { type: 'add-entry' }, 1, '已记下这一条。');
    render();
  }

  function submitDecision() {
    const values = formValues('decision');
    const ids = values.reference ? [values.reference] : [];
    for (const id of parseReferenceIds(values.ids || '')) if (!ids.includes(id)) ids.push(id);
    let next;
    try {
      next = addDecision(state, {
        summary: values.summary || '', choice: values.choice, reason: values.reason, referenceIds: ids,
      });
    } catch (error) {
      toast(`保存决策失败：${error.message}`);
      return;
    }
    drafts.decision = {};
    commit(next, { type: 'add-decision' }, 1, '决策已保存到当前工程。');
    render();
  }

  function submitSession() {
    const result = endSession(state, formValues('session'));
    drafts.session = {};
    sessionSummary = result.summary;
    commit(result.state, { type: 'end-session' }, 1, '已结束本次制作；下次从这里继续卡片已更新。');
    render();
  }

  function updateField(control) {
    const id = control.dataset.entryId;
    const name = control.dataset.field;
    let next;
    try {
      next = updateEntry(state, id, { [name]: control.value });
    } catch (error) {
      toast(`更新失败：${error.message}`);
      return;
    }
    commit(next, { type: 'update-entry', field: name }, 0);
    const card = control.closest('.worklog-entry');
    const entry = state.entries.find((item) => item.id === id);
    if (!card || !entry) {
      render();
      return;
    }
    card.querySelector('.worklog-time').textContent = entryTime(entry);
    if (name === 'status') {
      card.querySelector('.worklog-status').textContent = WORKLOG_STATUS_LABELS[entry.status];
      card.className = `worklog-entry status-${entry.status}`;
    }
  }

  function exportAs(kind) {
    readNotes();
    const texts = {
      json: () => exportWorklogJSON(state),
      markdown: () => exportWorklogMarkdown(state, { notes }),
      text: () => exportWorklogText(state, { notes }),
    };
    const { filename, mime } = WORKLOG_FILES[kind];
    if (typeof options.onExport === 'function') options.onExport({ kind, filename, text: texts[kind](), mime });
    render();
  }

  async function importFile(input) {
    const file = input.files && input.files[0];
    input.value = '';
    if (!file) return;
    let imported;
    try {
      if (file.size > IMPORT_BYTES) throw new RangeError(IMPORT_TOO_LARGE);
      imported = importWorklogJSON(await file.text());
    } catch (error) {
      toast(`导入失败：${error.message}`);
      return;
    }
    pendingImport = { state: imported, name: file.name };
    // An empty log has nothing to lose; anything else is replaced only when the user says so.
    if (!recordCount(state) && !state.nextSession) {
      applyImport();
      return;
    }
    focusAfterRender = '[data-action="confirm-import"]';
    render();
  }

  function applyImport() {
    const { state: imported } = pendingImport;
    pendingImport = null;
    state = imported;
    sessionSummary = null;
    if (save({ type: 'import' })) toast('已导入工作日志。');
    render();
  }

  function migrate() {
    readNotes();
    if (!notes.length) {
      toast('旧便签为空，没有可转换的内容。');
      render();
      return;
    }
    const migrated = migrateNotes(notes, { state }).length;
    if (!migrated) {
      toast('没有新的便签需要转换。');
      render();
      return;
    }
    commit(mergeNotesIntoWorklog(state, notes), { type: 'migrate-notes' }, migrated,
      `${migrated} 条旧便签已转为结构化记录，原便签保留。`);
    render();
  }

  async function copyNext() {
    const { text } = nextSessionCard(state);
    if (!text) {
      toast('没有可复制的下一步内容。');
      return;
    }
    if (typeof options.onCopy === 'function') {
      options.onCopy(text, '下次第一步');
      return;
    }
    try {
      await navigator.clipboard.writeText(text);
      toast('已复制 下次第一步。');
    } catch {
      toast(`内容：${text}`);
    }
  }

  const actions = {
    'copy-next': copyNext,
    'remove-entry': (target) => {
      commit(removeEntry(state, target.dataset.id), { type: 'remove-entry' }, -1, '记录已删除。');
      render();
    },
    'remove-decision': (target) => {
      commit(removeDecision(state, target.dataset.id), { type: 'remove-decision' }, -1, '决策已删除。');
      render();
    },
    'dismiss-summary': () => {
      sessionSummary = null;
      render();
    },
    'export-markdown': () => exportAs('markdown'),
    'export-json': () => exportAs('json'),
    'export-text': () => exportAs('text'),
    import: () => container.querySelector('[data-import]').click(),
    'confirm-import': () => {
      if (pendingImport) applyImport();
    },
    'cancel-import': () => {
      pendingImport = null;
      render();
    },
    'migrate-notes': migrate,
  };

  const submits = { capture: submitCapture, decision: submitDecision, session: submitSession };

  function onClick(event) {
    const target = event.target.closest('[data-action]');
    if (!target || !container.contains(target)) return;
    const action = actions[target.dataset.action];
    if (action) action(target);
  }

  function onInput(event) {
    const control = event.target;
    if (control.dataset && control.dataset.form) drafts[control.dataset.form][control.name] = control.value;
  }

  function onChange(event) {
    const control = event.target;
    if (control.matches('[data-import]')) importFile(control);
    else if (control.dataset.entryId) updateField(control);
    else onInput(event);
  }

  function onSubmit(event) {
    const form = event.target.closest('[data-form-name]');
    if (!form) return;
    event.preventDefault();
    submits[form.dataset.formName]();
  }

  container.addEventListener('click', onClick);
  container.addEventListener('input', onInput);
  container.addEventListener('change', onChange);
  container.addEventListener('submit', onSubmit);

  const controller = {
    update(nextState, nextNotes) {
      if (nextState !== undefined) state = normalizeWorklogState(nextState);
      if (nextNotes !== undefined) notes = normalizeNotes(nextNotes);
      render();
    },
    getState: () => state,
    getNotes: () => notes,
    refresh() {
      readNotes();
      render();
    },
    destroy() {
      container.removeEventListener('click', onClick);
      container.removeEventListener('input', onInput);
      container.removeEventListener('change', onChange);
      container.removeEventListener('submit', onSubmit);
      container.replaceChildren();
      mounted.delete(container);
      drafts = { capture: {}, decision: {}, session: {} };
    },
  };
  mounted.set(container, controller);
  render();
  return controller;
}
