// The work log: a per-project production diary the user fills in by hand (entries, decisions and
// end-of-session records), its files, and the panel on the notes page.
import {
  WORKLOG_VERSION, WORKLOG_STATUSES, WORKLOG_STATUS_LABELS, WORKLOG_LIMITS,
  newWorklogState, normalizeWorklogState, budgetWorklog, recordCount, parseReferenceIds,
  addEntry, updateEntry, removeEntry, addDecision, removeDecision,
  countStatuses, summarize, nextSessionCard, endSession,
  normalizeNotes, migrateNotes, mergeNotesIntoWorklog,
} from './worklog/model.js';
import {
  WORKLOG_FILES, exportWorklogJSON, exportWorklogMarkdown, exportWorklogText, importWorklogJSON,
} from './worklog/formats.js';
import { mountWorklog } from './worklog/view.js';

export {
  WORKLOG_VERSION, WORKLOG_STATUSES, WORKLOG_STATUS_LABELS, WORKLOG_LIMITS, WORKLOG_FILES,
  newWorklogState, normalizeWorklogState, budgetWorklog, recordCount, parseReferenceIds,
  addEntry, updateEntry, removeEntry, addDecision, removeDecision,
  countStatuses, summarize, nextSessionCard, endSession,
  normalizeNotes, migrateNotes, mergeNotesIntoWorklog,
  exportWorklogJSON, exportWorklogMarkdown, exportWorklogText, importWorklogJSON,
  mountWorklog,
};
