// The track colour panel in the built page: hosted against the fake bridge (every colorParam it
// emits is checked) and standalone (a preview of the controls that sends nothing).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './support/session.js';
import { sentEvents, dispatch } from './support/fake-backend.js';

const PARAM_ORDER = ['colorEnabled', 'colorDrive', 'colorTone', 'colorCutoff', 'colorMix',
  'colorOutput', 'colorStyle', 'colorQuality', 'colorMatch'];
const DEFAULTS = {
  colorEnabled: 0, colorDrive: 0, colorTone: 0, colorCutoff: 20000, colorMix: 1, colorOutput: 0,
  colorStyle: 0, colorQuality: 1, colorMatch: 0,
};
const RANGES = {
  colorEnabled: [0, 1], colorDrive: [0, 18], colorTone: [-6, 6], colorCutoff: [1000, 20000],
  colorMix: [0, 1], colorOutput: [-18, 6], colorStyle: [0, 3], colorQuality: [0, 1],
  colorMatch: [0, 1],
};
const INTEGER_PARAMS = new Set(['colorEnabled', 'colorStyle', 'colorQuality', 'colorMatch']);
const GESTURES = new Set(['begin', 'update', 'end', 'set']);
const PRESET_KEY = 'kibbo-color-presets-v1';
const HOSTED_STATUS = '连接 DAW · 默认关闭 · 效果参与音频导出';
const STANDALONE_STATUS = '浏览器仅预览面板；音轨处理请加载 VST3。';

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
});

// ---------------------------------------------------------------------------------------------
// Helpers

async function openColor(options = {}) {
  const opened = await session.open({ hash: 'color', ...options });
  await opened.page.waitForSelector('#track-color .track-color');
  return opened;
}

/** The colorParam payloads emitted so far. */
async function params(page) {
  return (await sentEvents(page, 'colorParam')).map((event) => event.payload);
}

/** "id:gesture:value" lines, easy to compare and to read in a failure. */
async function paramLines(page) {
  return (await params(page)).map(({ id, gesture, value }) => `${id}:${gesture}:${value}`);
}

function clearSent(page) {
  return page.evaluate(() => { window.__fakeBridge.sent.length = 0; });
}

const slider = (id) => `#track-color input[type="range"][data-param="${id}"]`;
const valueText = (page, id) => page.textContent(`#track-color [data-value-for="${id}"]`);
const sliderValue = (page, id) => page.$eval(slider(id), (el) => Number(el.value));
const statusText = (page) => page.textContent('#track-color .color-status');

async function sliderBox(page, id) {
  const box = await page.locator(slider(id)).boundingBox();
  return { ...box, midY: box.y + box.height / 2, at: (share) => box.x + 9 + share * (box.width - 18) };
}

/** A real pointer drag across a slider from one share of its width to another. */
async function drag(page, id, from, to, steps = 6) {
  const box = await sliderBox(page, id);
  await page.mouse.move(box.at(from), box.midY);
  await page.mouse.down();
  for (let i = 1; i <= steps; i += 1) {
    await page.mouse.move(box.at(from + ((to - from) * i) / steps), box.midY);
  }
  await page.mouse.up();
}

/** A full colorState as the editor sends it, with overrides. */
function colorState(overrides = {}) {
  return { ...DEFAULTS, inputPeak: 0, outputPeak: 0, inputRms: 0, outputRms: 0, latency: 12,
    ...overrides };
}

/** Asserts the last nine payloads are one full "set" of the given values in parameter order. */
function assertFullSet(payloads, expected, message) {
  assert.deepEqual(payloads.slice(-9), PARAM_ORDER.map((id) => ({ id, value: expected[id],
    gesture: 'set' })), message);
}

async function storedPresets(page) {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key)), PRESET_KEY);
}

async function presetOptions(page) {
  return page.$$eval('#color-user-preset option', (els) => els.map((el) => [el.value, el.textContent]));
}

async function savePreset(page, name) {
  await page.fill('#color-preset-name', name);
  await page.click('#track-color [data-action="save"]');
}

/** Checks one emitted colorParam against the plug-in's parameter table. */
function assertInRange(payload) {
  assert.deepEqual(Object.keys(payload).sort(), ['gesture', 'id', 'value'], JSON.stringify(payload));
  assert.ok(Object.hasOwn(RANGES, payload.id), `unknown id ${payload.id}`);
  assert.ok(GESTURES.has(payload.gesture), `gesture ${payload.gesture}`);
  assert.equal(typeof payload.value, 'number', JSON.stringify(payload));
  assert.ok(Number.isFinite(payload.value), JSON.stringify(payload));
  const [min, max] = RANGES[payload.id];
  assert.ok(payload.value >= min && payload.value <= max, `out of range: ${JSON.stringify(payload)}`);
  if (INTEGER_PARAMS.has(payload.id)) {
    assert.ok(Number.isInteger(payload.value), `not whole: ${JSON.stringify(payload)}`);
  }
}

// ---------------------------------------------------------------------------------------------
// Markup

test('hosted, the panel builds its controls with their texts and sends nothing on its own', async () => {
  const { page, errors } = await openColor({ hosted: true });
  const panel = await page.$eval('#track-color', (root) => {
    const texts = (selector) => [...root.querySelectorAll(selector)].map((el) => el.textContent);
    const enable = root.querySelector('#color-enabled');
    return {
      eyebrow: root.querySelector('.color-eyebrow').textContent,
      title: root.querySelector('h2').textContent,
      line: root.querySelector('.color-line').textContent,
      enable: [enable.className, enable.getAttribute('aria-pressed'), enable.textContent],
      presets: [...root.querySelectorAll('[data-style]')].map((el) => [el.textContent, el.title, el.dataset.style]),
      toolbar: [...root.querySelectorAll('[data-action]')].map((el) => [el.dataset.action, el.textContent]),
      checks: [...root.querySelectorAll('input[type="checkbox"]')].map((el) => [el.dataset.param, el.parentElement.textContent, el.checked]),
      sliders: [...root.querySelectorAll('input[type="range"]')].map((el) => [el.dataset.param,
        el.getAttribute('aria-label'), el.min, el.max, el.step, el.value]),
      values: texts('[data-value-for]'),
      labels: texts('.color-slider-label'),
      meters: ['color-in', 'color-out'].map((id) => {
        const meter = root.querySelector(`#${id}`);
        return [meter.tagName, meter.min, meter.max, meter.value, root.querySelector(`#${id}-text`).textContent];
      }),
      meterLabels: texts('.color-meter-label'),
      summary: root.querySelector('details summary').textContent,
      name: ['maxLength', 'placeholder'].map((key) => root.querySelector('#color-preset-name')[key])
        .concat(root.querySelector('#color-preset-name').getAttribute('aria-label')),
      list: [root.querySelector('#color-user-preset').getAttribute('aria-label'),
        ...[...root.querySelectorAll('#color-user-preset option')].map((el) => `${el.value}|${el.textContent}`)],
      footnote: root.querySelector('.color-footnote').textContent,
      on: root.classList.contains('color-on'),
    };
  });
  assert.deepEqual(panel, {
    eyebrow: 'STUDIO COLOR / V1',
    title: '为声音，添一点质感。',
    line: '四种染色算法 · 2× 过采样 · 等响比较',
    enable: ['button dark', 'false', '开启染色'],
    presets: [
      ['暖胶', '柔和的双曲线饱和，适合键盘与合成器。', '0'],
      ['磁带', '圆润的反正切压缩曲线，适合鼓组与总线。', '1'],
      ['明亮', '在高频声部加入柔和泛音。', '2'],
      ['砂砾', '更陡峭的削波曲线，适合贝斯与特效。', '3'],
    ],
    toolbar: [['a', 'A'], ['b', 'B'], ['copy', '复制到另一组'], ['undo', '撤销'], ['save', '保存预设'],
      ['load', '载入'], ['remove', '删除']],
    checks: [['colorMatch', ' RMS 等响', false], ['colorQuality', ' 2× 高品质', true]],
    sliders: [
      ['colorDrive', '染色量', '0', '18', '0.1', '0'],
      ['colorTone', '明暗', '-6', '6', '0.1', '0'],
      ['colorMix', '混合', '0', '1', '0.01', '1'],
      ['colorOutput', '输出', '-18', '6', '0.1', '0'],
      ['colorCutoff', '高频柔化', '1000', '20000', '100', '20000'],
    ],
    values: ['0.0 dB', '0.0 dB', '100 %', '0.0 dB', '20.0 kHz'],
    labels: ['染色量', '明暗', '混合', '输出', '高频柔化'],
    meters: [['METER', -60, 6, -60, '—'], ['METER', -60, 6, -60, '—']],
    meterLabels: ['输入', '输出'],
    summary: '我的预设',
    name: [32, '给这个声音起个名字', '预设名称'],
    list: ['选择我的预设', '|选择我的预设'],
    footnote: '等响为约 0.5 秒 RMS 跟随，补偿上限 ±12 dB；输出旋钮仍可调整。高品质与标准模式保持相同宿主补偿延迟。',
    on: false,
  });
  assert.equal(await statusText(page), HOSTED_STATUS);
  assert.deepEqual(await params(page), [], 'mounting sends nothing');
  assert.equal(await page.evaluate(() => window.__fakeBridge.listening('colorState')), 1);
  // The panel writes the (empty) preset list back on mount.
  assert.deepEqual(await storedPresets(page), []);
  assert.deepEqual(errors, []);
});

// ---------------------------------------------------------------------------------------------
// Slider gestures

test('dragging the drive sends begin, a series of updates, then end', async () => {
  const { page } = await openColor({ hosted: true });
  await drag(page, 'colorDrive', 0, 0.5, 6);
  const sent = await params(page);
  assert.ok(sent.length >= 4, JSON.stringify(sent));
  assert.deepEqual(sent[0], { id: 'colorDrive', value: 0, gesture: 'begin' });
  const updates = sent.slice(1, -1);
  assert.ok(updates.length >= 2, 'several updates');
  for (const payload of updates) assert.equal(`${payload.id}:${payload.gesture}`, 'colorDrive:update');
  const last = sent[sent.length - 1];
  assert.deepEqual(last, { id: 'colorDrive', value: updates[updates.length - 1].value, gesture: 'end' });
  // The values rise with the pointer and end near the middle of 0..18.
  for (let i = 1; i < updates.length; i += 1) assert.ok(updates[i].value >= updates[i - 1].value);
  assert.ok(Math.abs(last.value - 9) <= 0.6, `ended at ${last.value}`);
  assert.equal(await valueText(page, 'colorDrive'), `+${last.value.toFixed(1)} dB`);

  // Released far outside the slider, the drag still ends.
  await clearSent(page);
  const box = await sliderBox(page, 'colorMix');
  await page.mouse.move(box.at(1), box.midY);
  await page.mouse.down();
  await page.mouse.move(box.at(0.6), box.midY);
  await page.mouse.move(box.at(0.3), box.midY + 300);
  await page.mouse.up();
  const lines = await paramLines(page);
  assert.equal(lines[0], 'colorMix:begin:1');
  assert.match(lines[lines.length - 1], /^colorMix:end:0\.\d+$/);
  assert.equal(lines.filter((line) => line.startsWith('colorMix:end')).length, 1);
  assert.equal(await valueText(page, 'colorMix'), `${Math.round(Number(lines.at(-1).split(':')[2]) * 100)} %`);
});

test('grabbing the tone while the drive is held ends the drive first', async () => {
  const { page, context } = await openColor({ hosted: true });
  const cdp = await context.newCDPSession(page);
  const drive = await sliderBox(page, 'colorDrive');
  const tone = await sliderBox(page, 'colorTone');
  // The mouse holds the drive while a finger takes the tone: two real pointers at once.
  await page.mouse.move(drive.at(0.2), drive.midY);
  await page.mouse.down();
  await page.mouse.move(drive.at(0.4), drive.midY);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart',
    touchPoints: [{ x: tone.at(0.5), y: tone.midY, id: 1 }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove',
    touchPoints: [{ x: tone.at(0.8), y: tone.midY, id: 1 }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await page.mouse.up();
  const sent = await params(page);
  const driveEnd = sent.findIndex((p) => p.id === 'colorDrive' && p.gesture === 'end');
  const toneBegin = sent.findIndex((p) => p.id === 'colorTone' && p.gesture === 'begin');
  assert.ok(driveEnd >= 0 && toneBegin >= 0, JSON.stringify(sent));
  assert.equal(driveEnd, toneBegin - 1, 'drive ends right before the tone begins');
  assert.equal(sent[driveEnd].value, sent[driveEnd - 1].value, 'ends at the value last sent');
  assert.ok(sent.slice(toneBegin + 1).every((p) => p.id === 'colorTone'), 'nothing more for the drive');
  assert.equal(sent.filter((p) => p.gesture === 'end').length, 2);
  assert.equal(sent.at(-1).gesture, 'end');
  assert.equal(sent.at(-1).id, 'colorTone');

  // The same with the keyboard: a key held on the drive (at its minimum, so nothing moves) while
  // the mouse grabs the tone.
  await clearSent(page);
  await page.keyboard.press('Home');
  await page.focus(slider('colorDrive'));
  await page.keyboard.press('Home');
  await clearSent(page);
  await page.keyboard.down('Home');
  await page.keyboard.down('Home'); // auto-repeat must not begin again
  await drag(page, 'colorTone', 0.5, 0.1, 3);
  await page.keyboard.up('Home');
  const lines = await paramLines(page);
  assert.deepEqual(lines.slice(0, 3), ['colorDrive:begin:0', 'colorDrive:end:0',
    `colorTone:begin:${sent.at(-1).value}`]);
  assert.equal(lines.filter((line) => line.startsWith('colorDrive')).length, 2);
});

test('keyboard steps send begin, update and end for each key', async () => {
  const { page } = await openColor({ hosted: true });
  await page.focus(slider('colorDrive'));
  const cases = [
    // key, expected value after it
    ['ArrowRight', 0.1],
    ['ArrowUp', 0.2],
    ['ArrowLeft', 0.1],
    ['End', 18],
    ['ArrowDown', 17.9],
    ['Home', 0],
  ];
  let previous = 0;
  for (const [key, value] of cases) {
    await clearSent(page);
    await page.keyboard.press(key);
    assert.deepEqual(await paramLines(page), [`colorDrive:begin:${previous}`,
      `colorDrive:update:${value}`, `colorDrive:end:${value}`], key);
    previous = value;
  }
  // PageUp moves further than one step; other keys begin nothing.
  await clearSent(page);
  await page.keyboard.press('PageUp');
  const paged = await params(page);
  assert.deepEqual(paged.map((p) => p.gesture), ['begin', 'update', 'end']);
  assert.ok(paged[1].value > 0.1);
  await clearSent(page);
  await page.keyboard.press('a');
  await page.keyboard.press('Shift');
  assert.deepEqual(await params(page), []);
  // Focus leaving a slider during a held key ends its gesture.
  await page.focus(slider('colorCutoff'));
  await page.keyboard.press('End');
  await clearSent(page);
  await page.keyboard.down('End');
  await page.focus('#color-enabled');
  assert.deepEqual(await paramLines(page), ['colorCutoff:begin:20000', 'colorCutoff:end:20000']);
  await page.keyboard.up('End');
});

test('a colorState mid-drag leaves the dragged slider alone and updates the rest', async () => {
  const { page } = await openColor({ hosted: true });
  const box = await sliderBox(page, 'colorDrive');
  await page.mouse.move(box.at(0.1), box.midY);
  await page.mouse.down();
  await page.mouse.move(box.at(0.3), box.midY);
  const dragged = await sliderValue(page, 'colorDrive');
  const draggedText = await valueText(page, 'colorDrive');
  await dispatch(page, 'colorState', colorState({ colorDrive: 15, colorTone: 3, colorMix: 0.5,
    colorCutoff: 5000, colorOutput: -4.2, colorEnabled: 1, colorStyle: 2, colorMatch: 1 }));
  assert.equal(await sliderValue(page, 'colorDrive'), dragged);
  assert.equal(await valueText(page, 'colorDrive'), draggedText);
  assert.deepEqual(await Promise.all(['colorTone', 'colorMix', 'colorCutoff', 'colorOutput']
    .map((id) => valueText(page, id))), ['+3.0 dB', '50 %', '5.0 kHz', '-4.2 dB']);
  assert.equal(await sliderValue(page, 'colorTone'), 3);
  assert.equal(await page.textContent('#color-enabled'), '染色已开启 · 旁通');
  assert.equal(await page.getAttribute('#color-enabled', 'aria-pressed'), 'true');
  assert.equal(await page.$eval('#track-color', (el) => el.classList.contains('color-on')), true);
  assert.deepEqual(await page.$$eval('#track-color [data-style]',
    (els) => els.map((el) => el.getAttribute('aria-pressed'))), ['false', 'false', 'true', 'false']);
  assert.equal(await page.isChecked('#track-color input[data-param="colorMatch"]'), true);
  // The drag goes on from where the hand is, not from the host's value.
  await page.mouse.move(box.at(0.35), box.midY);
  await page.mouse.up();
  const sent = await params(page);
  assert.equal(sent.at(-1).gesture, 'end');
  assert.ok(Math.abs(sent.at(-1).value - 0.35 * 18) <= 0.6, `ended at ${sent.at(-1).value}`);
  // A state from before the plug-in took in the last move does not pull the slider back ...
  const released = await sliderValue(page, 'colorDrive');
  await dispatch(page, 'colorState', colorState({ colorDrive: dragged }));
  assert.equal(await sliderValue(page, 'colorDrive'), released);
  // ... and once the plug-in has reported it, the host's value shows again.
  await dispatch(page, 'colorState', colorState({ colorDrive: released }));
  await dispatch(page, 'colorState', colorState({ colorDrive: 15 }));
  assert.equal(await valueText(page, 'colorDrive'), '+15.0 dB');
  assert.equal(await sliderValue(page, 'colorDrive'), 15);
  assert.equal(await page.textContent('#color-enabled'), '开启染色');
  assert.equal(await page.$eval('#track-color', (el) => el.classList.contains('color-on')), false);
});

test('a colorState sent before the plug-in took in a click does not undo it', async () => {
  const { page } = await openColor({ hosted: true });
  await page.click('#track-color #color-enabled');
  // Already on its way when the click went out: still off.
  await dispatch(page, 'colorState', colorState({ colorEnabled: 0 }));
  assert.equal(await page.getAttribute('#color-enabled', 'aria-pressed'), 'true');
  await clearSent(page);
  await page.click('#track-color [data-style="3"]');
  const sent = await params(page);
  assert.equal(sent.find((p) => p.id === 'colorEnabled').value, 1, JSON.stringify(sent));
  // Once the plug-in has reported the click, the host's word holds again (automation, undo).
  await dispatch(page, 'colorState', colorState({ colorEnabled: 1, colorStyle: 3 }));
  await dispatch(page, 'colorState', colorState({ colorEnabled: 0, colorStyle: 3 }));
  assert.equal(await page.getAttribute('#color-enabled', 'aria-pressed'), 'false');
});

test('a state from before a preset does not pass for the report of its undo', async () => {
  const { page } = await openColor({ hosted: true });
  await dispatch(page, 'colorState', colorState({ colorDrive: 9 }));
  await page.click('#track-color [data-style="1"]');
  await page.click('#track-color [data-action="undo"]');
  // On their way before the plug-in took in the preset, then the preset itself, then the undo.
  await dispatch(page, 'colorState', colorState({ colorDrive: 9 }));
  await dispatch(page, 'colorState', colorState({ colorDrive: 7, colorStyle: 1 }));
  assert.equal(await valueText(page, 'colorDrive'), '+9.0 dB');
  assert.equal(await page.getAttribute('#track-color [data-style="0"]', 'aria-pressed'), 'true');
  // What an A/B switch keeps is what the screen shows, not the preset.
  await clearSent(page);
  await page.click('#track-color [data-action="b"]');
  await page.click('#track-color [data-action="a"]');
  assert.equal((await params(page)).filter((p) => p.id === 'colorDrive').at(-1).value, 9);
  // Reported in turn (B's defaults, then A's), after which the host's word holds again.
  await dispatch(page, 'colorState', colorState({ colorDrive: 0 }));
  await dispatch(page, 'colorState', colorState({ colorDrive: 9 }));
  await dispatch(page, 'colorState', colorState({ colorDrive: 4 }));
  assert.equal(await valueText(page, 'colorDrive'), '+4.0 dB');
});

test('colorState values that are not finite numbers are skipped and the rest cleaned', async () => {
  const { page, errors } = await openColor({ hosted: true });
  await dispatch(page, 'colorState', colorState({ colorDrive: 6, colorTone: -2 }));
  await dispatch(page, 'colorState', { colorDrive: null, colorTone: 'loud', colorMix: 3,
    colorOutput: -40, colorStyle: 2.6, colorCutoff: 50, inputPeak: null, outputPeak: 'x' });
  assert.deepEqual(await Promise.all(['colorDrive', 'colorTone', 'colorMix', 'colorOutput',
    'colorCutoff'].map((id) => valueText(page, id))), ['+6.0 dB', '-2.0 dB', '100 %', '-18.0 dB',
    '1.0 kHz']);
  assert.deepEqual(await page.$$eval('#track-color [data-style]',
    (els) => els.map((el) => el.getAttribute('aria-pressed'))), ['false', 'false', 'false', 'true']);
  // The first state's zero peaks still show: the unreadable ones changed nothing.
  assert.equal(await page.textContent('#color-in-text'), '— peak / — RMS dBFS');
  await dispatch(page, 'colorState', null);
  assert.deepEqual(errors, []);
  assert.deepEqual(await params(page), [], 'mirroring the host sends nothing back');
});

// ---------------------------------------------------------------------------------------------
// Buttons, presets, A/B and undo

test('a style preset sets nine values at once and one undo restores them', async () => {
  const { page } = await openColor({ hosted: true });
  await dispatch(page, 'colorState', colorState({ colorDrive: 2 }));
  await page.click('#track-color [data-style="1"]');
  const tape = { ...DEFAULTS, colorStyle: 1, colorDrive: 7, colorTone: -1, colorCutoff: 8000,
    colorMix: 0.75, colorOutput: -1.5 };
  const sent = await params(page);
  assert.equal(sent.length, 9);
  assertFullSet(sent, tape, 'tape preset');
  assert.equal(await statusText(page), '已应用：圆润的反正切压缩曲线，适合鼓组与总线。');
  assert.deepEqual(await Promise.all(['colorDrive', 'colorTone', 'colorMix', 'colorOutput',
    'colorCutoff'].map((id) => valueText(page, id))), ['+7.0 dB', '-1.0 dB', '75 %', '-1.5 dB',
    '8.0 kHz']);
  assert.equal(await page.getAttribute('#track-color [data-style="1"]', 'aria-pressed'), 'true');
  await clearSent(page);
  await page.click('#track-color [data-action="undo"]');
  const undone = await params(page);
  assert.equal(undone.length, 9);
  assertFullSet(undone, { ...DEFAULTS, colorDrive: 2 }, 'undo');
  assert.equal(await valueText(page, 'colorDrive'), '+2.0 dB');
  assert.equal(await page.getAttribute('#track-color [data-style="0"]', 'aria-pressed'), 'true');
  // Nothing more to undo: nothing is sent.
  await clearSent(page);
  await page.click('#track-color [data-action="undo"]');
  assert.deepEqual(await params(page), []);
});

test('every preset button sends its own values', async () => {
  const { page } = await openColor({ hosted: true });
  const presets = [
    [4, -1.5, 14000, 0.65, -1, '柔和的双曲线饱和，适合键盘与合成器。'],
    [7, -1, 8000, 0.75, -1.5, '圆润的反正切压缩曲线，适合鼓组与总线。'],
    [2, 3, 20000, 0.55, -1, '在高频声部加入柔和泛音。'],
    [12, 1, 11000, 0.7, -2, '更陡峭的削波曲线，适合贝斯与特效。'],
  ];
  for (const [style, [drive, tone, cutoff, mix, output, note]] of presets.entries()) {
    await clearSent(page);
    await page.click(`#track-color [data-style="${style}"]`);
    assertFullSet(await params(page), { ...DEFAULTS, colorStyle: style, colorDrive: drive,
      colorTone: tone, colorCutoff: cutoff, colorMix: mix, colorOutput: output }, `preset ${style}`);
    assert.equal(await statusText(page), `已应用：${note}`);
  }
});

test('enable and the two checkboxes send full sets and undo one step each', async () => {
  const { page } = await openColor({ hosted: true });
  await page.click('#color-enabled');
  assertFullSet(await params(page), { ...DEFAULTS, colorEnabled: 1 }, 'enable');
  assert.equal(await page.textContent('#color-enabled'), '染色已开启 · 旁通');
  assert.equal(await page.getAttribute('#color-enabled', 'aria-pressed'), 'true');
  await page.click('#track-color input[data-param="colorMatch"]');
  assertFullSet(await params(page), { ...DEFAULTS, colorEnabled: 1, colorMatch: 1 }, 'match');
  await page.click('#track-color input[data-param="colorQuality"]');
  assertFullSet(await params(page), { ...DEFAULTS, colorEnabled: 1, colorMatch: 1,
    colorQuality: 0 }, 'quality');
  assert.equal(await page.isChecked('#track-color input[data-param="colorQuality"]'), false);
  await page.click('#color-enabled');
  assertFullSet(await params(page), { ...DEFAULTS, colorMatch: 1, colorQuality: 0 }, 'disable');
  assert.equal(await page.textContent('#color-enabled'), '开启染色');
  for (const expected of [
    { ...DEFAULTS, colorEnabled: 1, colorMatch: 1, colorQuality: 0 },
    { ...DEFAULTS, colorEnabled: 1, colorMatch: 1 },
    { ...DEFAULTS, colorEnabled: 1 },
    DEFAULTS,
  ]) {
    await page.click('#track-color [data-action="undo"]');
    assertFullSet(await params(page), expected, JSON.stringify(expected));
  }
  assert.equal(await page.isChecked('#track-color input[data-param="colorQuality"]'), true);
  assert.equal(await page.isChecked('#track-color input[data-param="colorMatch"]'), false);
});

test('undo keeps only the 24 newest steps', async () => {
  const { page } = await openColor({ hosted: true });
  // Many steps: clicked from inside the page, the handlers are the same as for a real click.
  const clickTimes = (selector, times) => page.$eval(selector, (el, count) => {
    for (let i = 0; i < count; i += 1) el.click();
  }, times);
  await clickTimes('#color-enabled', 30);
  await clearSent(page);
  await clickTimes('#track-color [data-action="undo"]', 26);
  assert.equal((await params(page)).length, 24 * 9);
});

test('a slider drag is one undo step', async () => {
  const { page } = await openColor({ hosted: true });
  await drag(page, 'colorOutput', 0.75, 0.2, 5);
  assert.notEqual(await valueText(page, 'colorOutput'), '0.0 dB');
  await clearSent(page);
  await page.click('#track-color [data-action="undo"]');
  assertFullSet(await params(page), DEFAULTS, 'undo of the drag');
  assert.equal(await valueText(page, 'colorOutput'), '0.0 dB');
});

test('A → B → A restores the A values exactly, enable included', async () => {
  const { page } = await openColor({ hosted: true });
  const slotA = { colorEnabled: 1, colorDrive: 5.5, colorTone: -2.3, colorCutoff: 12345,
    colorMix: 0.42, colorOutput: -3.7, colorStyle: 3, colorQuality: 0, colorMatch: 1 };
  await dispatch(page, 'colorState', colorState(slotA));
  await page.click('#track-color [data-action="b"]');
  assertFullSet(await params(page), DEFAULTS, 'B starts from the defaults');
  assert.deepEqual(await page.$$eval('#track-color .color-slot',
    (els) => els.map((el) => el.getAttribute('aria-pressed'))), ['false', 'true']);
  assert.equal(await page.textContent('#color-enabled'), '开启染色');
  await page.click('#track-color [data-style="2"]');
  await drag(page, 'colorTone', 0.5, 0.9, 3);
  await clearSent(page);
  // Pressing the current slot again does nothing.
  await page.click('#track-color [data-action="b"]');
  assert.deepEqual(await params(page), []);
  await page.click('#track-color [data-action="a"]');
  const back = await params(page);
  assert.equal(back.length, 9);
  assertFullSet(back, slotA, 'A restored');
  assert.equal(await page.textContent('#color-enabled'), '染色已开启 · 旁通');
  assert.equal(await valueText(page, 'colorCutoff'), '12.3 kHz');
  assert.deepEqual(await page.$$eval('#track-color .color-slot',
    (els) => els.map((el) => el.getAttribute('aria-pressed'))), ['true', 'false']);
  // B kept what was made there.
  await clearSent(page);
  await page.click('#track-color [data-action="b"]');
  const slotB = await params(page);
  assert.equal(slotB.find((p) => p.id === 'colorStyle').value, 2);
  assert.ok(slotB.find((p) => p.id === 'colorTone').value > 3);
  // Copy puts the current values into the other slot.
  await clearSent(page);
  await page.click('#track-color [data-action="copy"]');
  assert.equal(await statusText(page), '已复制到另一组，可以继续调整并比较。');
  assert.deepEqual(await params(page), [], 'copying sends nothing');
  await page.click('#track-color [data-action="a"]');
  assert.deepEqual((await params(page)).slice(-9), slotB.slice(-9));
  // Switching slots is an undo step: undo brings back what was showing before the switch.
  await clearSent(page);
  await page.click('#track-color [data-action="undo"]');
  assert.deepEqual(await params(page), slotB.slice(-9));
});

// ---------------------------------------------------------------------------------------------
// Meters

test('meters show the peak and RMS in dBFS from colorState', async () => {
  const { page } = await openColor({ hosted: true });
  const cases = [
    // inputPeak, inputRms, in text, in meter value
    [0, 0, '— peak / — RMS dBFS', -60],
    [1, 0.5, '0.0 peak / -6.0 RMS dBFS', 0],
    [0.001, 0.0005, '— peak / — RMS dBFS', -60],
    [0.0011, undefined, '-59.2 peak / — RMS dBFS', -59.172],
    [2, 1, '6.0 peak / 0.0 RMS dBFS', 6],
    [4, 1e-9, '12.0 peak / — RMS dBFS', 6],
    [0.25, -1, '-12.0 peak / — RMS dBFS', -12.041],
  ];
  for (const [peak, rms, text, meter] of cases) {
    await dispatch(page, 'colorState', colorState({ inputPeak: peak, inputRms: rms,
      outputPeak: 1, outputRms: 1 }));
    assert.equal(await page.textContent('#color-in-text'), text, `peak ${peak}`);
    assert.ok(Math.abs(await page.$eval('#color-in', (el) => el.value) - meter) < 0.01, `meter ${peak}`);
    assert.equal(await page.textContent('#color-out-text'), '0.0 peak / 0.0 RMS dBFS');
  }
  // A state without a finite peak leaves that meter as it was.
  await dispatch(page, 'colorState', colorState({ inputPeak: null, inputRms: 0.5, outputPeak: 0,
    outputRms: 0 }));
  assert.equal(await page.textContent('#color-in-text'), '-12.0 peak / — RMS dBFS');
  assert.equal(await page.textContent('#color-out-text'), '— peak / — RMS dBFS');
});

// ---------------------------------------------------------------------------------------------
// User presets

test('saving under an existing name replaces that preset and moves it to the end', async () => {
  const { page } = await openColor({ hosted: true });
  await page.click('#track-color details summary');
  await page.click('#track-color [data-action="save"]');
  assert.equal(await statusText(page), '先为预设填写名称。');
  await savePreset(page, '   ');
  assert.equal(await statusText(page), '先为预设填写名称。');
  assert.deepEqual(await storedPresets(page), []);

  await dispatch(page, 'colorState', colorState({ colorDrive: 3 }));
  await savePreset(page, '  Kick 鼓 ');
  assert.equal(await statusText(page), '已保存本机预设：Kick 鼓');
  await dispatch(page, 'colorState', colorState({ colorDrive: 9 }));
  await savePreset(page, 'Bass');
  await dispatch(page, 'colorState', colorState({ colorDrive: 12, colorEnabled: 1 }));
  await savePreset(page, 'Kick 鼓');
  const stored = await storedPresets(page);
  assert.deepEqual(stored.map((preset) => preset.name), ['Bass', 'Kick 鼓']);
  assert.deepEqual(stored[1].state, { ...DEFAULTS, colorDrive: 12, colorEnabled: 1 });
  assert.deepEqual(stored[0].state, { ...DEFAULTS, colorDrive: 9 });
  assert.deepEqual(await presetOptions(page), [['', '选择我的预设'], ['0', 'Bass'], ['1', 'Kick 鼓']]);

  // Load the older one: a full set of its values, one undo step.
  await clearSent(page);
  await page.selectOption('#color-user-preset', { label: 'Bass' });
  await page.click('#track-color [data-action="load"]');
  assertFullSet(await params(page), { ...DEFAULTS, colorDrive: 9 }, 'load');
  await page.click('#track-color [data-action="undo"]');
  assertFullSet(await params(page), { ...DEFAULTS, colorDrive: 12, colorEnabled: 1 }, 'undo load');
  // Nothing selected: load and remove do nothing.
  await page.selectOption('#color-user-preset', '');
  await clearSent(page);
  await page.click('#track-color [data-action="load"]');
  await page.click('#track-color [data-action="remove"]');
  assert.deepEqual(await params(page), []);
  assert.equal((await storedPresets(page)).length, 2);
  // Remove takes it out of the list and the storage.
  await page.selectOption('#color-user-preset', { label: 'Kick 鼓' });
  await page.click('#track-color [data-action="remove"]');
  assert.deepEqual((await storedPresets(page)).map((preset) => preset.name), ['Bass']);
  assert.deepEqual(await presetOptions(page), [['', '选择我的预设'], ['0', 'Bass']]);
  // Survives a reload of the page.
  await page.reload();
  await page.waitForSelector('#track-color .track-color');
  assert.deepEqual(await presetOptions(page), [['', '选择我的预设'], ['0', 'Bass']]);
});

test('the 25th preset pushes out the oldest', async () => {
  const { page } = await openColor({ hosted: true });
  await page.click('#track-color details summary');
  // The first 24 through the page's own bridge and click handlers in one go, the 25th by hand.
  await page.evaluate((states) => {
    const root = document.querySelector('#track-color');
    states.forEach((state, index) => {
      window.__fakeBridge.dispatch('colorState', state);
      root.querySelector('#color-preset-name').value = `P${index + 1}`;
      root.querySelector('[data-action="save"]').click();
    });
  }, Array.from({ length: 24 }, (_, i) => colorState({ colorDrive: (i + 1) / 2 })));
  assert.equal((await storedPresets(page)).length, 24);
  assert.equal((await storedPresets(page))[0].name, 'P1');
  await dispatch(page, 'colorState', colorState({ colorDrive: 12.5 }));
  await savePreset(page, 'P25');
  const stored = await storedPresets(page);
  assert.equal(stored.length, 24);
  assert.equal(stored[0].name, 'P2');
  assert.equal(stored[23].name, 'P25');
  assert.equal(stored[23].state.colorDrive, 12.5);
  const options = await presetOptions(page);
  assert.equal(options.length, 25);
  assert.deepEqual(options[1], ['0', 'P2']);
  await page.reload();
  await page.waitForSelector('#track-color .track-color');
  assert.equal((await presetOptions(page)).length, 25);
});

test('stored presets are repaired on mount and unreadable ones count as none', async () => {
  const entries = [
    { name: 'Ok', state: { colorDrive: 40, colorStyle: 2.7, colorMix: 'x', extra: 1 } },
    { name: 7, state: {} },
    null,
    'text',
    { state: { colorDrive: 3 } },
    { name: 'N'.repeat(40), state: null },
    ...Array.from({ length: 25 }, (_, i) => ({ name: `Filler ${i}`, state: { colorTone: 1 } })),
  ];
  // Seeded once, before the first load only (later loads see what the panel wrote back).
  const seed = (text) => `if (!sessionStorage.getItem('seeded')) {
    sessionStorage.setItem('seeded', '1');
    localStorage.setItem(${JSON.stringify(PRESET_KEY)}, ${JSON.stringify(text)});
  }`;
  const { page, errors } = await openColor({ hosted: true, before: seed(JSON.stringify(entries)) });
  // The first 24 entries are kept; of those the four without a text name are dropped.
  const stored = await storedPresets(page);
  assert.deepEqual(stored.map((preset) => preset.name), ['Ok', 'N'.repeat(32),
    ...Array.from({ length: 18 }, (_, i) => `Filler ${i}`)]);
  assert.deepEqual(stored[0].state, { ...DEFAULTS, colorDrive: 18, colorStyle: 3 });
  assert.deepEqual(stored[1].state, DEFAULTS);
  assert.deepEqual(stored[2].state, { ...DEFAULTS, colorTone: 1 });
  assert.equal((await presetOptions(page)).length, 21);

  for (const text of ['{not json', '{"name":"x"}', '42', 'null']) {
    await page.evaluate(([key, value]) => localStorage.setItem(key, value), [PRESET_KEY, text]);
    await page.reload();
    await page.waitForSelector('#track-color .track-color');
    assert.deepEqual(await presetOptions(page), [['', '选择我的预设']], text);
    assert.deepEqual(await storedPresets(page), [], text);
  }
  assert.deepEqual(errors, []);
});

test('a failing storage does not stop saving presets for this page life', async () => {
  const { page, errors } = await openColor({ hosted: true, storage: 'fail' });
  await page.click('#track-color details summary');
  await savePreset(page, 'Only here');
  assert.equal(await statusText(page), '已保存本机预设：Only here');
  assert.deepEqual(await presetOptions(page), [['', '选择我的预设'], ['0', 'Only here']]);
  await clearSent(page);
  await page.selectOption('#color-user-preset', '0');
  await page.click('#track-color [data-action="load"]');
  assert.equal((await params(page)).length, 9);
  assert.deepEqual(errors, []);
});

// ---------------------------------------------------------------------------------------------
// Standalone

test('standalone, every control works on screen and nothing is sent', async () => {
  const requests = [];
  const { page, context, errors } = await openColor({});
  context.on('request', (request) => requests.push(request.url()));
  page.on('websocket', (socket) => requests.push(socket.url()));
  assert.equal(await page.evaluate(() => window.__JUCE__), undefined);
  assert.equal(await statusText(page), STANDALONE_STATUS);

  await drag(page, 'colorDrive', 0, 0.5, 4);
  assert.match(await valueText(page, 'colorDrive'), /^\+(8|9)\.\d dB$/);
  await page.focus(slider('colorMix'));
  await page.keyboard.press('ArrowLeft');
  assert.equal(await valueText(page, 'colorMix'), '99 %');
  await page.click('#track-color [data-style="3"]');
  assert.equal(await statusText(page), '参数预览：更陡峭的削波曲线，适合贝斯与特效。');
  assert.equal(await valueText(page, 'colorDrive'), '+12.0 dB');
  assert.equal(await page.getAttribute('#track-color [data-style="3"]', 'aria-pressed'), 'true');
  await page.click('#color-enabled');
  assert.equal(await page.textContent('#color-enabled'), '染色已开启 · 旁通');
  assert.equal(await page.$eval('#track-color', (el) => el.classList.contains('color-on')), true);
  await page.click('#track-color input[data-param="colorMatch"]');
  assert.equal(await page.isChecked('#track-color input[data-param="colorMatch"]'), true);
  await page.click('#track-color [data-action="b"]');
  assert.equal(await valueText(page, 'colorDrive'), '0.0 dB');
  assert.equal(await page.textContent('#color-enabled'), '开启染色');
  await page.click('#track-color [data-action="a"]');
  assert.equal(await valueText(page, 'colorDrive'), '+12.0 dB');
  assert.equal(await page.textContent('#color-enabled'), '染色已开启 · 旁通');
  await page.click('#track-color [data-action="undo"]');
  assert.equal(await valueText(page, 'colorDrive'), '0.0 dB');
  await page.click('#track-color details summary');
  await savePreset(page, 'Preview');
  assert.deepEqual((await storedPresets(page)).map((preset) => preset.name), ['Preview']);
  assert.equal(await page.textContent('#color-in-text'), '—');
  assert.equal(await page.textContent('#color-out-text'), '—');

  assert.deepEqual(requests, [], 'no request and no socket');
  assert.deepEqual(errors, []);
});

// ---------------------------------------------------------------------------------------------
// Layout

test('layout: four slider columns with the cutoff alone, two columns at 1100 px and below', async () => {
  const measure = (page) => page.$eval('#track-color', (root) => {
    const rect = (el) => el.getBoundingClientRect();
    const sliders = [...root.querySelectorAll('.color-slider')].map((el) => {
      const r = rect(el);
      return { top: Math.round(r.top), left: Math.round(r.left), width: Math.round(r.width) };
    });
    const meters = [...root.querySelectorAll('.color-meter')].map((el) => Math.round(rect(el).top));
    const card = root.querySelector('.track-color');
    const style = getComputedStyle(card);
    return { sliders, meters, card: [Math.round(rect(card).width), style.backgroundColor,
      style.borderTopColor, style.borderTopLeftRadius, style.paddingTop] };
  });
  const wide = await measure((await openColor({ hosted: true, viewport: { width: 1600, height: 1000 } })).page);
  assert.deepEqual(wide.card, [1100, 'rgb(250, 249, 241)', 'rgb(215, 222, 204)', '16px', '32px']);
  assert.equal(new Set(wide.sliders.slice(0, 4).map((s) => s.top)).size, 1, 'first four in a row');
  assert.ok(wide.sliders[4].top > wide.sliders[0].top, 'cutoff on its own row');
  assert.equal(wide.sliders[4].left, wide.sliders[0].left);
  assert.ok(wide.sliders[4].width <= 420);
  assert.equal(wide.meters[0], wide.meters[1], 'meters side by side');

  const narrow = await measure((await openColor({ hosted: true, viewport: { width: 1100, height: 1000 } })).page);
  const rows = narrow.sliders.map((s) => s.top);
  assert.deepEqual([rows[0] === rows[1], rows[2] === rows[3], rows[2] > rows[0], rows[4] > rows[2]],
    [true, true, true, true], 'two columns');
  assert.ok(narrow.meters[1] > narrow.meters[0], 'meters stacked');
});

test('pressed buttons are dark green and the card lights up while the effect is on', async () => {
  const { page } = await openColor({ hosted: true });
  const colours = () => page.$eval('#track-color', (root) => {
    const style = (el) => getComputedStyle(el);
    const pressed = root.querySelector('[data-style="0"]');
    return {
      pressed: [style(pressed).backgroundColor, style(pressed).color],
      border: style(root.querySelector('.track-color')).borderTopColor,
      enable: style(root.querySelector('#color-enabled')).backgroundColor,
    };
  });
  const off = await colours();
  assert.equal(off.pressed[0], 'rgb(56, 89, 76)');
  assert.match(off.pressed[1], /^rgb\((2[3-5]\d), (2[3-5]\d), (2[2-5]\d)\)$/, 'light text');
  assert.equal(off.border, 'rgb(215, 222, 204)');
  await dispatch(page, 'colorState', colorState({ colorEnabled: 1 }));
  // The colours ease in; wait for them to settle rather than guessing a time.
  await page.waitForFunction(() => {
    const root = document.querySelector('#track-color');
    return root.classList.contains('color-on')
      && getComputedStyle(root.querySelector('.track-color')).borderTopColor === 'rgb(150, 176, 124)'
      && getComputedStyle(root.querySelector('#color-enabled')).backgroundColor === 'rgb(216, 231, 180)';
  }, null, { timeout: 10000 });
  const on = await colours();
  assert.equal(on.border, 'rgb(150, 176, 124)');
  assert.equal(on.enable, 'rgb(216, 231, 180)');
});

// ---------------------------------------------------------------------------------------------
// Fuzz: whatever the user does and whatever the host reports, the panel only ever sends values
// the plug-in's parameters accept, and gestures stay paired.

function lcg(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

test('fuzzing the controls never sends a value out of its parameter range', async () => {
  const { page, errors } = await openColor({ hosted: true });
  const random = lcg(20240611);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const sliderIds = ['colorDrive', 'colorTone', 'colorMix', 'colorOutput', 'colorCutoff'];
  const hostile = [NaN, null, 'x', -1e9, 1e9, -0.49, 3.6, 0.5, 25000, -30, 1.5];
  await page.click('#track-color details summary');
  const actions = [
    async () => {
      const box = await sliderBox(page, pick(sliderIds));
      // Starting and ending beyond the ends of the track on purpose.
      const from = random() * 1.4 - 0.2;
      const to = random() * 1.4 - 0.2;
      await page.mouse.move(box.x + from * box.width, box.midY);
      await page.mouse.down();
      for (let i = 1; i <= 3; i += 1) {
        await page.mouse.move(box.x + (from + ((to - from) * i) / 3) * box.width, box.midY + (random() - 0.5) * 60);
      }
      await page.mouse.up();
    },
    async () => {
      await page.focus(slider(pick(sliderIds)));
      for (let i = 0; i < 3; i += 1) {
        await page.keyboard.press(pick(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home',
          'End', 'PageUp', 'PageDown']));
      }
    },
    () => page.click(`#track-color [data-style="${Math.floor(random() * 4)}"]`),
    () => page.click('#color-enabled'),
    () => page.click(`#track-color input[data-param="${pick(['colorMatch', 'colorQuality'])}"]`),
    () => page.click(`#track-color [data-action="${pick(['a', 'b', 'copy', 'undo', 'undo'])}"]`),
    async () => {
      const state = {};
      for (const id of PARAM_ORDER) if (random() < 0.5) state[id] = pick(hostile);
      state.inputPeak = pick(hostile);
      state.outputPeak = pick(hostile);
      // JSON carries no NaN: the bridge would deliver null.
      await dispatch(page, 'colorState', JSON.parse(JSON.stringify(state)));
    },
    async () => {
      await savePreset(page, `F${Math.floor(random() * 4)}`);
      const options = await presetOptions(page);
      // Index 0 is the empty entry: load and remove then do nothing.
      await page.selectOption('#color-user-preset', { index: Math.floor(random() * options.length) });
      await page.click(`#track-color [data-action="${pick(['load', 'load', 'remove'])}"]`);
    },
  ];
  for (let step = 0; step < 60; step += 1) await pick(actions)();
  await page.focus('#color-enabled');

  const sent = await params(page);
  assert.ok(sent.length > 100, `fuzzing sent ${sent.length} messages`);
  for (const payload of sent) assertInRange(payload);
  // Gestures pair up: an update only inside its own begin/end, no begin while another is open.
  let open = null;
  for (const [index, { id, gesture }] of sent.entries()) {
    if (gesture === 'begin') {
      assert.equal(open, null, `begin ${id} at ${index} while ${open} is open`);
      open = id;
    } else if (gesture === 'update') {
      assert.equal(open, id, `update ${id} at ${index} outside its gesture`);
    } else if (gesture === 'end') {
      assert.equal(open, id, `end ${id} at ${index} without begin`);
      open = null;
    }
  }
  assert.equal(open, null, 'every gesture ended');
  assert.deepEqual(errors, []);
});
