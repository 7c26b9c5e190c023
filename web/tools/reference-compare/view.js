// The workspace's markup and drawing. The markup holds only the product's own fixed texts; every
// name, note or id that comes from the user or a project is written with textContent.
import { REASON_TAGS, DECISION_CHOICES, DECISION_CHOICE_LABELS, computeWaveform, baseName } from '../reference-engine.js';
import { decisionDetail } from './texts.js';

const ACCEPT = 'audio/*,.wav,.mp3,.m4a,.aac,.ogg,.flac';
const WAVE_BUCKETS = 320;
const WAVE_COLORS = Object.freeze({ a: '#7e9a63', b: '#b08a63' });
const RECENT_SHOWN = 10;
const TAG_LABELS = Object.freeze(Object.fromEntries(REASON_TAGS.map((tag) => [tag.id, tag.label])));

function slotMarkup(key) {
  const letter = key.toUpperCase();
  return `
    <article class="ref-slot" data-ref-slot="${key}">
      <div class="ref-slot-head">
        <span class="ref-tag">${letter} 片段</span>
        <strong class="ref-name" data-ref="name-${key}"></strong>
      </div>
      <div class="ref-slot-row">
        <button type="button" class="button" data-ref-action="choose" data-ref-slot="${key}">选择音频 ${letter}…</button>
        <input type="file" hidden accept="${ACCEPT}" data-ref="file-${key}" aria-label="选择音频 ${letter}">
        <span class="ref-source" data-ref="source-${key}">源 —</span>
      </div>
      <canvas class="ref-wave" width="640" height="128" role="img" aria-label="${letter} 片段波形" data-ref="wave-${key}"></canvas>
      <div class="ref-slot-row">
        <label class="ref-start">起点 / 秒
          <input type="number" min="0" step="0.05" value="0" disabled data-ref="start-${key}">
        </label>
        <span class="ref-remaining">可试听 <span data-ref="remaining-${key}">—</span></span>
      </div>
      <p class="ref-slot-status" data-ref="status-${key}"></p>
    </article>`;
}

function workspaceMarkup() {
  const choices = DECISION_CHOICES.map((choice) => `
          <button type="button" class="button ref-choice" data-ref-choice="${choice}" aria-pressed="false">${DECISION_CHOICE_LABELS[choice]}</button>`).join('');
  const tags = REASON_TAGS.map((tag) => `
          <button type="button" class="button small ref-tag-button" data-ref-tag="${tag.id}" aria-pressed="false">${tag.label}</button>`).join('');
  return `
  <section class="reference-compare">
    <header class="ref-head">
      <div>
        <p class="ref-eyebrow">REFERENCE BENCH</p>
        <h3 class="ref-title">把两段差别听清楚</h3>
        <p class="ref-line">两段本地短音频 A/B，各自起点、共同试听长度；切换时保持片段内相对位置。</p>
      </div>
      <span class="ref-output" data-ref="output"></span>
    </header>
    <p class="ref-status" role="status" aria-live="polite" data-ref="status"></p>
    <div class="ref-slots">${slotMarkup('a')}${slotMarkup('b')}
    </div>
    <div class="ref-transport">
      <button type="button" class="button dark" data-ref-action="play" data-ref-slot="a" aria-pressed="false" disabled>试听 A</button>
      <button type="button" class="button" data-ref-action="play" data-ref-slot="b" aria-pressed="false" disabled>试听 B</button>
      <button type="button" class="button" data-ref-action="stop" disabled>停止</button>
      <button type="button" class="button" data-ref-action="rewind">↺ 回到起点</button>
      <label class="ref-check"><input type="checkbox" data-ref="loop" checked> 循环试听</label>
      <label class="ref-check"><input type="checkbox" data-ref="hide"> 隐藏名称</label>
      <button type="button" class="button" data-ref-action="reveal">揭晓名称</button>
      <span class="ref-time" data-ref="time">0:00.00 / 0:00.00</span>
    </div>
    <div class="ref-progress" role="progressbar" aria-label="当前试听位置" aria-valuemin="0" aria-valuemax="100" aria-valuenow="0">
      <span data-ref="progress"></span>
    </div>
    <div class="ref-settings">
      <label>共同试听长度 / 秒（0.25–30）
        <input type="number" min="0.25" max="30" step="0.25" data-ref="length">
      </label>
      <label>电平
        <select data-ref="level">
          <option value="off">原始电平</option>
          <option value="rms">RMS 近似匹配</option>
        </select>
      </label>
      <label>分频试听
        <select data-ref="band">
          <option value="full">全频</option>
          <option value="low">低频 · &lt;300 Hz</option>
          <option value="mid">中频 · 300–3000 Hz</option>
          <option value="high">高频 · &gt;3000 Hz</option>
        </select>
      </label>
      <label>输出音量
        <input type="range" min="0" max="100" step="1" data-ref="volume">
        <output data-ref="volume-value"></output>
      </label>
    </div>
    <p class="ref-level" data-ref="level-line"></p>
    <div class="ref-live">
      <p class="ref-live-note" data-ref="live-note"></p>
      <button type="button" class="button" data-ref-action="live" data-ref-source="reference">听 A 槽参考</button>
      <button type="button" class="button" data-ref-action="live" data-ref-source="track">听当前轨道</button>
    </div>
    <form class="ref-decision" data-ref="form" novalidate>
      <div class="ref-decision-head">
        <h4>这次比较的判断</h4>
        <span class="ref-save-status" data-ref="save-status"></span>
      </div>
      <div class="ref-choices" role="group" aria-label="判断">${choices}
      </div>
      <p class="ref-field-label">原因标签（可选，最多 8 个）</p>
      <div class="ref-tags" role="group" aria-label="原因标签">${tags}
      </div>
      <label class="ref-field">备注（可选）
        <textarea rows="3" maxlength="400" placeholder="例如：副歌的军鼓更靠前，但低频略多。" data-ref="note"></textarea>
      </label>
      <label class="ref-field">关联 ID（可选，例如工作日志条目 ID）
        <input type="text" maxlength="120" placeholder="worklog-…" data-ref="association">
      </label>
      <div class="ref-form-actions">
        <button type="submit" class="button dark" data-ref="save" disabled>保存这次对比</button>
        <button type="button" class="button" data-ref-action="export">导出 JSON ↗</button>
      </div>
      <p class="ref-hint" data-ref="hint"></p>
    </form>
    <section class="ref-recent">
      <h4>最近决策 <span data-ref="recent-count">0 条</span></h4>
      <ol class="ref-recent-list" data-ref="recent"></ol>
    </section>
    <p class="ref-limits">本版只比较短片段：单个文件 ≤ 40 MB，共同试听 0.25–30 秒；两段裁剪后总缓存上限 64 MB。音频只在本机解码；工程只保存文件名、片段参数和判断，不保存 PCM。关闭后缺少音频会显示「需重新选择文件」。</p>
  </section>`;
}

/** Builds the markup into `container` and returns its parts by their data-ref names. */
export function buildView(container) {
  container.innerHTML = workspaceMarkup();
  const root = container.querySelector('.reference-compare');
  const refs = {};
  for (const element of root.querySelectorAll('[data-ref]')) refs[element.dataset.ref] = element;
  return {
    root,
    refs,
    playButtons: { a: root.querySelector('[data-ref-action="play"][data-ref-slot="a"]'), b: root.querySelector('[data-ref-action="play"][data-ref-slot="b"]') },
    chooseButtons: { a: root.querySelector('[data-ref-action="choose"][data-ref-slot="a"]'), b: root.querySelector('[data-ref-action="choose"][data-ref-slot="b"]') },
    stopButton: root.querySelector('[data-ref-action="stop"]'),
    revealButton: root.querySelector('[data-ref-action="reveal"]'),
    liveButtons: [...root.querySelectorAll('[data-ref-action="live"]')],
    choiceButtons: [...root.querySelectorAll('[data-ref-choice]')],
    tagButtons: [...root.querySelectorAll('[data-ref-tag]')],
    cards: { a: root.querySelector('.ref-slot[data-ref-slot="a"]'), b: root.querySelector('.ref-slot[data-ref-slot="b"]') },
  };
}

/** Draws a slot's prepared segment (or the empty hint) on its canvas. */
export function drawWaveform(canvas, segment, key) {
  const context = canvas.getContext && canvas.getContext('2d');
  if (!context) return;
  const { width, height } = canvas;
  context.fillStyle = '#e8ecdd';
  context.fillRect(0, 0, width, height);
  context.fillStyle = '#cfd8c0';
  context.fillRect(0, Math.floor(height / 2), width, 1);
  const wave = segment ? computeWaveform(segment, WAVE_BUCKETS) : null;
  if (!wave || !wave.ok) {
    context.fillStyle = '#9aa68b';
    context.font = '13px Studio, "Segoe UI", "Microsoft YaHei", sans-serif';
    context.textAlign = 'center';
    context.textBaseline = 'middle';
    context.fillText('载入两个文件后显示共同片段波形', width / 2, height / 2);
    return;
  }
  const step = width / wave.buckets;
  const barWidth = Math.max(1, step - 0.6);
  context.fillStyle = WAVE_COLORS[key];
  wave.peaks.forEach((peak, i) => {
    const barHeight = Math.max(1.5, peak * (height - 10));
    context.fillRect(i * step + (step - barWidth) / 2, (height - barHeight) / 2, barWidth, barHeight);
  });
}

function paragraph(className, text) {
  const element = document.createElement('p');
  element.className = className;
  element.textContent = text;
  return element;
}

/** The count and the ten newest decisions (or the empty text) under "最近决策". */
export function renderRecentDecisions(refs, decisions) {
  refs['recent-count'].textContent = `${decisions.length} 条`;
  const list = refs.recent;
  list.replaceChildren();
  if (!decisions.length) {
    const empty = document.createElement('li');
    empty.className = 'ref-recent-empty';
    empty.textContent = '还没有对比记录。完成一次 A/B 试听后，选择判断并保存。';
    list.append(empty);
    return;
  }
  for (const record of decisions.slice(0, RECENT_SHOWN)) {
    const item = document.createElement('li');
    item.className = 'ref-record';
    const head = document.createElement('p');
    head.className = 'ref-record-head';
    const label = document.createElement('strong');
    label.textContent = record.choiceLabel;
    const time = document.createElement('time');
    time.dateTime = new Date(record.createdAt).toISOString();
    time.textContent = new Date(record.createdAt).toLocaleString('zh-CN', { hour12: false });
    head.append(label, ' ', time);
    item.append(head,
      paragraph('ref-record-files', `A · ${baseName(record.files.a.name)}\u3000B · ${baseName(record.files.b.name)}`),
      paragraph('ref-record-detail', decisionDetail(record, TAG_LABELS)));
    if (record.note) item.append(paragraph('ref-record-note', record.note));
    if (record.associationId) item.append(paragraph('ref-record-meta', `关联 ID：${record.associationId}`));
    item.append(paragraph('ref-record-meta', `记录 ID：${record.id}`));
    list.append(item);
  }
}
