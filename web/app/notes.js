// Quick notes: the home page's note box edits the first note; the notes page shows them all.
import { $, pad, element } from './services.js';

const EXPORT_NAME = 'Kibbo Games - 灵感便签.txt';
const DATE_FORMAT = new Intl.DateTimeFormat('zh-CN', { dateStyle: 'short' });

/** The export text: "[x]" or "[ ]", a space and the text; notes apart by one empty line. */
export function notesExportText(notes) {
  return notes.map((note) => `${note.done ? '[x]' : '[ ]'} ${note.text}`).join('\n\n');
}

// Stored dates are only checked to be positive; one beyond the calendar's range shows no date.
function dateText(epoch) {
  const date = new Date(epoch);
  return Number.isNaN(date.getTime()) ? '' : DATE_FORMAT.format(date);
}

function newNote() {
  return { id: crypto.randomUUID(), text: '', done: false, date: Date.now() };
}

/** Installs the quick note, the notes page and `renderNotes` on the app. */
export function installNotes(app) {
  const quickNote = $('#quick-note');
  const grid = $('#notes-grid');
  const summary = $('#notes-summary');
  const count = $('#note-count');

  const notes = () => app.profile.notes;

  function refreshCount() {
    count.textContent = pad(notes().filter((note) => !note.done).length);
  }

  function syncQuickNote() {
    quickNote.value = notes().length ? notes()[0].text : '';
  }

  function renderNotes() {
    const list = notes();
    const done = list.filter((note) => note.done).length;
    summary.textContent = `${list.length} 张便签 · ${done} 项已完成`;
    grid.replaceChildren();
    if (!list.length) {
      grid.append(element('p', 'notes-empty', '这里还很安静。新建一张便签，留下第一个点子。'));
      return;
    }
    list.forEach((note, index) => grid.append(noteCard(note, index)));
  }

  function noteCard(note, index) {
    const position = index + 1;
    const card = element('article', `note-card${note.done ? ' done' : ''}`);
    card.dataset.noteId = note.id;

    const head = element('header', 'note-head');
    const check = element('label', 'check note-done');
    const box = element('input');
    box.type = 'checkbox';
    box.checked = note.done;
    box.setAttribute('aria-label', '标记便签完成');
    check.append(box, element('span', '', '完成'));
    head.append(check, element('span', 'note-index', `NOTE ${pad(position)}`));

    const text = element('textarea', 'note-text');
    text.value = note.text;
    text.placeholder = '想到什么，先记下来。';
    text.spellcheck = false;
    text.setAttribute('aria-label', `便签 ${position}`);

    const foot = element('footer', 'note-foot');
    const remove = element('button', 'note-delete', '删除');
    remove.type = 'button';
    remove.setAttribute('aria-label', `删除便签 ${position}`);
    foot.append(element('time', 'note-date', dateText(note.date)), remove);

    card.append(head, text, foot);

    box.addEventListener('change', () => {
      note.done = box.checked;
      renderNotes();
      refreshCount();
      app.persist();
    });
    text.addEventListener('input', () => {
      note.text = text.value;
      if (notes()[0] === note) quickNote.value = note.text;
      app.persist();
    });
    remove.addEventListener('click', () => {
      // By identity: a repaired profile may hold two notes with one id, and only this one goes.
      app.profile.notes = notes().filter((item) => item !== note);
      syncQuickNote();
      renderNotes();
      refreshCount();
      app.persist();
    });
    return card;
  }

  quickNote.addEventListener('input', () => {
    if (!notes().length) notes().unshift(newNote());
    notes()[0].text = quickNote.value;
    refreshCount();
    app.persist();
  });

  $('#add-note').addEventListener('click', () => {
    notes().unshift(newNote());
    renderNotes();
    quickNote.value = '';
    refreshCount();
    app.persist();
    const first = grid.querySelector('.note-text');
    if (first) first.focus();
  });

  $('#export-notes').addEventListener('click', () => {
    const text = notesExportText(notes());
    if (app.hosted) app.native('exportNotes', { text });
    else app.download(EXPORT_NAME, text, 'text/plain;charset=utf-8');
  });

  app.onPageShown('notes', renderNotes);
  app.afterRestore.push(() => {
    if (app.currentPage() === 'notes') renderNotes();
  });
  app.preferenceSyncs.push(() => {
    syncQuickNote();
    refreshCount();
  });
  app.renderNotes = renderNotes;
}
