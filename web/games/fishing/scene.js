// Drawing the pond: the scene of each spot, the rod, line and float, the footer of each phase,
// the catch card and the three panels. Only drawing here; the hit areas are exported for the
// view's input mapping.
import {
  FISHING_LOCATIONS, FISHING_SPECIES, FISHING_RODS, FISHING_ROD_COSTS, MAX_ROD_LEVEL, fishById, locationById, speciesAt,
} from './engine.js';
import { coinsShort, foundSpecies, rodName } from './pond.js';
import { roundedRect } from './kit.js';

const SANS = 'Studio, "Segoe UI", "Microsoft YaHei", "Noto Sans CJK SC", sans-serif';
const MONO = '"Cascadia Code", Consolas, "DejaVu Sans Mono", monospace';
const INK = '#29332b';
const MUTED = '#6d7d70';
const PAPER = '#f5f5ee';
const GREEN = '#244c40';
const ACID = '#d8ed75';
const RED = '#c8553f';
const BLUE = '#5b8fb5';

export const TABS = Object.freeze([
  Object.freeze({ panel: 'locations', label: '更换钓点', x: 580, y: 20, w: 110, h: 34 }),
  Object.freeze({ panel: 'catalog', label: '鱼类图鉴', x: 698, y: 20, w: 110, h: 34 }),
  Object.freeze({ panel: 'shop', label: '渔具小铺', x: 816, y: 20, w: 118, h: 34 }),
]);
export const PANEL = Object.freeze({ x: 150, y: 70, w: 660, h: 400 });
export const PANEL_CLOSE = Object.freeze({ x: 782, y: 70, w: 28, h: 28 });
export const SPOT_BUTTONS = Object.freeze(FISHING_LOCATIONS.map((spot, i) => Object.freeze({ spot: spot.id, x: 178 + i * 208, y: 376, w: 188, h: 38 })));
export const SHOP_BUTTON = Object.freeze({ x: 330, y: 372, w: 300, h: 44 });
const ANGLER = Object.freeze({ x: 176, y: 292 });
const ROD_TIP = Object.freeze({ x: 318, y: 178 });
const WATER_TOP = 238;
const FOOTER_TOP = 440;

function text(ctx, value, x, y, { size = 14, weight = 400, mono = false, color = INK, align = 'left', baseline = 'alphabetic', alpha = 1 } = {}) {
  ctx.globalAlpha = alpha;
  ctx.font = `${weight} ${size}px ${mono ? MONO : SANS}`;
  ctx.fillStyle = color;
  ctx.textAlign = align;
  ctx.textBaseline = baseline;
  ctx.fillText(value, x, y);
  ctx.globalAlpha = 1;
}

function rounded(ctx, x, y, w, h, r, fill, stroke) {
  roundedRect(ctx, x, y, w, h, r);
  if (fill) {
    ctx.fillStyle = fill;
    ctx.fill();
  }
  if (stroke) {
    ctx.strokeStyle = stroke;
    ctx.lineWidth = 1;
    ctx.stroke();
  }
}

function pill(ctx, rect, label, { dark = false, disabled = false, size = 13 } = {}) {
  ctx.globalAlpha = disabled ? 0.5 : 1;
  rounded(ctx, rect.x, rect.y, rect.w, rect.h, rect.h / 2, dark ? GREEN : '#ffffff', dark ? null : '#dcdccf');
  ctx.globalAlpha = 1;
  text(ctx, label, rect.x + rect.w / 2, rect.y + rect.h / 2 + 1, { size, weight: 700, align: 'center', baseline: 'middle', color: dark ? PAPER : INK, alpha: disabled ? 0.6 : 1 });
}

// Scene ---------------------------------------------------------------------------------------

const SKIES = {
  pond: ['#dfeedd', '#f4f1df'],
  creek: ['#d7e8f1', '#eef3e6'],
  moon: ['#1f2a45', '#465477'],
};
const gradients = new Map();

function skyGradient(ctx, spot) {
  const key = spot;
  if (!gradients.has(key) || gradients.get(key).ctx !== ctx) {
    const gradient = ctx.createLinearGradient(0, 0, 0, WATER_TOP);
    gradient.addColorStop(0, SKIES[spot][0]);
    gradient.addColorStop(1, SKIES[spot][1]);
    gradients.set(key, { ctx, gradient });
  }
  return gradients.get(key).gradient;
}

function drawScene(ctx, state, reduceMotion) {
  const spot = locationById(state.progress.location);
  const night = spot.id === 'moon';
  const t = reduceMotion ? 0 : state.time;
  ctx.fillStyle = skyGradient(ctx, spot.id);
  ctx.fillRect(0, 0, 960, WATER_TOP);
  if (night) {
    ctx.fillStyle = '#f3efd6';
    ctx.beginPath();
    ctx.arc(760, 92, 26, 0, Math.PI * 2);
    ctx.fill();
  }
  // Two rows of hills, far and near, in the spot's colour.
  ctx.fillStyle = night ? '#39456a' : spot.color;
  ctx.globalAlpha = 0.55;
  ctx.beginPath();
  ctx.moveTo(0, WATER_TOP);
  for (let x = 0; x <= 960; x += 80) ctx.lineTo(x, WATER_TOP - 58 - 26 * Math.sin(x / 140));
  ctx.lineTo(960, WATER_TOP);
  ctx.fill();
  ctx.globalAlpha = 1;
  ctx.beginPath();
  ctx.moveTo(0, WATER_TOP);
  for (let x = 0; x <= 960; x += 60) ctx.lineTo(x, WATER_TOP - 26 - 16 * Math.sin(x / 90 + 1.7));
  ctx.lineTo(960, WATER_TOP);
  ctx.fill();

  ctx.fillStyle = spot.water;
  ctx.fillRect(0, WATER_TOP, 960, FOOTER_TOP - WATER_TOP);
  ctx.strokeStyle = night ? 'rgba(220, 225, 255, 0.22)' : 'rgba(255, 255, 255, 0.28)';
  ctx.lineWidth = 2;
  for (let row = 0; row < 6; row += 1) {
    const y = WATER_TOP + 24 + row * 30;
    const shift = (t * (14 + row * 3) + row * 57) % 120;
    ctx.beginPath();
    for (let x = -120 + shift; x < 960; x += 120) {
      ctx.moveTo(x, y);
      ctx.quadraticCurveTo(x + 18, y - 5, x + 36, y);
    }
    ctx.stroke();
  }

  // Jetty and reeds.
  ctx.fillStyle = night ? '#5b5248' : '#9a7c55';
  ctx.fillRect(0, 296, 236, 22);
  for (const x of [24, 96, 168, 222]) ctx.fillRect(x, 318, 10, 60);
  ctx.strokeStyle = night ? '#6f8a6a' : '#6e9456';
  ctx.lineWidth = 3;
  for (let i = 0; i < 9; i += 1) {
    const x = 862 + i * 11;
    const sway = reduceMotion ? 0 : Math.sin(t * 1.3 + i) * 4;
    ctx.beginPath();
    ctx.moveTo(x, 420);
    ctx.quadraticCurveTo(x + sway / 2, 380, x + sway, 330 + (i % 3) * 14);
    ctx.stroke();
  }
}

function floatPosition(state, reduceMotion) {
  const { cast } = state;
  let bob = 0;
  if (!reduceMotion) {
    if (state.phase === 'bite') bob = Math.sin(state.time * 22) * 5 + 4;
    else if (state.phase === 'reeling') bob = Math.sin(state.time * 9) * 3;
    else bob = Math.sin(state.time * 2.4) * 2;
  }
  if (state.phase === 'reeling' && state.reel) {
    // The fish comes closer as the line comes in.
    const k = state.reel.progress;
    return { x: cast.x + (ROD_TIP.x + 40 - cast.x) * k, y: cast.y + (300 - cast.y) * k * 0.4 + bob };
  }
  return { x: cast.x, y: cast.y + bob };
}

function drawAngler(ctx, state, reduceMotion) {
  const { x, y } = ANGLER;
  ctx.fillStyle = '#2f4a3f';
  rounded(ctx, x - 16, y - 52, 32, 52, 12, '#2f4a3f');
  ctx.beginPath();
  ctx.arc(x, y - 66, 14, 0, Math.PI * 2);
  ctx.fillStyle = '#f0d9b5';
  ctx.fill();
  rounded(ctx, x - 18, y - 84, 36, 10, 5, ACID);
  // The rod bends back while charging and under tension.
  let bend = 0;
  if (state.phase === 'charging') bend = state.power * 30;
  if (state.phase === 'reeling' && state.reel) bend = state.reel.tension * 26;
  const tip = { x: ROD_TIP.x - bend, y: ROD_TIP.y + bend * 0.6 };
  ctx.strokeStyle = '#5d4630';
  ctx.lineWidth = 4;
  ctx.beginPath();
  ctx.moveTo(x + 8, y - 30);
  ctx.quadraticCurveTo(x + 70, y - 110 + bend, tip.x, tip.y);
  ctx.stroke();
  // The line is out only while a fish may bite or fights; a landed or lost fish takes it in.
  if (!state.cast || !['waiting', 'bite', 'reeling'].includes(state.phase)) return;
  const float = floatPosition(state, reduceMotion);
  ctx.strokeStyle = 'rgba(245, 245, 238, 0.85)';
  ctx.lineWidth = 1.2;
  ctx.beginPath();
  ctx.moveTo(tip.x, tip.y);
  const sag = state.phase === 'reeling' && state.reel ? 40 * (1 - Math.min(1, state.reel.tension)) : 46;
  ctx.quadraticCurveTo((tip.x + float.x) / 2, Math.max(tip.y, float.y) + sag, float.x, float.y);
  ctx.stroke();
  if (!reduceMotion && (state.phase === 'bite' || state.phase === 'reeling')) {
    const ring = (state.time * 1.6) % 1;
    ctx.strokeStyle = `rgba(255, 255, 255, ${0.5 * (1 - ring)})`;
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.ellipse(float.x, float.y + 6, 10 + 26 * ring, 4 + 8 * ring, 0, 0, Math.PI * 2);
    ctx.stroke();
  }
  ctx.fillStyle = RED;
  ctx.beginPath();
  ctx.arc(float.x, float.y, 7, Math.PI, 0);
  ctx.fill();
  ctx.fillStyle = PAPER;
  ctx.beginPath();
  ctx.arc(float.x, float.y, 7, 0, Math.PI);
  ctx.fill();
  if (state.phase === 'bite') text(ctx, '!', float.x, float.y - 22, { size: 30, weight: 900, align: 'center', color: ACID });
  if (state.phase === 'reeling' && state.reel && state.reel.surge) {
    text(ctx, '鱼在冲刺！', float.x, float.y - 20, { size: 14, weight: 800, align: 'center', color: ACID });
  }
}

// Header and tabs -----------------------------------------------------------------------------

function drawHeader(ctx, state) {
  const { progress } = state;
  const night = progress.location === 'moon';
  const ink = night ? PAPER : INK;
  text(ctx, locationById(progress.location).name, 32, 46, { size: 22, weight: 800, color: ink });
  text(ctx, `${progress.catches} 条 · ${progress.coins} 金币`, 32, 72, { size: 13, weight: 600, color: ink });
  text(ctx, `${rodName(progress.rodLevel)} · Lv.${progress.rodLevel + 1}`, 32, 94, { size: 12, mono: true, color: night ? '#c9cde0' : MUTED });
  for (const tab of TABS) pill(ctx, tab, tab.label, { dark: state.panel === tab.panel, size: 12.5 });
}

// Footer --------------------------------------------------------------------------------------

function bar(ctx, x, y, w, value, color, mark) {
  rounded(ctx, x, y, w, 10, 5, '#dfe3d6');
  if (value > 0) rounded(ctx, x, y, Math.max(10, w * Math.min(1, value)), 10, 5, color);
  if (mark !== undefined) {
    ctx.fillStyle = INK;
    ctx.fillRect(x + w * mark - 1, y - 3, 2, 16);
  }
}

function footerButton(ctx, label, hint) {
  const rect = { x: 734, y: 456, w: 196, h: 44 };
  pill(ctx, rect, label, { dark: true, size: 13.5 });
  if (hint) text(ctx, hint, rect.x + rect.w / 2, 520, { size: 11, color: MUTED, align: 'center' });
}

function nextUnlock(progress) {
  return FISHING_LOCATIONS.find((spot) => progress.catches < spot.unlock) || null;
}

function drawFooter(ctx, state) {
  rounded(ctx, 16, FOOTER_TOP + 4, 928, 90, 18, PAPER);
  text(ctx, 'SLOW WATER CLUB', 36, 462, { size: 10.5, weight: 600, mono: true, color: MUTED });
  const title = (value) => text(ctx, value, 36, 485, { size: 17, weight: 800 });
  const line = (value, y = 506, color = MUTED) => text(ctx, value, 36, y, { size: 12.5, color });
  const { progress } = state;
  switch (state.phase) {
    case 'ready':
      title('水面很安静，来抛一竿吧。');
      line('按住鼠标 / 空格蓄力，松开抛竿；咬钩后再按一次。');
      line('收线时留意拉力，鱼冲刺时记得松手。没有倒计时，慢慢来。', 524);
      footerButton(ctx, '按住开始抛竿');
      break;
    case 'charging': {
      title('松开抛竿 · 让指针落在浅绿色区域');
      const x = 340;
      const w = 330;
      rounded(ctx, x, 494, w, 14, 7, '#dfe3d6');
      rounded(ctx, x + w * 0.65, 494, w * 0.22, 14, 3, '#cfe7a6');
      ctx.fillStyle = GREEN;
      ctx.fillRect(x + w * state.power - 2, 488, 4, 26);
      text(ctx, '短抛', x, 526, { size: 11.5, color: MUTED });
      text(ctx, '精准抛竿提高珍稀鱼出现机会', x + w / 2, 526, { size: 11.5, color: MUTED, align: 'center' });
      text(ctx, '远抛', x + w, 526, { size: 11.5, color: MUTED, align: 'right' });
      text(ctx, `${Math.round(state.power * 100)}%`, x + w + 18, 507, { size: 16, weight: 800, mono: true });
      footerButton(ctx, '松开鼠标 / 空格');
      break;
    }
    case 'waiting':
      title('浮漂轻轻摇晃，等鱼儿真正咬钩…');
      line('小小试探不必理会。出现「!」时再提竿。');
      line('鱼类图鉴 [2] · 渔具小铺 [3] · 打开面板会暂停垂钓', 524);
      footerButton(ctx, '等待咬钩');
      break;
    case 'bite':
      title('咬钩了！现在点击或按空格提竿');
      bar(ctx, 36, 500, 360, state.biteWindow > 0 ? state.biteLeft / state.biteWindow : 0, RED);
      text(ctx, '别让这次机会溜走', 36, 526, { size: 12.5, color: MUTED });
      footerButton(ctx, '立即提竿！');
      break;
    case 'reeling': {
      const { reel } = state;
      title(reel.surge ? '鱼儿正在冲刺 · 松手卸力' : '按住收线，松开降拉力');
      text(ctx, '收线进度', 36, 514, { size: 11.5, color: MUTED });
      bar(ctx, 96, 505, 180, reel.progress, GREEN);
      text(ctx, `${Math.round(reel.progress * 100)}%`, 284, 514, { size: 11.5, mono: true, color: MUTED });
      text(ctx, '鱼线拉力', 340, 514, { size: 11.5, color: MUTED });
      const color = reel.tension > 0.8 ? RED : reel.tension < 0.08 ? BLUE : '#c9a64a';
      bar(ctx, 400, 505, 180, reel.tension / 1.12, color, 0.8 / 1.12);
      let status = '松手卸力';
      if (reel.tension > 0.8) status = '危险，松手！';
      else if (reel.slack > 1) status = '太松了，快收线';
      else if (state.held) status = '收线中';
      text(ctx, status, 598, 514, { size: 12.5, weight: 700, color: reel.tension > 0.8 ? RED : INK });
      footerButton(ctx, state.held ? '正在收线' : '按住收线', '鼠标 / 空格 · 松开卸力');
      break;
    }
    case 'caught': {
      title('好收获。再来一竿？');
      const caught = state.lastCatch;
      line(`+${caught.reward} 金币${caught.isNew ? ' · 新鱼种图鉴 +1' : ''} · 收获已保存`);
      const next = nextUnlock(progress);
      line(next ? `再钓 ${next.unlock - progress.catches} 条鱼，解锁${next.name}` : '全部钓点已开放 · 向全图鉴与最大体重发起挑战', 524);
      footerButton(ctx, '继续垂钓');
      break;
    }
    default:
      title('没关系，大鱼也有自己的脾气。');
      line(state.failure);
      line('金币和已收集的鱼都会保留。', 524);
      footerButton(ctx, '点击再试一次');
  }
}

function drawFish(ctx, x, y, size, color) {
  ctx.fillStyle = color;
  ctx.beginPath();
  ctx.ellipse(x, y, size, size * 0.45, 0, 0, Math.PI * 2);
  ctx.fill();
  ctx.beginPath();
  ctx.moveTo(x - size * 0.85, y);
  ctx.lineTo(x - size * 1.45, y - size * 0.42);
  ctx.lineTo(x - size * 1.45, y + size * 0.42);
  ctx.closePath();
  ctx.fill();
  ctx.fillStyle = INK;
  ctx.beginPath();
  ctx.arc(x + size * 0.55, y - size * 0.08, Math.max(1.5, size * 0.08), 0, Math.PI * 2);
  ctx.fill();
}

function drawCatchCard(ctx, state) {
  const caught = state.lastCatch;
  const fish = fishById(caught.fish);
  const best = state.progress.collection[fish.id];
  rounded(ctx, 330, 112, 300, 228, 22, PAPER);
  text(ctx, caught.isNew ? 'NEW DISCOVERY / 新鱼种' : 'A LOVELY CATCH / 今日收获', 480, 144, { size: 11, weight: 700, mono: true, color: MUTED, align: 'center' });
  drawFish(ctx, 488, 204, 42, fish.color);
  text(ctx, fish.name, 480, 272, { size: 20, weight: 800, align: 'center' });
  text(ctx, `${fish.rarity}  ·  ${caught.weight.toFixed(2)} kg  ·  +${caught.reward} 金币`, 480, 298, { size: 12.5, color: MUTED, align: 'center' });
  text(ctx, `个人纪录 ${(best ? best.bestWeight : caught.weight).toFixed(2)} kg`, 480, 322, { size: 12, mono: true, color: GREEN, align: 'center' });
}

// Panels --------------------------------------------------------------------------------------

function panelFrame(ctx, heading, subline) {
  ctx.fillStyle = 'rgba(20, 40, 34, 0.35)';
  ctx.fillRect(0, 0, 960, 540);
  rounded(ctx, PANEL.x, PANEL.y, PANEL.w, PANEL.h, 24, PAPER);
  text(ctx, heading, PANEL.x + 28, PANEL.y + 44, { size: 21, weight: 800 });
  text(ctx, subline, PANEL.x + 28, PANEL.y + 68, { size: 12.5, color: MUTED });
  text(ctx, '×', PANEL_CLOSE.x + PANEL_CLOSE.w / 2 - 4, PANEL_CLOSE.y + PANEL_CLOSE.h / 2 + 10, { size: 26, weight: 600, align: 'center', baseline: 'middle' });
  text(ctx, '垂钓已暂停 · Esc 关闭', PANEL.x + PANEL.w / 2, PANEL.y + PANEL.h - 14, { size: 11.5, mono: true, color: MUTED, align: 'center' });
}

function drawCatalog(ctx, state) {
  const { collection } = state.progress;
  panelFrame(ctx, '把水下的朋友记下来', `已发现 ${foundSpecies(state.progress)} / 9 种 · 每个新鱼种额外奖励 15 金币`);
  FISHING_SPECIES.forEach((fish, i) => {
    const x = PANEL.x + 28 + (i % 3) * 204;
    const y = PANEL.y + 86 + Math.floor(i / 3) * 86;
    const entry = collection[fish.id];
    rounded(ctx, x, y, 196, 78, 14, '#ffffff', '#e2e3d8');
    drawFish(ctx, x + 34, y + 39, 17, entry ? fish.color : '#c9ccc2');
    text(ctx, entry ? fish.name : '尚未发现', x + 64, y + 26, { size: 13.5, weight: 800, color: entry ? INK : MUTED });
    text(ctx, `${fish.rarity} · ${locationById(fish.spot).name}`, x + 64, y + 46, { size: 11, color: MUTED });
    text(ctx, entry ? `${entry.count} 条 · 最大 ${entry.bestWeight.toFixed(2)} kg` : '在对应钓点等待一次相遇', x + 64, y + 64, { size: 10.5, color: entry ? GREEN : MUTED });
  });
  text(ctx, '图鉴自动保存 · 精准抛竿能稍微提高珍稀鱼的出现机会', PANEL.x + PANEL.w / 2, PANEL.y + PANEL.h - 36, { size: 11.5, color: MUTED, align: 'center' });
}

function drawLocations(ctx, state) {
  const { progress } = state;
  panelFrame(ctx, '下一处，去哪里？', `累计收获 ${progress.catches} 条 · 不同水域有不同鱼种与拉力挑战`);
  FISHING_LOCATIONS.forEach((spot, i) => {
    const button = SPOT_BUTTONS[i];
    const x = button.x - 10;
    const y = PANEL.y + 88;
    const open = progress.catches >= spot.unlock;
    rounded(ctx, x, y, 208, 264, 16, '#ffffff', '#e2e3d8');
    rounded(ctx, x + 12, y + 12, 184, 96, 12, spot.water);
    ctx.fillStyle = spot.color;
    ctx.fillRect(x + 12, y + 12, 184, 30);
    text(ctx, spot.name, x + 16, y + 136, { size: 16, weight: 800 });
    text(ctx, spot.subtitle, x + 16, y + 158, { size: 12, color: MUTED });
    const found = speciesAt(spot.id).filter((fish) => progress.collection[fish.id]).length;
    text(ctx, open ? `${found} / 3 种已发现` : `累计钓到 ${spot.unlock} 条解锁`, x + 16, y + 184, { size: 11.5, mono: true, color: GREEN });
    const here = progress.location === spot.id;
    const label = !open ? `还差 ${spot.unlock - progress.catches} 条` : here ? '正在这里垂钓' : '出发';
    pill(ctx, button, label, { dark: open && !here, disabled: !open, size: 12.5 });
  });
  text(ctx, '切换钓点将收起当前鱼竿，已经获得的收获会保留。', PANEL.x + PANEL.w / 2, PANEL.y + PANEL.h - 36, { size: 11.5, color: MUTED, align: 'center' });
}

function drawShop(ctx, state) {
  const { progress } = state;
  const level = progress.rodLevel;
  panelFrame(ctx, '一根顺手的鱼竿', `钱包 ${progress.coins} 金币 · 升级永久保留，在所有钓点生效`);
  for (let i = 0; i <= MAX_ROD_LEVEL; i += 1) {
    rounded(ctx, 330 + i * 78, PANEL.y + 96, 66, 10, 5, i <= level ? GREEN : '#dfe3d6');
  }
  text(ctx, FISHING_RODS[level], 480, PANEL.y + 150, { size: 22, weight: 800, align: 'center' });
  text(ctx, `已装备 · 等级 ${level + 1} / 4`, 480, PANEL.y + 176, { size: 12.5, mono: true, color: MUTED, align: 'center' });
  text(ctx, level >= MAX_ROD_LEVEL ? '已达最高等级' : `下一阶：${FISHING_RODS[level + 1]}`, 480, PANEL.y + 206, { size: 14, weight: 700, color: GREEN, align: 'center' });
  const lines = ['更快收线 · 更低拉力增长', '更宽容的提竿与断线窗口', '仍需松手控线，尤其是大鱼冲刺时。'];
  lines.forEach((line, i) => text(ctx, line, 480, PANEL.y + 236 + i * 20, { size: 12.5, color: MUTED, align: 'center' }));
  const top = level >= MAX_ROD_LEVEL;
  const short = coinsShort(progress);
  pill(ctx, SHOP_BUTTON, top ? '大师之竿已装备' : `升级 · ${FISHING_ROD_COSTS[level]} 金币`, { dark: !top && short === 0, disabled: top });
  if (!top && short > 0) text(ctx, `还差 ${short} 金币`, 480, SHOP_BUTTON.y + SHOP_BUTTON.h + 18, { size: 11.5, color: RED, align: 'center' });
}

function drawNote(ctx, state) {
  if (!state.note) return;
  const alpha = state.noteAge <= 3 ? 1 : Math.max(0, 4 - state.noteAge);
  ctx.globalAlpha = alpha;
  ctx.font = `700 13px ${SANS}`;
  const width = ctx.measureText(state.note).width + 36;
  rounded(ctx, 480 - width / 2, 112, width, 34, 17, GREEN);
  ctx.globalAlpha = 1;
  text(ctx, state.note, 480, 130, { size: 13, weight: 700, color: PAPER, align: 'center', baseline: 'middle', alpha });
}

/** Paints the whole pond for the state. */
export function drawPond(ctx, state, reduceMotion) {
  drawScene(ctx, state, reduceMotion);
  drawAngler(ctx, state, reduceMotion);
  drawHeader(ctx, state);
  drawFooter(ctx, state);
  if (state.phase === 'caught' && state.lastCatch && !state.panel) drawCatchCard(ctx, state);
  if (state.panel === 'catalog') drawCatalog(ctx, state);
  else if (state.panel === 'locations') drawLocations(ctx, state);
  else if (state.panel === 'shop') drawShop(ctx, state);
  drawNote(ctx, state);
}
