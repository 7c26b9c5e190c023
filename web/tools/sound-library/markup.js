// The collection view's skeleton. Only fixed texts go in here: everything that comes from a
// record is written later as text.

const FILTERS = Object.freeze([['project', '本工程'], ['all', '全部'], ['favorite', '星标']]);

export function shelfMarkup(hosted) {
  return `
  <div class="shelf">
    <div class="shelf-bar">
      <label class="shelf-project-field">
        <span class="eyebrow">PROJECT</span>
        <input id="shelf-project" type="text" maxlength="80" autocomplete="off" spellcheck="false" aria-label="当前工程名称">
      </label>
      <button type="button" class="button dark small" id="shelf-import">＋ 导入声音</button>
      <input id="shelf-files" type="file" multiple accept="audio/wav,audio/x-wav,audio/mpeg,.wav,.mp3" hidden>
    </div>
    <div class="shelf-body">
      <aside class="shelf-side">
        <div class="shelf-tabs" role="group" aria-label="筛选素材">${FILTERS.map(([key, label]) => `
          <button type="button" class="shelf-tab" data-filter="${key}" aria-pressed="false">${label}</button>`).join('')}
        </div>
        <input id="shelf-search" class="shelf-search" type="search" placeholder="搜索名称、用途或备注" aria-label="搜索名称、用途或备注" autocomplete="off">
        <p class="shelf-count" id="shelf-count"></p>
        <ul class="shelf-list" id="shelf-list"></ul>
      </aside>
      <section class="shelf-main">
        <div class="shelf-empty" id="shelf-empty">
          <p class="eyebrow">SOUND SHELF</p>
          <h3 id="shelf-empty-title">把选中的声音，留在手边。</h3>
          <div class="shelf-empty-actions">
            <button type="button" class="button dark" id="shelf-empty-import">导入第一个声音</button>
            <button type="button" class="button ghost" id="shelf-duel">去采样对决 ↗</button>
          </div>
        </div>
        <div class="shelf-editor" id="shelf-editor" hidden>
          <header class="shelf-editor-head">
            <div class="shelf-title">
              <p class="shelf-origin" id="shelf-origin"></p>
              <h3 class="shelf-name" id="shelf-name"></h3>
              <p class="shelf-format" id="shelf-format"></p>
              <p class="shelf-loading" id="shelf-loading"></p>
              <button type="button" class="text-button shelf-relink" id="shelf-relink" hidden>文件不可用 · 重新定位</button>
              <input id="shelf-relink-file" type="file" accept=".wav,.mp3" hidden>
            </div>
            <button type="button" class="shelf-star" id="shelf-star" aria-pressed="false" aria-label="星标">☆</button>
          </header>
          <div class="shelf-wave" id="shelf-wave" tabindex="0" role="group" aria-label="片段选区：左右键移动起点，Shift 加左右键移动终点">
            <canvas id="shelf-canvas" aria-hidden="true"></canvas>
            <div class="shelf-selection" id="shelf-selection" hidden>
              <span class="shelf-handle" data-handle="start"></span>
              <span class="shelf-handle" data-handle="end"></span>
            </div>
          </div>
          <p class="shelf-caption"><span id="shelf-selected"></span><span id="shelf-total"></span></p>
          <div class="shelf-trim">
            <label>起点 · 秒<input id="shelf-start" type="number" min="0" step="0.001" inputmode="decimal"></label>
            <label>终点 · 秒<input id="shelf-end" type="number" min="0" step="0.001" inputmode="decimal"></label>
            <label>淡入 · 毫秒<input id="shelf-fadeIn" type="number" min="0" max="1000" step="1" inputmode="numeric"></label>
            <label>淡出 · 毫秒<input id="shelf-fadeOut" type="number" min="0" max="1000" step="1" inputmode="numeric"></label>
            <button type="button" class="button ghost small" id="shelf-reset">还原片段 ↶</button>
          </div>
          <div class="shelf-lab" id="shelf-lab"></div>
          <div class="shelf-deliver">
            <button type="button" class="button dark" id="shelf-play">▶ 试听</button>
            <label class="shelf-volume">音量<input id="shelf-volume" type="range" min="0" max="100" step="1" value="75" aria-label="试听音量"></label>
            <label class="shelf-loop"><input id="shelf-loop" type="checkbox" checked>循环</label>
            <span class="shelf-deliver-gap"></span>
            <button type="button" class="button small" id="shelf-save">另存 WAV ↗</button>
            <button type="button" class="button small" id="shelf-drag">${hosted ? '拖入 DAW ↗' : '下载 WAV ↗'}</button>
            <button type="button" class="button acid small" id="shelf-keep">保存为新素材 ＋</button>
          </div>
          <p class="shelf-status" id="shelf-status" role="status"></p>
          <div class="shelf-reason">
            <label>用途<input id="shelf-use" type="text" maxlength="160" autocomplete="off" placeholder="这个声音用在哪里？"></label>
            <label>备注<textarea id="shelf-note" maxlength="500" rows="3" placeholder="为什么留下它？"></textarea></label>
            <p class="shelf-owner"><span id="shelf-owner"></span>
              <button type="button" class="text-button" id="shelf-adopt" hidden>归入本工程</button>
              <button type="button" class="text-button" id="shelf-recipe" hidden>导出温室配方 ↗</button>
            </p>
            <p class="shelf-saved" id="shelf-saved" role="status"></p>
          </div>
        </div>
      </section>
    </div>
  </div>`;
}
