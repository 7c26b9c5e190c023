// The room's table of games and the one-line progress each game shows on the home page. The
// progress lines read saved records that may come from any project, any version or a hand-edited
// storage entry, so every field is read defensively and nothing here throws.

/** How a number is shown with thousands separated ("12,345"), independent of the locale. */
export function groupDigits(value) {
  const sign = value < 0 ? '-' : '';
  return sign + String(Math.abs(Math.trunc(value))).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** A whole number read from a saved field, or the fallback when it is not a finite number. */
function whole(value, fallback = 0) {
  return typeof value === 'number' && Number.isFinite(value) ? Math.floor(value) : fallback;
}

/** How many entries of a saved map hold a record with a count above zero. */
function foundCount(map) {
  if (!isRecord(map)) return 0;
  return Object.values(map).filter((entry) => {
    const count = isRecord(entry) ? entry.count : entry;
    return typeof count === 'number' && count > 0;
  }).length;
}

/** The chapters of the Zire Viraz solved at least once, from its saved `court.completed`. */
export function completedChapters(record) {
  const court = isRecord(record) ? record.court : null;
  const list = isRecord(court) && Array.isArray(court.completed) ? court.completed : [];
  return [...new Set(list.filter((n) => Number.isInteger(n) && n >= 0 && n < 8))].sort((a, b) => a - b);
}

function largestTile(board) {
  return Array.isArray(board) ? board.reduce((max, cell) => (typeof cell === 'number' && cell > max ? cell : max), 0) : 0;
}

const PROGRESS = {
  blocks(record) {
    const { run } = record;
    if (isRecord(run)) {
      const mode = run.mode === 'endless' ? '无尽' : run.mode === 'daily' ? '每日同图' : '40 行挑战';
      return `继续 ${whole(run.lines)} 行 · ${mode}`;
    }
    return `最佳 ${whole(record.best)} 分 · 三种模式`;
  },
  sky(record) {
    if (isRecord(record.run)) return `继续第 ${whole(record.run.wave, 1)}/8 航段`;
    return `最佳 ${whole(record.best)} 分 · 八段航程`;
  },
  expedition(record) {
    return `回声庭院 · 已完成 ${completedChapters(record).length}/8 · 随时续玩`;
  },
  arcade(record) {
    const { run } = record;
    if (isRecord(run) && Number.isInteger(run.level)) return `继续第 ${run.level + 1} 关 · ${whole(run.lives)} 条生命`;
    const best = whole(record.best);
    return best > 0 ? `最高 ${groupDigits(best)} 分` : '五关远征 · 局间强化';
  },
  fishing(record) {
    const catches = whole(record.catches);
    return catches > 0 ? `已钓 ${catches} 条 · 图鉴 ${Math.min(9, foundCount(record.collection))}/9` : '9 种鱼 · 3 处钓点';
  },
  merge(record) {
    const largest = largestTile(record.board);
    return largest > 0 ? `继续 ${largest} · ${whole(record.score)} 分` : '滑动合并 · 自动续局';
  },
  mines(record) {
    if (isRecord(record.run)) return `继续${record.difficulty === 'hard' ? '大' : '小'}花园 · 棋盘已保存`;
    const easy = isRecord(record.bestTimes) ? record.bestTimes.easy : 0;
    if (typeof easy === 'number' && Number.isFinite(easy) && easy > 0) return `初级最佳 ${easy.toFixed(1)} 秒`;
    return '双难度 · 安全开局';
  },
  greenhouse(record) {
    const { run, garden, profile } = record;
    // Without a stored mode the game opens on the season screen when a run waits, else the garden.
    const mode = record.gardenMode === 'garden' || record.gardenMode === 'season'
      ? record.gardenMode
      : (isRecord(run) ? 'season' : 'garden');
    if (mode === 'garden' && isRecord(garden)) {
      return `长期庭院 · 第 ${whole(garden.day, 1)} 日 · 变种 ${Math.min(6, foundCount(garden.collection))}/6`;
    }
    if (isRecord(run)) {
      const season = Math.min(6, Math.max(1, whole(run.season, 1)));
      return `第 ${season}/6 季 · ${Array.isArray(run.completed) ? run.completed.length : 0} 单完成`;
    }
    const wins = isRecord(profile) ? whole(profile.wins) : 0;
    if (wins > 0) {
      const bests = isRecord(profile.best) ? Object.values(profile.best) : [];
      const best = bests.reduce((max, v) => (typeof v === 'number' && Number.isFinite(v) && v > max ? v : max), 0);
      return `达成 ${wins} 局 · 最佳 ${best} 分`;
    }
    return '长期庭院 · 六季策略双模式';
  },
};

/** The home page's progress line of a game from its saved record. */
export function gameProgressLine(key, record) {
  const read = PROGRESS[key];
  if (!read) return '';
  try {
    return read(isRecord(record) ? record : {});
  } catch {
    // A record built to trip a getter is not worth more than the game's plain line.
    return read({});
  }
}

// Texts of the eight games, and where each game's factory lives: the module (below web/) and the
// name it exports. The room finds the factories in the page's module registry at start-up.
const TEXTS = [
  ['blocks', 'games/studio-arcade', 'createBlocksGame', 'FALLING BLOCKS', '落格 · 方块消除', 'STUDIO ARCADE / FORTY LINES',
    '← → 移动 · ↑ 旋转 · Z 反向旋转 · ↓ 加速 · 空格落地 · C 暂存 · Esc 暂停',
    '40 行、无尽与每日同图三种模式。消除 40 行完成标准挑战。同一行铺满就会消除；可以暂存不合适的方块，右边可预览接下来三个。'],
  ['sky', 'games/studio-arcade', 'createSkyGame', 'SKY PATROL', '云际巡航', 'STUDIO ARCADE / EIGHT SECTORS',
    '鼠标 / 方向键 / WASD 移动 · Shift 慢速 · 空格 炸弹 · Esc 暂停',
    '三种机型、航段间三选一强化、三个首领。飞机自动开火。用鼠标或方向键移动，避开珊瑚色子弹。收集 P 强化与 + 修复，空格释放清屏炸弹，完成八段航程。'],
  ['expedition', 'games/courtyard', 'createCourtyard', 'THE ZIRE VIRAZ', '声音远征 · 回声庭院', 'KIBBO ORIGINAL / A QUIET GEOMETRY',
    '点击道路 · Q/E 视角 · A/D 转动脚下回廊 · 空格 回声 · U 撤销 · H 提示 · L 升降 · R 随机 · C 教学 · Esc 暂停',
    '改变视角，让投影重合的道路相接；站上圆台转动回廊，留下建筑的回声。八章教学与随机庭院逐步展开，新增升降台与实时音景。支持撤销、提示与自动续玩，不需要声音也能解谜。'],
  ['arcade', 'games/arcade', 'createArcade', 'POCKET BREAKER', '弹球远征', '01 / ARCADE EXPEDITION',
    '鼠标 / A D / ← → 移动 · 点击 / 空格发球 · Esc 暂停',
    '打穿五座砖阵。控制反弹角度、接住道具，在每关结束时选择强化。'],
  ['fishing', 'games/fishing', 'createFishing', 'LITTLE POND', '摸鱼时刻', '02 / THE PATIENT ANGLER',
    '按住蓄力 / 收线 · 松开抛竿 / 降张力 · 空格也可操作 · Esc 暂停',
    '按住蓄力、松开抛竿；咬钩时点击，再按住收线、松开降张力。用鱼获升级渔具，发现新钓点。'],
  ['merge', 'games/puzzles', 'createMerge', 'MERGE 2048', '合拍 2048', '03 / ONE MORE MOVE',
    '方向键 / WASD / 滑动移动 · 右侧悔棋与新局 · Esc 暂停',
    '用方向键或滑动合并同样的数字。提前安排空间，向 2048 前进。支持悔棋与自动续局。'],
  ['mines', 'games/puzzles', 'createMines', 'MEADOW MINES', '草地扫雷', '04 / A LITTLE DEDUCTION',
    '点击揭开 · 右键 / 插旗模式标记 · F 切换模式 · Esc 暂停',
    '根据数字找出所有安全格。第一步安全，可切换插旗模式；两种难度，记录你的最佳时间。'],
  ['greenhouse', 'games/greenhouse', 'createGreenhouse', 'DIROVA ZADEZURORE', '口袋温室', '06 / THE QUIET HARVEST',
    '1/2/3 选牌 · 方向键选格 · Enter/Space 放置或收获 · E 收获 · R 旋转 · U/Z 撤销 · F 休耕 · Esc 暂停',
    '在 5×5 花园里做六季规划：每季三次行动，从三张作物/设施牌选一张，接水路、搭棚架、堆肥，按天气预报安排收获与订单。未完成订单不扣分。'],
];

/** The eight game keys in the table's order. */
export const GAME_KEYS = Object.freeze(TEXTS.map(([key]) => key));

/**
 * The game table keyed by game: texts, and `create`, the factory found by `findFactory(module,
 * name)` (null for a game whose module is not on the page yet).
 */
export function buildGameMeta(findFactory) {
  const meta = {};
  for (const [key, module, factory, name, title, eyebrow, help, description] of TEXTS) {
    meta[key] = Object.freeze({ key, name, title, eyebrow, help, description, module, factory, create: findFactory(module, factory) });
  }
  return Object.freeze(meta);
}
