// The track colour panel in WebKitGTK, where the plug-in shows it: pointer drags and keyboard
// steps become begin / update / end gestures on the stand-in bridge, presets send full sets, the
// plug-in's state moves the sliders; standalone, every control works and nothing leaves.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './support/session.js';

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session?.close();
});

const slider = (id) => `#track-color input[type="range"][data-param="${id}"]`;
const valueText = (page, id) => page.text(`#track-color [data-value-for="${id}"]`);
const lines = async (page) => (await page.sent('colorParam')).map(({ payload: { id, gesture, value } }) => `${id}:${gesture}:${value}`);
const clearSent = (page) => page.evaluate(() => { window.__fakeBridge.sent.length = 0; });

test('hosted, the plug-in state shows; a drag and keyboard steps send whole gestures; a preset sends a full set', async () => {
  const page = await session.open({ hash: 'color', hosted: true });
  assert.equal(await page.text('#track-color .color-status'), '连接 DAW · 默认关闭 · 效果参与音频导出');
  assert.deepEqual(await page.sent('colorParam'), [], 'nothing sent on its own');

  // The plug-in's state moves the sliders and the meters.
  await page.dispatch('colorState', { colorEnabled: 0, colorDrive: 3, colorTone: 0, colorCutoff: 20000, colorMix: 1, colorOutput: 0,
    colorStyle: 0, colorQuality: 1, colorMatch: 0, inputPeak: 0.5, outputPeak: 0.25, inputRms: 0.1, outputRms: 0.1, latency: 12 });
  assert.equal(await valueText(page, 'colorDrive'), '+3.0 dB');
  assert.notEqual(await page.text('#color-in-text'), '—');

  await page.drag(slider('colorDrive'), 0, 0.5);
  const dragged = await lines(page);
  assert.equal(dragged[0], 'colorDrive:begin:3');
  assert.ok(dragged.slice(1, -1).length >= 1 && dragged.slice(1, -1).every((line) => line.startsWith('colorDrive:update:')), dragged.join('\n'));
  const end = Number(dragged.at(-1).match(/^colorDrive:end:(.+)$/)[1]);
  // The middle of the track, give or take the engine's own thumb size.
  assert.ok(end >= 7 && end <= 11, `ended at ${end}`);
  assert.equal(await valueText(page, 'colorDrive'), `+${end.toFixed(1)} dB`);

  await page.click('#track-color [data-action="undo"]');
  assert.equal(await valueText(page, 'colorDrive'), '+3.0 dB');
  await clearSent(page);
  await page.press('ArrowRight', slider('colorDrive'));
  assert.deepEqual(await lines(page), ['colorDrive:begin:3', 'colorDrive:update:3.1', 'colorDrive:end:3.1']);
  await clearSent(page);
  await page.press('End', slider('colorDrive'));
  assert.deepEqual(await lines(page), ['colorDrive:begin:3.1', 'colorDrive:update:18', 'colorDrive:end:18']);

  await clearSent(page);
  await page.click('#track-color [data-style="1"]');
  assert.deepEqual(await lines(page), ['colorEnabled:set:0', 'colorDrive:set:7', 'colorTone:set:-1', 'colorCutoff:set:8000',
    'colorMix:set:0.75', 'colorOutput:set:-1.5', 'colorStyle:set:1', 'colorQuality:set:1', 'colorMatch:set:0']);
  assert.deepEqual(await Promise.all(['colorDrive', 'colorTone', 'colorMix', 'colorOutput', 'colorCutoff'].map((id) => valueText(page, id))),
    ['+7.0 dB', '-1.0 dB', '75 %', '-1.5 dB', '8.0 kHz']);
  assert.deepEqual(await page.errors(), []);
});

test('standalone, every control works on screen and nothing is sent', async () => {
  const page = await session.open({ hash: 'color' });
  assert.equal(await page.evaluate(() => window.__JUCE__), null);
  assert.equal(await page.text('#track-color .color-status'), '浏览器仅预览面板；音轨处理请加载 VST3。');
  await page.press('ArrowLeft', slider('colorMix'));
  assert.equal(await valueText(page, 'colorMix'), '99 %');
  await page.click('#track-color [data-style="3"]');
  assert.equal(await valueText(page, 'colorDrive'), '+12.0 dB');
  await page.click('#color-enabled');
  assert.equal(await page.text('#color-enabled'), '染色已开启 · 旁通');
  await page.click('#track-color [data-action="b"]');
  assert.equal(await valueText(page, 'colorDrive'), '0.0 dB');
  await page.click('#track-color [data-action="a"]');
  assert.equal(await valueText(page, 'colorDrive'), '+12.0 dB');
  await page.click('#track-color details summary');
  await page.fill('#color-preset-name', 'Preview');
  await page.click('#track-color [data-action="save"]');
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('kibbo-color-presets-v1')).map((p) => p.name)), ['Preview']);
  // The browser asks for a favicon on its own; the page itself fetches nothing.
  const requests = await page.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name).filter((name) => !name.endsWith('/favicon.ico')));
  assert.deepEqual(requests, [], 'nothing fetched');
  assert.deepEqual(await page.errors(), []);
});
