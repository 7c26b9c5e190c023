// The work log on the notes page: its slice of the profile, the quick notes it can convert, and
// the reference decisions its own decisions may link to.
import { mountWorklog } from '../tools/worklog.js';
import { $ } from './services.js';

/** The reference workspace's decision records, read when the work log asks; none when the slice is not there. */
function referenceDecisions(reference) {
  const decisions = reference && typeof reference === 'object' ? reference.decisions : null;
  return Array.isArray(decisions) ? decisions : [];
}

/** Mounts the work log into #worklog-panel; it saves with the project. */
export function installWorklog(app) {
  const worklog = mountWorklog($('#worklog-panel'), {
    saved: app.profile.worklog,
    notes: app.profile.notes,
    getNotes: () => app.profile.notes,
    getReferences: () => referenceDecisions(app.profile.reference),
    onSave(state) {
      app.profile.worklog = state;
      app.persist();
    },
    onExport: ({ filename, text, mime }) => app.exportTextFile(filename, text, mime),
    onCopy: (text, label) => app.copyText(text, label),
    toast: app.toast,
  });
  app.onPageShown('notes', () => worklog.refresh());
  app.afterRestore.push(() => worklog.update(app.profile.worklog, app.profile.notes));
}
